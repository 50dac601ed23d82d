// Workbooks whose records claim far more than their bytes hold are refused as
// damaged, without the memory they claim; the limits leave every workbook a
// person or a program writes readable, however its sheets lie in the stream.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <bit>
#include <functional>

#include "export/cexcel.h"
#include "export/compound_file.h"
#include "export/workbook_layouts.h"
#include "tests/export/hostile_workbooks.h"
#include "tests/export/test_files.h"
#include "tests/export/workbook_builders.h"

namespace gloss::xls {
namespace {

using namespace testing;

// Result of runInChild; its defaults (not exited, code -1, growth 0) are what a failed pipe
// returns.
struct ChildRun {
    bool exited = false;
    int code = -1;
    long peakGrowthKb = 0;  // growth of the largest resident set while work ran
};

// Runs work in a child process and measures how far its resident set grew,
// so that nothing allocated by earlier tests hides the growth. The child's
// exit code is work's result.
ChildRun runInChild(const std::function<int()>& work) {
    // The pipe carries the child's measured growth back to the parent, since the child's memory is
    // its own.
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        rusage before{}, after{};
        // On Linux, ru_maxrss is the peak resident set in kilobytes, so the difference across work
        // is the peak growth that work caused, and 200 * 1024 below is 200 MB.
        getrusage(RUSAGE_SELF, &before);
        const int code = work();
        getrusage(RUSAGE_SELF, &after);
        const long growth = after.ru_maxrss - before.ru_maxrss;
        (void)!write(fds[1], &growth, sizeof growth);
        // _exit skips atexit handlers and stdio flushing, so the child does not print a second
        // copy of the parent's buffered test output.
        _exit(code);
    }
    close(fds[1]);
    ChildRun run;
    // A short read, as when the child dies before writing, leaves -1, which the caller's EXPECT_GE
    // against 0 then reports.
    if (read(fds[0], &run.peakGrowthKb, sizeof run.peakGrowthKb) != sizeof run.peakGrowthKb)
        run.peakGrowthKb = -1;
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal counts as not exited, with code -1.
    run.exited = WIFEXITED(status);
    run.code = run.exited ? WEXITSTATUS(status) : -1;
    return run;
}

TEST(HostileWorkbooks, LongSheetListsAreRefusedAsDamagedWithoutTheirMemory) {
    TempFolder folder;
    for (HostileSheetList kind : {HostileSheetList::OneWorksheetForAll, HostileSheetList::WorksheetEach,
                                  HostileSheetList::AtTheGlobals}) {
        SCOPED_TRACE(hostileName(kind));
        std::string error;
        // Each stream lists 4000 sheets and is wrapped in a compound file, so readTestWorkbook
        // reads it from disk as a saved .xls.
        const auto file = makeCompoundFile(hostileWorkbookStream(kind, 4000), error);
        ASSERT_TRUE(file) << error;
        const std::string path = folder.file(std::string(hostileName(kind)) + ".xls");
        ASSERT_TRUE(replaceFileAtomically(path, *file));

        // The child says 0 when the test page's reader refused the workbook
        // with one damaged-workbook reason, 1 otherwise.
        const ChildRun run = runInChild([&] {
            std::vector<std::string> told;
            WorkbookMessages messages;
            messages.engineError = [&](const std::string& text) { told.push_back(text); };
            TestWorkbookContent content;
            const int read = readTestWorkbook(path, {}, content, messages);
            // The child exits 0 only when there is exactly one engine message, that message
            // contains "damaged", read returned 0 and the content was not cleared; anything else
            // makes it exit 1.
            const bool damaged = told.size() == 1 && told[0].find("damaged") != std::string::npos;
            return read == 0 && !content.cleared && damaged ? 0 : 1;
        });
        EXPECT_TRUE(run.exited);
        EXPECT_EQ(run.code, 0);
        EXPECT_GE(run.peakGrowthKb, 0);
        // Growth must have been measured and must stay below 200 MB, far less than 4000 sheet
        // entries would claim.
        EXPECT_LT(run.peakGrowthKb, 200 * 1024);
    }
}

Bytes numberCell(std::uint32_t row, double value) {
    // A NUMBER body holds the row, column 0 and 15, then the double's bits, low half first. 100.0
    // has the bits 0x4059000000000000, so it writes 0x00000000 and then 0x40590000.
    const auto bits = std::bit_cast<std::uint64_t>(value);
    return cat({le16({row, 0, 15}), u32le(std::uint32_t(bits)), u32le(std::uint32_t(bits >> 32))});
}

// One worksheet stream per sheet of the list, each holding one cell.
Bytes sheetsAt(const std::vector<int>& listOrder, std::vector<std::uint32_t>& offsets, Bytes& stream) {
    // Sheet k is named Sheet1, Sheet2 or S<k> and holds the number 100 + k in cell (0, 0); the
    // order {0, 1, 2} gives Sheet1, Sheet2 and S2.
    std::vector<std::pair<std::string, std::vector<Record>>> sheets;
    for (int k : listOrder) {
        sheets.push_back({k == 0   ? "Sheet1"
                          : k == 1 ? "Sheet2"
                                   : "S" + std::to_string(k),
                          {Record{rec::kNumber, numberCell(0, 100.0 + k)}}});
    }
    stream = handMadeStream({}, sheets);
    offsets.clear();
    // Walks the globals record by record, each with a 4-byte header of type and length, up to
    // their EOF, noting where each BOUNDSHEET's data starts. The first 4 bytes of that data are
    // the sheet's stream offset, which the cases below rewrite.
    for (std::size_t at = 0; at + 4 <= stream.size();) {
        const std::uint16_t type = u16(&stream[at]);
        if (type == rec::kBoundSheet)
            offsets.push_back(std::uint32_t(at + 4));
        at += 4 + u16(&stream[at + 2]);
        if (type == rec::kEof)
            break;
    }
    return stream;
}

TEST(HostileWorkbooks, SheetsMustLieAfterTheGlobalsAndApart) {
    struct Case {
        const char* what;
        // Changes the offset of sheet k (BOUNDSHEET data at offsets[k]).
        std::function<void(Bytes&, const std::vector<std::uint32_t>&)> spoil;
        bool reads;
        std::array<int, 3> values = {100, 101, 102};  // of the sheets in list order, when read
    };
    // Reads the stream offset that a BOUNDSHEET entry holds.
    auto offsetOf = [](const Bytes& s, std::uint32_t at) { return u32(&s[at]); };
    const Case cases[] = {
        {"as written", [](Bytes&, const std::vector<std::uint32_t>&) {}, true},
        {"listed in another order than stored",
         [&](Bytes& s, const std::vector<std::uint32_t>& at) {
             // Swapping the first and third offsets makes Sheet1 lead to the stream holding 102
             // and S2 to the one holding 100.
             const std::uint32_t first = offsetOf(s, at[0]);
             put32(&s[at[0]], offsetOf(s, at[2]));
             put32(&s[at[2]], first);
         },
         true,
         {102, 101, 100}},
        {"at the start of the globals",
         [](Bytes& s, const std::vector<std::uint32_t>& at) { put32(&s[at[1]], 0); }, false},
        {"inside the globals",
         [](Bytes& s, const std::vector<std::uint32_t>& at) { put32(&s[at[1]], at[0] - 4); }, false},
        {"two entries at one sheet",
         [&](Bytes& s, const std::vector<std::uint32_t>& at) { put32(&s[at[2]], offsetOf(s, at[1])); },
         false},
        {"inside the sheet before",
         [&](Bytes& s, const std::vector<std::uint32_t>& at) { put32(&s[at[2]], offsetOf(s, at[1]) + 20); },
         false},
    };
    for (const Case& c : cases) {
        std::vector<std::uint32_t> offsets;
        Bytes stream;
        // Each case gets a fresh stream, since spoil writes into it.
        sheetsAt({0, 1, 2}, offsets, stream);
        ASSERT_EQ(offsets.size(), 3u);
        c.spoil(stream, offsets);
        std::string error;
        const auto book = Workbook::parse(stream, error);
        // A refused stream must give its reason with the word "damaged". A stream that reads must
        // give each sheet, looked up by name, the value its case expects.
        EXPECT_EQ(book.has_value(), c.reads) << c.what << ": " << error;
        if (book) {
            for (int k = 0; k < 3; ++k) {
                const int sheet = book->findSheet(k == 0 ? "Sheet1" : k == 1 ? "Sheet2" : "S2");
                EXPECT_EQ(book->cellText(sheet, 0, 0), std::to_string(c.values[std::size_t(k)])) << c.what;
            }
        } else {
            EXPECT_NE(error.find("damaged"), std::string::npos) << c.what << ": " << error;
        }
    }
}

// Exactly kMaxSheets sheets must read, and one more must be refused.
TEST(HostileWorkbooks, TheSheetCountIsCappedAboveAnyRealWorkbook) {
    for (const std::size_t sheets : {kMaxSheets, kMaxSheets + 1}) {
        std::vector<int> order;
        for (std::size_t k = 0; k < sheets; ++k) order.push_back(int(k));
        std::vector<std::uint32_t> offsets;
        Bytes stream;
        sheetsAt(order, offsets, stream);
        std::string error;
        const auto book = Workbook::parse(stream, error);
        EXPECT_EQ(book.has_value(), sheets <= kMaxSheets) << sheets << ": " << error;
    }
}

// The densest cell table the format writes: a MULBLANK row of 256 formatted
// blank cells per ROW, 2 bytes a cell.
Bytes densestStream(std::uint32_t rows) {
    // Each MULBLANK body is the row, first column 0, 256 cell entries of 15 and last column 255: 2
    // + 2 + 512 + 2 = 518 bytes for 256 cells.
    std::vector<Record> records;
    for (std::uint32_t r = 0; r < rows; ++r) {
        Bytes d = le16({r, 0});
        for (int c = 0; c < 256; ++c) ByteWriter(d).u16(15);
        ByteWriter(d).u16(255);
        records.push_back({rec::kMulBlank, d});
    }
    // Sheet2 stays empty; the two sheets carry the names a data workbook needs.
    return handMadeStream({}, {{"Sheet1", records}, {"Sheet2", {}}});
}

TEST(HostileWorkbooks, TheMemoryBudgetFitsTheDensestTableAndStopsOneThatClaimsMore) {
    const Bytes dense = densestStream(1000);
    std::string error;
    const auto book = Workbook::parse(dense, error);
    ASSERT_TRUE(book) << error;
    // 1000 rows over columns 0 to 255 give a used area that ends at row 999 and column 255.
    EXPECT_EQ(book->sheet(0).usedArea().lastRow, 999u);
    EXPECT_EQ(book->sheet(0).usedArea().lastColumn, 255u);

    // The same cells with a budget far below what they take.
    EXPECT_FALSE(Workbook::parse(dense, error, dense.size() * 4));
    EXPECT_NE(error.find("damaged"), std::string::npos) << error;
}

// Cells at rows 3 and 65535 leave a wide empty gap. Writing at row 40000 inside the gap and at row
// 0 before the first cell must disturb neither cell, and rows 4 and 65534 must stay empty.
TEST(HostileWorkbooks, RowsFarApartAreFoundAndWrittenBetween) {
    const std::vector<Record> cells = {
        {rec::kNumber, numberCell(3, 3.0)},
        {rec::kNumber, numberCell(65535, 5.0)},
    };
    std::string error;
    auto book = Workbook::parse(handMadeStream({}, {{"Sheet1", cells}, {"Sheet2", {}}}), error);
    ASSERT_TRUE(book) << error;
    ASSERT_TRUE(book->setCellText(0, 40000, 1, "between"));
    ASSERT_TRUE(book->setCellText(0, 0, 1, "before"));
    const struct {
        std::uint32_t row, column;
        std::optional<std::string> text;
    } expected[] = {{0, 1, "before"},      {3, 0, "3"},     {4, 0, std::nullopt},
                    {40000, 1, "between"}, {65535, 0, "5"}, {65534, 0, std::nullopt}};
    // The copy must answer as the original does, so copying keeps the rows written between and
    // before.
    const Workbook copy = *book;
    for (const auto& e : expected) {
        EXPECT_EQ(book->cellText(0, e.row, e.column), e.text) << e.row;
        EXPECT_EQ(copy.cellText(0, e.row, e.column), e.text) << e.row;
    }
}

}  // namespace
}  // namespace gloss::xls
