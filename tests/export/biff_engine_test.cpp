// The BIFF8 engine on bytes: every cell kind a spreadsheet program writes is
// read; what we write is consistent (record sizes, offsets, indexes, string
// table) and read again by FreeXL; damaged streams are refused, never crash.
#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>

#include "export/biff_sst.h"
#include "export/biff_workbook.h"
#include "export/compound_file.h"
#include "measure/atomic_file.h"
#include "tests/export/freexl_reader.h"
#include "tests/export/workbook_builders.h"

namespace gloss::xls {
namespace {

using namespace testing;

// Keeps the upper 32 bits of the IEEE double; read back as an RK value, the lower half is taken as
// zero. For 1.5 that lower half is zero and the two low flag bits of the upper half are clear, so
// the value is exact.
std::uint32_t rkOfDouble(double v) {
    return std::uint32_t(std::bit_cast<std::uint64_t>(v) >> 32);
}

// Little-endian bytes of the double's bit pattern, least significant first, as NUMBER and FORMULA
// records store a value.
Bytes doubleBytes(double v) {
    Bytes b(8);
    const auto bits = std::bit_cast<std::uint64_t>(v);
    for (int i = 0; i < 8; ++i) b[std::size_t(i)] = std::uint8_t(bits >> (8 * i));
    return b;
}

// Reports a parse failure with the parser's message instead of aborting, then returns an empty
// assembled workbook so the caller's own checks fail in turn.
Workbook parseOrFail(const Bytes& stream) {
    std::string error;
    auto book = Workbook::parse(stream, error);
    EXPECT_TRUE(book) << error;
    return book ? std::move(*book) : Workbook::assemble({}, {});
}

TEST(BiffReader, ReadsEveryCellKindOtherProgramsWrite) {
    // A rich-text string (two runs) with phonetic data, split by CONTINUE in
    // its characters (narrow, then wide) and again between its runs.
    const std::u16string rich = u"ab中文";
    // SST data: total and unique counts of 2, then "one" as three narrow characters (option byte
    // 0), then the rich string: length 4, option 0x0C for rich text plus phonetic data, two runs,
    // three phonetic bytes, and only its first two characters, narrow.
    Bytes sstHead =
        cat({u32le(2), u32le(2), le16({3}), Bytes{0}, Bytes{'o', 'n', 'e'},
             le16({std::uint32_t(rich.size())}), Bytes{0x0C}, le16({2}), u32le(3), Bytes{'a', 'b'}});
    // A CONTINUE that splits a string's characters starts with a fresh option byte, here 1, so the
    // last two characters are read as UTF-16; the first run (character 0, font 1) follows them.
    Bytes cont1 = cat({Bytes{1}, le16({rich[2], rich[3]}), le16({0, 1})});
    // The second run (character 2, font 0), then the three phonetic bytes, which the reader has to
    // skip.
    Bytes cont2 = cat({le16({2, 0}), Bytes{9, 9, 9}});
    const std::vector<Record> sst = {{rec::kSst, sstHead}, {rec::kContinue, cont1}, {rec::kContinue, cont2}};

    // RK values keep flags in their two low bits: 2 marks an integer in the upper 30 bits, 3 an
    // integer divided by 100. So 7 << 2 | 2 reads as 7, 12345 << 2 | 3 as 123.45, and -3 shifted
    // with flag 2 as -3.
    const std::vector<Record> cells = {
        // MULRK: an integer, a double's high half, an integer in hundredths.
        Record{rec::kMulRk, cat({le16({0, 0}), le16({15}), u32le(7u << 2 | 2), le16({15}),
                                 u32le(rkOfDouble(1.5)), le16({15}), u32le(12345u << 2 | 3), le16({2})})},
        cellRecord(rec::kNumber, 1, 0, 15, doubleBytes(2.25)),
        cellRecord(rec::kLabel, 1, 1, 15, cat({le16({2}), Bytes{1}, le16({u'手', u'写'})})),
        cellRecord(rec::kRk, 1, 2, 15, u32le(std::uint32_t(-3) << 2 | 2)),
        cellRecord(rec::kFormula, 2, 0, 15, cat({doubleBytes(3.5), le16({0}), u32le(0), le16({0})})),
        cellRecord(rec::kFormula, 2, 1, 15,
                   cat({Bytes{0, 0, 0, 0, 0, 0, 0xFF, 0xFF}, le16({0}), u32le(0), le16({0})})),
        Record{rec::kString, cat({le16({6}), Bytes{0}, Bytes{'c', 'a', 'c', 'h', 'e', 'd'}})},
        cellRecord(rec::kBoolErr, 2, 2, 15, Bytes{1, 0}),
        Record{rec::kMulBlank, cat({le16({3, 0}), le16({15, 15, 15}), le16({2})})},
        cellRecord(rec::kLabelSst, 4, 0, 15, u32le(1)),
        cellRecord(rec::kLabelSst, 4, 1, 15, u32le(0)),
        cellRecord(rec::kLabelSst, 4, 2, 15, u32le(99)),  // no such string
    };
    // "Notes" comes first, so the sheet with the cells gets index 1.
    const Workbook book = parseOrFail(handMadeStream(sst, {{"Notes", {}}, {"Sheet1", cells}}));
    ASSERT_EQ(book.sharedStrings().size(), 2u);
    // The rich string's two runs stay as their raw 4 bytes each, 8 in all, although a CONTINUE
    // boundary fell between them.
    EXPECT_EQ(book.sharedStrings()[1].runs.size(), 8u);

    // Asked in upper case: the name lookup has to ignore case.
    const int sheet = book.findSheet("SHEET1");
    ASSERT_EQ(sheet, 1);
    struct Case {
        std::uint32_t row, column;
        std::optional<std::string> text;
    };
    // (2,1) is a formula whose result bytes end in 0xFFFF with type byte 0, so its text is taken
    // from the STRING record after it. (2,2) is BOOLERR value 1 with flag 0, a boolean. MULBLANK
    // puts blanks at (3,0) to (3,2), and blanks give no text; neither do SST index 99 nor (9,9),
    // which no record names.
    const Case cases[] = {
        {0, 0, "7"},          {0, 1, "1.5"},    {0, 2, "123.45"}, {1, 0, "2.25"},       {1, 1, "手写"},
        {1, 2, "-3"},         {2, 0, "3.5"},    {2, 1, "cached"}, {2, 2, "TRUE"},       {3, 0, std::nullopt},
        {3, 2, std::nullopt}, {4, 0, "ab中文"}, {4, 1, "one"},    {4, 2, std::nullopt}, {9, 9, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(book.cellText(sheet, c.row, c.column), c.text) << c.row << "," << c.column;
    EXPECT_FALSE(book.sheet(sheet).usedArea().empty);
    // Row 4 holds the last LABELSST cells; (9,9) is only queried, so it does not widen the area.
    EXPECT_EQ(book.sheet(sheet).usedArea().lastRow, 4u);
}

// Where one record sits in a serialized stream, as found by recordsOf.
struct StreamRecord {
    std::uint16_t type;
    std::size_t offset;  // of the header
    // Data length from the header, not counting the 4 header bytes.
    std::size_t size;
};

// Reads each 4-byte header (type, then data size, both little-endian) and jumps over the data. The
// loop stops once fewer than 4 bytes remain.
std::vector<StreamRecord> recordsOf(const Bytes& s) {
    std::vector<StreamRecord> all;
    for (std::size_t at = 0; at + 4 <= s.size();) {
        const std::size_t size = u16(&s[at + 2]);
        all.push_back({u16(&s[at]), at, size});
        at += 4 + size;
    }
    return all;
}

// A workbook whose shared strings need many CONTINUE records: narrow, wide and
// very long strings in 3,000 cells.
Workbook bigWorkbook(std::vector<std::string>& texts) {
    // Starts from a parsed stream with one SST string, "kept" at A1 with format 21, and an empty
    // second sheet, so the writer has to carry both along with the new cells.
    Workbook book = parseOrFail(
        handMadeStream({simpleSst({"kept"})},
                       {{"Sheet1", {cellRecord(rec::kLabelSst, 0, 0, 21, u32le(0))}}, {"Sheet2", {}}}));
    // The fixed seed gives the same extra lengths (0 to 39 'x') in every run, and so the same
    // record splits.
    std::mt19937 random(7);
    for (int i = 0; i < 3000; ++i) {
        // Every third string gains CJK characters and needs the wide encoding; the rest stay
        // narrow, so both kinds sit side by side in the SST.
        std::string text =
            "r" + std::to_string(i) + (i % 3 == 0 ? "光泽度" : "") + std::string(random() % 40, 'x');
        if (i == 1500) {
            // Split over two records. (FreeXL 1.0.6 refuses a string split
            // over three, which LibreOffice reads well; cells of the layout
            // are short.)
            for (int k = 0; k < 4000; ++k) text += "末";
        }
        texts.push_back(text);
        // Four cells per row from row 1: text i goes to row 1 + i / 4, column i % 4, so i = 2999
        // lands at row 750, column 3.
        EXPECT_TRUE(book.setCellText(0, std::uint32_t(1 + i / 4), std::uint32_t(i % 4), text));
    }
    return book;
}

TEST(BiffWriter, RebuildsAStreamOtherReadersAccept) {
    std::vector<std::string> texts;
    const Workbook book = bigWorkbook(texts);
    const Bytes stream = book.serialize();
    const auto records = recordsOf(stream);

    std::size_t sstAt = 0, extAt = 0, continues = 0;
    std::vector<std::size_t> boundSheets, bofs, dbCells, indexes;
    for (const StreamRecord& r : records) {
        // No record, SST and CONTINUE included, may carry more data than the BIFF8 limit.
        EXPECT_LE(r.size, kMaxRecordData);
        if (r.type == rec::kSst)
            sstAt = r.offset;
        if (r.type == rec::kExtSst)
            extAt = r.offset;
        if (r.type == rec::kContinue)
            ++continues;
        if (r.type == rec::kBoundSheet)
            boundSheets.push_back(r.offset);
        if (r.type == rec::kBof)
            bofs.push_back(r.offset);
        if (r.type == rec::kDbCell)
            dbCells.push_back(r.offset);
        if (r.type == rec::kIndex)
            indexes.push_back(r.offset);
    }
    EXPECT_GT(continues, 5u);
    ASSERT_EQ(boundSheets.size(), 2u);
    // One BOF for the globals and one for each of the two sheets.
    ASSERT_EQ(bofs.size(), 3u);
    // A BOUNDSHEET's data starts with the absolute offset of its sheet's BOF; bofs[0] is the
    // globals' own BOF, hence i + 1.
    for (std::size_t i = 0; i < 2; ++i)
        EXPECT_EQ(u32(&stream[boundSheets[i] + 4]), bofs[i + 1]) << "sheet " << i;

    // INDEX lists every DBCELL of its sheet; each DBCELL points back at a ROW
    // and at the first cell of each row.
    ASSERT_EQ(indexes.size(), 2u);
    // INDEX data has 16 bytes of fixed fields before its 4-byte DBCELL offsets. Only the first
    // INDEX is read; the next check holds because Sheet2 has no cells, so every DBCELL belongs to
    // Sheet1.
    const std::size_t blocks = (u16(&stream[indexes[0] + 2]) - 16) / 4;
    ASSERT_EQ(blocks, dbCells.size());
    for (std::size_t b = 0; b < blocks; ++b) {
        const std::size_t db = u32(&stream[indexes[0] + 4 + 16 + 4 * b]);
        EXPECT_EQ(db, dbCells[b]);
        // A DBCELL's first field is the distance back from the DBCELL to the first ROW record of
        // its block.
        const std::size_t firstRow = db - u32(&stream[db + 4]);
        ASSERT_EQ(u16(&stream[firstRow]), rec::kRow);
        // A ROW record is 20 bytes with its header, so this is where the second ROW starts. The
        // DBCELL's 2-byte offsets add up from here to each row's first cell.
        std::size_t cellAt = firstRow + 20;
        // After the 4-byte back offset, the data holds one 2-byte offset per row of the block.
        const std::size_t entries = (u16(&stream[db + 2]) - 4) / 2;
        std::uint32_t previousRow = 0;
        for (std::size_t e = 0; e < entries; ++e) {
            cellAt += u16(&stream[db + 8 + 2 * e]);
            const std::uint16_t type = u16(&stream[cellAt]);
            EXPECT_TRUE(type == rec::kLabelSst || type == rec::kBlank) << std::hex << type;
            // Cell data starts with the row, which must rise strictly from entry to entry.
            const std::uint32_t row = u16(&stream[cellAt + 4]);
            EXPECT_TRUE(e == 0 || row > previousRow);
            previousRow = row;
        }
    }
    // DIMENSIONS covers the cells: rows 0-750, columns 0-3.
    for (const StreamRecord& r : records) {
        // Only the DIMENSIONS between Sheet1's BOF and Sheet2's, that is Sheet1's own.
        if (r.type == rec::kDimensions && r.offset > bofs[1] && r.offset < bofs[2]) {
            // Fields: first row (u32), last row plus one (u32), first column (u16), last column
            // plus one (u16). Cells up to row 750 and column 3 give 751 and 4.
            EXPECT_EQ(u32(&stream[r.offset + 4]), 0u);
            EXPECT_EQ(u32(&stream[r.offset + 8]), 751u);
            EXPECT_EQ(u16(&stream[r.offset + 14]), 4u);
        }
    }
    // EXTSST: each bucket points at the header of its first string.
    ASSERT_GT(extAt, sstAt);
    // EXTSST data starts with the number of strings per bucket.
    const std::uint16_t perBucket = u16(&stream[extAt + 4]);
    EXPECT_GE(perBucket, 8);
    // After that u16, each bucket is 8 bytes: a stream offset (u32), an offset within its record
    // (u16) and a reserved u16.
    const std::size_t buckets = (u16(&stream[extAt + 2]) - 2) / 8;
    const auto& strings = book.sharedStrings();
    EXPECT_EQ(buckets, (strings.size() + perBucket - 1) / perBucket);
    for (std::size_t b = 0; b < buckets; ++b) {
        const std::size_t at = u32(&stream[extAt + 6 + 8 * b]);
        const std::size_t inRecord = u16(&stream[extAt + 10 + 8 * b]);
        // The stream offset must land on the length field of the bucket's first string, so it
        // equals the size of that string's text.
        EXPECT_EQ(u16(&stream[at]), strings[b * perBucket].text.size()) << "bucket " << b;
        // Going back by the in-record offset must reach a record header, so that offset counts
        // from the header.
        const std::uint16_t recordType = u16(&stream[at - inRecord]);
        EXPECT_TRUE(recordType == rec::kSst || recordType == rec::kContinue);
    }

    // Our reader and FreeXL both read every string back.
    const Workbook again = parseOrFail(stream);
    std::string error;
    // FreeXL reads files only, so the stream is wrapped in a compound file and written to a
    // temporary path.
    const auto file = makeCompoundFile(stream, error);
    ASSERT_TRUE(file) << error;
    const auto path = (std::filesystem::temp_directory_path() / "biff_writer_test.xls").string();
    ASSERT_TRUE(replaceFileAtomically(path, *file));
    int freexlError = 0;
    const auto sheets = readWithFreeXl(path, &freexlError);
    // Removed before the assertions below, so a failed read does not leave the file behind.
    std::filesystem::remove(path);
    ASSERT_TRUE(sheets) << freexlError;
    ASSERT_EQ(sheets->size(), 2u);
    // The cell carried over from the parsed input, next to the 3,000 added ones.
    EXPECT_EQ((*sheets)[0].text.at({0, 0}), "kept");
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const auto row = std::uint32_t(1 + i / 4), column = std::uint32_t(i % 4);
        EXPECT_EQ(again.cellText(0, row, column), texts[i]) << i;
        EXPECT_EQ((*sheets)[0].text.at({row, column}), texts[i]) << i;
    }
}

TEST(BiffWriter, WrittenCellsKeepTheFormatOfTheCellRowOrColumn) {
    // Row 2 carries format 30 (fGhostDirty), column 5 format 40.
    Bytes row2 = le16({2, 0, 0, 0x00FF, 0, 0});
    ByteWriter(row2).u32(0x80u | 0x100u | 30u << 16);
    // COLINFO for column 5 alone (first and last 5), width 2560, XF 40.
    const std::vector<Record> records = {
        Record{rec::kColInfo, le16({5, 5, 2560, 40, 0, 0})},
        Record{rec::kDimensions, Bytes(14, 0)},
        Record{rec::kRow, row2},
        cellRecord(rec::kBlank, 1, 1, 25, {}),
        cellRecord(rec::kNumber, 3, 3, 26, doubleBytes(1)),
        cellRecord(rec::kFormula, 4, 4, 27,
                   cat({Bytes{0, 0, 0, 0, 0, 0, 0xFF, 0xFF}, le16({0}), u32le(0), le16({0})})),
        Record{rec::kString, cat({le16({1}), Bytes{0, 'x'}})},
    };
    Workbook book = parseOrFail(handMadeStream({}, {{"Sheet1", records}}));
    struct Case {
        std::uint32_t row, column;
        std::uint16_t format;
    };
    // Existing cells keep their own XF (25, 26, 27). New cells in row 2 take the row's 30, in
    // column 5 too, so the row wins over the column. Row 9, column 5 takes the column's 40, and
    // (9,6), with neither, falls back to 15.
    const Case cases[] = {{1, 1, 25}, {3, 3, 26}, {4, 4, 27}, {2, 7, 30}, {2, 5, 30}, {9, 5, 40}, {9, 6, 15}};
    for (const Case& c : cases) ASSERT_TRUE(book.setCellText(0, c.row, c.column, "v"));
    const Workbook again = parseOrFail(book.serialize());
    for (const Case& c : cases) {
        const Cell& cell = again.sheet(0).rows.at(c.row).cells.at(std::uint16_t(c.column));
        EXPECT_EQ(cell.record.type, rec::kLabelSst);
        // The XF index follows the row and column fields, at byte 4 of the cell data.
        EXPECT_EQ(u16(cell.record.data.data() + 4), c.format) << c.row << "," << c.column;
        EXPECT_TRUE(cell.attached.empty());  // the formula's STRING went with it
        EXPECT_EQ(again.cellText(0, c.row, c.column), "v");
    }
    // Rows and columns count from zero, so kMaxRows and kMaxColumns are the first indexes out of
    // range.
    EXPECT_FALSE(book.setCellText(0, kMaxRows, 0, "x"));
    EXPECT_FALSE(book.setCellText(0, 0, kMaxColumns, "x"));
}

// Rows may come in any order from other programs; every cell is found, also
// in a copy of the workbook (which looks in its own rows) and in rows added
// after reading.
TEST(BiffReader, FindsCellsInAnyRowOrderAndInCopies) {
    // A ROW record for the given row: last column 3, XF 15 in the upper half of its option word.
    auto rowRecord = [](std::uint16_t row) {
        Bytes d = le16({row, 0, 3, 0x00FF, 0, 0});
        ByteWriter(d).u32(0x100u | 15u << 16);
        return Record{rec::kRow, d};
    };
    // Row 7's ROW comes before row 3's, the cells are unsorted, and row 5 has cells but no ROW
    // record.
    const std::vector<Record> records = {
        Record{rec::kDimensions, Bytes(14, 0)},
        rowRecord(7),
        rowRecord(3),
        cellRecord(rec::kNumber, 7, 1, 15, doubleBytes(7)),
        cellRecord(rec::kNumber, 3, 0, 15, doubleBytes(3)),
        cellRecord(rec::kNumber, 3, 2, 15, doubleBytes(3.5)),
        cellRecord(rec::kNumber, 5, 0, 15, doubleBytes(5)),
        cellRecord(rec::kNumber, 7, 0, 15, doubleBytes(7.5)),
    };
    // The original lives on the heap and is freed right after copying, so the cases below can pass
    // only if the copy looks in its own rows.
    auto original = std::make_unique<Workbook>(parseOrFail(handMadeStream({}, {{"Sheet1", records}})));
    Workbook copy = *original;
    original.reset();
    struct Case {
        std::uint32_t row, column;
        std::optional<std::string> text;
    };
    const Case cases[] = {{7, 1, "7"},   {3, 0, "3"},          {3, 2, "3.5"},       {5, 0, "5"},
                          {7, 0, "7.5"}, {4, 0, std::nullopt}, {8, 0, std::nullopt}};
    for (const Case& c : cases)
        EXPECT_EQ(copy.cellText(0, c.row, c.column), c.text) << c.row << "," << c.column;

    // Row 20000 is created after parsing, then the copy is assigned to a default-made workbook.
    ASSERT_TRUE(copy.setCellText(0, 20000, 1, "far"));
    Workbook assigned;
    assigned = copy;
    // Changing the copy after assignment must leave `assigned` with its own unchanged rows.
    ASSERT_TRUE(copy.setCellText(0, 3, 0, "changed"));
    EXPECT_EQ(copy.cellText(0, 3, 0), "changed");
    EXPECT_EQ(assigned.cellText(0, 3, 0), "3");
    EXPECT_EQ(assigned.cellText(0, 20000, 1), "far");
    // The added row also survives a write and a fresh parse.
    EXPECT_EQ(parseOrFail(assigned.serialize()).cellText(0, 20000, 1), "far");
}

TEST(BiffReader, RefusesDamagedStreamsWithoutCrashing) {
    std::vector<std::string> texts;
    // A large, valid stream to damage; its texts are not needed here.
    const Bytes stream = bigWorkbook(texts).serialize();
    struct Case {
        const char* what;
        Bytes bytes;
        bool parses;
    };
    // Cutting only the final 4 bytes drops just the last EOF record, a header with no data, and
    // the reader accepts that. Streams cut inside the globals or by 9000 bytes, and a BOUNDSHEET
    // offset far past the end, are refused.
    std::vector<Case> cases = {
        {"empty", {}, false},
        {"not a BOF", Bytes(64, 0x41), false},
        {"globals cut short", Bytes(stream.begin(), stream.begin() + 200), false},
        {"sheet offset past the end",
         [] {
             // A valid one-sheet stream whose BOUNDSHEET offset is then overwritten.
             Bytes s = handMadeStream({}, {{"Sheet1", {}}});
             for (const StreamRecord& r : recordsOf(s)) {
                 if (r.type == rec::kBoundSheet)
                     put32(&s[r.offset + 4], 0x7FFFFFF0);
             }
             return s;
         }(),
         false},
        {"last sheet missing", Bytes(stream.begin(), stream.end() - 9000), false},
        {"last EOF missing", Bytes(stream.begin(), stream.end() - 4), true},
    };
    for (const Case& c : cases) {
        std::string error;
        const auto book = Workbook::parse(c.bytes, error);
        EXPECT_EQ(bool(book), c.parses) << c.what;
        // The error text is set exactly when parsing fails.
        EXPECT_EQ(error.empty(), c.parses) << c.what;
        // Books that do parse also go through the writer, which must cope with anything the reader
        // accepts.
        if (book)
            (void)book->serialize();
    }
    // Random damage anywhere: parsed or refused, never a crash.
    std::mt19937 random(11);
    for (int round = 0; round < 200; ++round) {
        Bytes damaged = stream;
        for (int k = 0; k < 8; ++k) damaged[random() % damaged.size()] = std::uint8_t(random());
        std::string error;
        if (auto book = Workbook::parse(damaged, error))
            (void)book->serialize();
    }
}

}  // namespace
}  // namespace gloss::xls
