/*
 * Parses a BIFF8 workbook stream into globals records, shared strings and sheets, reads and sets
 * cell text, and writes the stream back. RecordCursor walks the records. The globals run to their
 * EOF, with the SST parsed into strings and left behind as an empty placeholder. Sheets are then
 * read from their BOUNDSHEET offsets in stream order. Worksheets split into head records, a cell
 * table of rows and cells, and tail records; other sheets keep their records as read. A
 * MemoryBudget charged for everything kept ends the parse once it is exceeded. Per-sheet RowIndex
 * vectors point into the rows and are rebuilt after parse, assemble and copy.
 */
#include "export/biff_workbook.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "export/biff_sst.h"

namespace gloss::xls {
namespace {

// data views the parsed stream and is valid only while that stream lives.
struct RawRecord {
    std::uint16_t type;
    std::span<const std::uint8_t> data;
    std::size_t offset;  // of the record header in the stream
};

// The records of a stream from offset on; a truncated record ends the list.
class RecordCursor {
public:
    RecordCursor(std::span<const std::uint8_t> stream, std::size_t offset) : stream_(stream), pos_(offset) {}
    // Returns nullopt at the end or when the declared length runs past the stream. Either way the
    // position stays put, so every later call returns nullopt too. Example: with 10 bytes left and
    // a declared length of 20, the record is not returned.
    std::optional<RawRecord> next() {
        if (pos_ + 4 > stream_.size())
            return std::nullopt;
        const std::uint16_t type = u16(&stream_[pos_]);
        const std::size_t len = u16(&stream_[pos_ + 2]);
        if (pos_ + 4 + len > stream_.size())
            return std::nullopt;
        RawRecord r{type, stream_.subspan(pos_ + 4, len), pos_};
        pos_ += 4 + len;
        return r;
    }
    // Reads through a copy, so the position does not move.
    std::optional<RawRecord> peek() const {
        RecordCursor copy = *this;
        return copy.next();
    }
    std::size_t position() const { return pos_; }

private:
    std::span<const std::uint8_t> stream_;
    std::size_t pos_;
};

Record toRecord(const RawRecord& r) {
    return {r.type, Bytes(r.data.begin(), r.data.end())};
}

// About what the allocator hands out for a node or a block beyond its contents.
constexpr std::size_t kAllocationOverhead = 48;

// Nothing is charged for empty data. Example: 100 bytes cost 148.
std::size_t costOf(std::size_t dataBytes) {
    return dataBytes == 0 ? 0 : dataBytes + kAllocationOverhead;
}

// The memory a workbook takes while it is read, as the reader adds to it; the
// reading stops once it passes the budget.
class MemoryBudget {
public:
    explicit MemoryBudget(std::size_t limit) : limit_(limit) {}
    // False once the budget is spent.
    bool charge(std::size_t bytes) {
        used_ += bytes;
        return used_ <= limit_;
    }
    bool spent() const { return used_ > limit_; }

private:
    std::size_t limit_;
    std::size_t used_ = 0;
};

// Charges even when this spends the budget, so callers check spent() afterwards.
Record keptRecord(const RawRecord& r, MemoryBudget& budget) {
    budget.charge(sizeof(Record) + costOf(r.data.size()));
    return toRecord(r);
}

bool isCellRecord(std::uint16_t type) {
    switch (type) {
        case rec::kBlank:
        case rec::kMulBlank:
        case rec::kNumber:
        case rec::kRk:
        case rec::kMulRk:
        case rec::kLabelSst:
        case rec::kLabel:
        case rec::kRString:
        case rec::kBoolErr:
        case rec::kFormula:
            return true;
        default:
            return false;
    }
}

// Besides cells, ROW, DBCELL and the records that follow a formula belong to the cell table.
bool isCellTableRecord(std::uint16_t type) {
    return isCellRecord(type) || type == rec::kRow || type == rec::kDbCell || type == rec::kString ||
           type == rec::kShrFmla || type == rec::kArray || type == rec::kTable;
}

// BIFF8 BOF: version 0x0600, then the substream kind.
std::optional<std::uint16_t> bofKind(const RawRecord& r) {
    // Only the BIFF8 version is accepted. The kind is read from bytes 2 and 3; parse expects
    // 0x0005 for the workbook globals.
    if (r.type != rec::kBof || r.data.size() < 4 || u16(r.data.data()) != 0x0600)
        return std::nullopt;
    return u16(r.data.data() + 2);
}

// An XLUnicodeString without its length (cch given), one option byte first.
std::optional<std::u16string> readUnicodeChars(std::span<const std::uint8_t> data, std::size_t at,
                                               std::size_t cch) {
    // at points at the option byte, and its bit 0 selects two-byte characters. Example: 3
    // compressed characters with the option byte at 7 need data to be at least 11 bytes long.
    if (at >= data.size())
        return std::nullopt;
    const bool wide = data[at] & 1;
    ++at;
    if (at + cch * (wide ? 2 : 1) > data.size())
        return std::nullopt;
    std::u16string text;
    text.reserve(cch);
    for (std::size_t k = 0; k < cch; ++k)
        text.push_back(wide ? char16_t(u16(&data[at + 2 * k])) : char16_t(data[at + k]));
    return text;
}

// The shortest data each cell kind needs for the fields read from it.
std::size_t leastCellSize(std::uint16_t type) {
    // Row, column and XF take 6 bytes. NUMBER adds 8 for its double, and RK and LABELSST add 4.
    // FORMULA's 20 bytes cover the cached result and its marker, which cellText reads at 6 to 13.
    // The default of 8 covers LABEL's length and BOOLERR's two bytes at 6 and 7.
    switch (type) {
        case rec::kBlank:
            return 6;
        case rec::kNumber:
            return 14;
        case rec::kRk:
        case rec::kLabelSst:
            return 10;
        case rec::kFormula:
            return 20;
        default:
            return 8;
    }
}

// The entry with that key; the last one, or a new one after it, is found
// without a search (rows and cells mostly come in ascending order).
template <typename Map>
typename Map::mapped_type& entryFor(Map& map, typename Map::key_type key) {
    // A key above the last is appended with an end hint, at constant cost. The last key is
    // returned directly. Anything else goes through operator[], which inserts a default entry when
    // the key is missing.
    if (map.empty() || map.rbegin()->first < key)
        return map.try_emplace(map.end(), key)->second;
    if (map.rbegin()->first == key)
        return map.rbegin()->second;
    return map[key];
}

// The rows of a cell table as they are read: a block's ROW records, then its
// cells row by row, rows in ascending order. The row wanted is nearly always
// the one used last or the next, so no tree of thousands of rows is searched.
class CellTableRows {
public:
    // last_ stays valid while rows are added, because inserting into a std::map invalidates no
    // iterators.
    CellTableRows(Sheet& sheet, MemoryBudget& budget)
        : rows_(sheet.rows), last_(rows_.end()), budget_(budget) {}

    Row& at(std::uint32_t row) {
        // Tries the row used last, then the row after it, and only then inserts with an end hint
        // or searches.
        if (last_ != rows_.end()) {
            if (last_->first == row)
                return last_->second;
            if (auto next = std::next(last_); next != rows_.end() && next->first == row) {
                last_ = next;
                return last_->second;
            }
        }
        const std::size_t before = rows_.size();
        last_ = rows_.empty() || rows_.rbegin()->first < row ? rows_.try_emplace(rows_.end(), row)
                                                             : rows_.try_emplace(row).first;
        // The charge includes the RowIndex entry that indexRows builds for this row later.
        if (rows_.size() != before)  // a new row: its node and its entry in the row index
            budget_.charge(sizeof(Row) + kAllocationOverhead + sizeof(std::pair<std::uint32_t, const Row*>));
        return last_->second;
    }

    // The cell put, or null when its column lies outside the sheet.
    Cell* put(Cell cell) {
        // Row and column come from the record's first four bytes. Callers pass at least 6 bytes:
        // leastCellSize sees to this, and so do the split MULRK and MULBLANK cells. Because the
        // row is read as 16 bits, parsed rows stay below 65,536.
        const std::uint32_t row = u16(cell.record.data.data());
        const std::uint16_t column = u16(cell.record.data.data() + 2);
        // Returning null also leaves parseWorksheet with no formula to attach a following STRING
        // or similar record to.
        if (column >= kMaxColumns)
            return nullptr;
        budget_.charge(sizeof(Cell) + kAllocationOverhead + costOf(cell.record.data.size()));
        Cell& placed = entryFor(at(row).cells, column);
        // A second cell at the same position replaces the first.
        placed = std::move(cell);
        return &placed;
    }

private:
    std::map<std::uint32_t, Row>& rows_;
    std::map<std::uint32_t, Row>::iterator last_;
    MemoryBudget& budget_;
};

// Splits MULRK and MULBLANK into one record per cell; other cells stay whole.
// The cell put last, or null.
Cell* addCellRecord(CellTableRows& rows, const RawRecord& r, MemoryBudget& budget) {
    // The data holds row and first column (4 bytes), one entry per cell (6 bytes for MULRK, 2 for
    // MULBLANK) and a 2-byte last column. Example: a MULRK of 24 bytes gives (24 - 6) / 6 = 3 RK
    // cells of 10 bytes each. A MULBLANK entry becomes a 6-byte BLANK.
    const auto& d = r.data;
    if (r.type == rec::kMulRk || r.type == rec::kMulBlank) {
        const std::size_t each = r.type == rec::kMulRk ? 6 : 2;
        if (d.size() < 6)
            return nullptr;
        const std::uint16_t row = u16(d.data());
        const std::uint16_t first = u16(d.data() + 2);
        const std::size_t count = (d.size() - 6) / each;
        Cell* last = nullptr;
        // Splitting stops once the budget is spent, keeping the cells already put.
        for (std::size_t k = 0; k < count && !budget.spent(); ++k) {
            Cell cell;
            cell.record.type = r.type == rec::kMulRk ? rec::kRk : rec::kBlank;
            ByteWriter w(cell.record.data);
            w.u16(row);
            w.u16(std::uint32_t(first + k));
            w.bytes(d.data() + 4 + each * k, each);
            last = rows.put(std::move(cell));
        }
        return last;
    }
    if (d.size() < leastCellSize(r.type))
        return nullptr;
    return rows.put(Cell{toRecord(r), {}});
}

// Records go to the head until the first cell-table record. Cell-table records build the rows.
// From the first other record on, everything goes to the tail, including any later cell-table
// records, which stay raw.
void parseWorksheet(Sheet& sheet, RecordCursor& in, MemoryBudget& budget) {
    enum { Head, Cells, Tail } part = Head;
    CellTableRows rows(sheet, budget);
    Cell* lastFormula = nullptr;
    int depth = 1;  // BOF already read; embedded charts nest BOF/EOF pairs
    while (!budget.spent()) {
        auto r = in.next();
        if (!r)
            break;
        // Requiring depth 1 keeps the records of an embedded chart's substream out of the cell
        // table.
        if (part != Tail && isCellTableRecord(r->type) && depth == 1) {
            part = Cells;
            if (isCellRecord(r->type)) {
                Cell* cell = addCellRecord(rows, *r, budget);
                // Any cell record resets lastFormula, so STRING, SHRFMLA, ARRAY or TABLE records
                // are attached only when they follow a formula cell that was kept; otherwise they
                // are dropped.
                lastFormula = r->type == rec::kFormula ? cell : nullptr;
            } else if (r->type == rec::kRow) {
                // A ROW shorter than 16 bytes is dropped, and a repeated ROW for the same row
                // replaces the earlier one.
                if (r->data.size() >= 16) {
                    budget.charge(costOf(r->data.size()));
                    rows.at(u16(r->data.data())).rowRecord = Bytes(r->data.begin(), r->data.end());
                }
            } else if (r->type != rec::kDbCell && lastFormula != nullptr) {
                lastFormula->attached.push_back(keptRecord(*r, budget));
            }
            continue;
        }
        if (part == Cells)
            part = Tail;
        if (r->type == rec::kBof)
            ++depth;
        // INDEX is dropped from the head, because writeCellTableSheet writes a new one right after
        // BOF.
        if (part == Head && r->type != rec::kIndex)
            sheet.head.push_back(keptRecord(*r, budget));
        else if (part == Tail)
            sheet.tail.push_back(keptRecord(*r, budget));
        // The EOF that closes the sheet lands in the tail once cells were seen, and in the head
        // when none were.
        if (r->type == rec::kEof && --depth == 0)
            return;
    }
    // A stream that ends inside the sheet, or inside a substream of it (an
    // embedded chart), gets back an EOF for each that is still open: written
    // with fewer, the sheet would run on into the next one when read again.
    for (; depth > 0; --depth) sheet.tail.push_back(Record{rec::kEof, {}});
}

// A sheet without cells has no cell table to tell its head from its tail: the
// head ends after DIMENSIONS, or else before WINDOW2, where cells would go.
void splitSheetWithoutCells(Sheet& sheet) {
    // Applies only when no row was read and the tail holds at most the EOF. Example: head BOF,
    // ..., DIMENSIONS, WINDOW2, ..., EOF becomes head BOF ... DIMENSIONS and tail WINDOW2 ... EOF.
    if (!sheet.rows.empty() || sheet.tail.size() > 1)
        return;
    if (!sheet.head.empty() && sheet.head.back().type == rec::kEof) {
        sheet.tail.assign(1, sheet.head.back());
        sheet.head.pop_back();
    }
    auto& head = sheet.head;
    auto split =
        std::find_if(head.begin(), head.end(), [](const Record& r) { return r.type == rec::kDimensions; });
    if (split != head.end()) {
        ++split;
    } else {
        // The search starts after the BOF. When neither record is found, split is the end and
        // every record stays in the head.
        split = std::find_if(head.begin() + (head.empty() ? 0 : 1), head.end(),
                             [](const Record& r) { return r.type == 0x023E; });
    }
    sheet.tail.insert(sheet.tail.begin(), split, head.end());
    head.erase(split, head.end());
}

// Every record, nested BOF/EOF pairs included, is kept in the head until the EOF that matches the
// sheet's BOF.
void parseOtherSheet(Sheet& sheet, RecordCursor& in, MemoryBudget& budget) {
    int depth = 1;
    while (!budget.spent()) {
        auto r = in.next();
        if (!r)
            break;
        sheet.head.push_back(keptRecord(*r, budget));
        if (r->type == rec::kBof)
            ++depth;
        if (r->type == rec::kEof && --depth == 0)
            return;
    }
    for (; depth > 0; --depth) sheet.head.push_back(Record{rec::kEof, {}});
}

// Only A to Z are folded, so names with other letters compare exactly.
std::string lowerAscii(std::string s) {
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return s;
}

}  // namespace

// Rows come in ascending order, so the first row with cells sets firstRow and each later one moves
// lastRow. Columns take the minimum and maximum over those rows. Rows without cells do not count.
CellArea Sheet::usedArea() const {
    CellArea area;
    for (const auto& [r, row] : rows) {
        if (row.cells.empty())
            continue;
        const std::uint32_t first = row.cells.begin()->first;
        const std::uint32_t last = row.cells.rbegin()->first;
        if (area.empty) {
            area = {r, r, first, last, false};
            continue;
        }
        area.lastRow = r;
        area.firstColumn = std::min(area.firstColumn, first);
        area.lastColumn = std::max(area.lastColumn, last);
    }
    return area;
}

// Example: a 1,000,000-byte stream gets 8,388,608 + 128,000,000 bytes.
std::size_t workbookMemoryBudget(std::size_t streamBytes) {
    constexpr std::size_t kBase = std::size_t(8) << 20;
    constexpr std::size_t kPerStreamByte = 128;
    return kBase + kPerStreamByte * streamBytes;
}

std::optional<Workbook> Workbook::parse(std::span<const std::uint8_t> stream, std::string& error) {
    return parse(stream, error, workbookMemoryBudget(stream.size()));
}

std::optional<Workbook> Workbook::parse(std::span<const std::uint8_t> stream, std::string& error,
                                        std::size_t budgetBytes) {
    MemoryBudget budget(budgetBytes);
    const std::string tooLarge =
        "The workbook is damaged (it would take more memory than a workbook of its size needs).";
    RecordCursor in(stream, 0);
    auto first = in.next();
    // The stream must open with a BIFF8 BOF of kind 0x0005; anything else fails with error set.
    if (!first || bofKind(*first) != 0x0005) {
        error = "The file is not an Excel 97-2003 workbook (no BIFF8 workbook globals).";
        return std::nullopt;
    }
    Workbook book;
    book.globals_.push_back(keptRecord(*first, budget));
    std::vector<std::uint32_t> sheetOffsets;
    bool sawEof = false;
    bool sawSst = false;
    while (auto r = in.next()) {
        // Checked before each globals record, so a record that spent the budget stops the parse at
        // the next one.
        if (budget.spent()) {
            error = tooLarge;
            return std::nullopt;
        }
        // Only the first SST is parsed. peek takes its CONTINUE records one by one and leaves the
        // first record of another type unread. An empty SST stands in its place in the globals,
        // and serialize writes the table there.
        if (r->type == rec::kSst && !sawSst) {
            sawSst = true;
            std::vector<std::span<const std::uint8_t>> pieces{r->data};
            while (auto more = in.peek()) {
                if (more->type != rec::kContinue)
                    break;
                pieces.push_back(more->data);
                in.next();
            }
            book.sst_ = parseSharedStrings(pieces);
            for (const SharedString& text : book.sst_)
                budget.charge(sizeof(SharedString) + costOf(2 * text.text.size()) + costOf(text.runs.size()));
            book.globals_.push_back(Record{rec::kSst, {}});
            continue;
        }
        // EXTSST is dropped because writeSharedStrings writes its own, and any later SST is
        // dropped as well.
        if (r->type == rec::kExtSst || (r->type == rec::kSst && sawSst))
            continue;
        // BOUNDSHEET data holds the offset as a u32 at 0, the state at 4, the kind at 5, the name
        // length at 6 and the option byte at 7. The record stays in the globals but is rebuilt by
        // serialize.
        if (r->type == rec::kBoundSheet) {
            if (r->data.size() < 8) {
                error = "The workbook's sheet list is damaged (BOUNDSHEET record too short).";
                return std::nullopt;
            }
            if (book.sheets_.size() == kMaxSheets) {
                error = "The workbook is damaged (its sheet list names more than " +
                        std::to_string(kMaxSheets) + " sheets).";
                return std::nullopt;
            }
            auto name = readUnicodeChars(r->data, 7, r->data[6]);
            if (!name) {
                error = "The workbook's sheet list is damaged (BOUNDSHEET name).";
                return std::nullopt;
            }
            Sheet sheet;
            sheet.name = *name;
            sheet.state = r->data[4];
            sheet.kind = r->data[5];
            budget.charge(sizeof(Sheet) + costOf(2 * sheet.name.size()));
            book.sheets_.push_back(std::move(sheet));
            sheetOffsets.push_back(u32(r->data.data()));
        }
        book.globals_.push_back(keptRecord(*r, budget));
        if (r->type == rec::kEof) {
            sawEof = true;
            break;
        }
    }
    if (!sawEof) {
        error = "The workbook is truncated (no end of the workbook globals).";
        return std::nullopt;
    }
    // Without an SST, the placeholder goes before the globals' EOF (the loop broke on it), so
    // serialize always writes an SST, even an empty one.
    if (!sawSst)
        book.globals_.insert(book.globals_.end() - 1, Record{rec::kSst, {}});

    // Each sheet is read once, in the order of the stream: it must start after
    // the globals and after the end of the sheet before it. A sheet list that
    // points into the globals or twice at one sheet would otherwise make every
    // entry a copy of the same records.
    std::vector<std::size_t> order(book.sheets_.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    // The stable sort keeps list order among equal offsets, so the overlap check rejects the
    // second sheet of such a pair. Example: offsets 5000 and 3000 read sheet 2 first, and sheet 1
    // must then start at or after sheet 2's end.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return sheetOffsets[a] < sheetOffsets[b]; });
    // The first sheet may not start before the end of the globals' EOF.
    std::size_t nextFree = in.position();
    for (const std::size_t i : order) {
        Sheet& sheet = book.sheets_[i];
        const std::string where = "sheet " + std::to_string(i + 1);
        if (sheetOffsets[i] < nextFree) {
            error = "The workbook is damaged (" + where + " overlaps the workbook globals or another sheet).";
            return std::nullopt;
        }
        RecordCursor sheetIn(stream, sheetOffsets[i]);
        auto bof = sheetIn.next();
        if (!bof || bof->type != rec::kBof) {
            error = "The workbook is damaged (" + where + " not found at its offset).";
            return std::nullopt;
        }
        sheet.head.push_back(keptRecord(*bof, budget));
        // Only kind 0 with a worksheet BOF gets a cell table. Every other sheet keeps its records
        // raw, and setCellText refuses it.
        sheet.hasCells = sheet.kind == 0 && bofKind(*bof) == 0x0010;
        if (sheet.hasCells) {
            parseWorksheet(sheet, sheetIn, budget);
            splitSheetWithoutCells(sheet);
        } else
            parseOtherSheet(sheet, sheetIn, budget);
        if (budget.spent()) {
            error = tooLarge;
            return std::nullopt;
        }
        nextFree = sheetIn.position();
    }
    // Built once every sheet is in place; the entries point at the nodes of each sheet's row map.
    book.indexRows();
    return book;
}

// Records and sheets are taken as given. serialize needs one BOUNDSHEET in globals for each sheet
// and writes an SST only where globals hold one.
Workbook Workbook::assemble(std::vector<Record> globals, std::vector<Sheet> sheets) {
    Workbook book;
    book.globals_ = std::move(globals);
    book.sheets_ = std::move(sheets);
    book.indexRows();
    return book;
}

// rowIndex_ is not copied, because its pointers would lead into other's rows.
Workbook::Workbook(const Workbook& other)
    : globals_(other.globals_), sst_(other.sst_), sstIndex_(other.sstIndex_), sheets_(other.sheets_) {
    indexRows();  // the copy's own rows
}

Workbook& Workbook::operator=(const Workbook& other) {
    // Goes through a temporary copy, so the row index is built for this workbook's own rows.
    if (this != &other)
        *this = Workbook(other);
    return *this;
}

// The map is ordered, so the entries come out ascending by row, as find's binary search needs.
void RowIndex::build(const std::map<std::uint32_t, Row>& rows) {
    rows_.clear();
    rows_.reserve(rows.size());
    for (const auto& [number, row] : rows) rows_.emplace_back(number, &row);
}

// Binary search; null when the row has no entry.
const Row* RowIndex::find(std::uint32_t row) const {
    const auto at =
        std::lower_bound(rows_.begin(), rows_.end(), row,
                         [](const auto& entry, std::uint32_t number) { return entry.first < number; });
    return at != rows_.end() && at->first == row ? at->second : nullptr;
}

void RowIndex::put(std::uint32_t row, const Row* r) {
    // Appending a row above the last costs no search. Otherwise the row is inserted in order, or
    // its pointer is replaced.
    if (rows_.empty() || rows_.back().first < row) {
        rows_.emplace_back(row, r);
        return;
    }
    const auto at =
        std::lower_bound(rows_.begin(), rows_.end(), row,
                         [](const auto& entry, std::uint32_t number) { return entry.first < number; });
    if (at != rows_.end() && at->first == row)
        at->second = r;
    else
        rows_.emplace(at, row, r);
}

void Workbook::indexRows() {
    rowIndex_.assign(sheets_.size(), {});
    for (std::size_t i = 0; i < sheets_.size(); ++i) rowIndex_[i].build(sheets_[i].rows);
}

// sheet is used unchecked and must be a valid index.
const Row* Workbook::findRow(int sheet, std::uint32_t row) const {
    return rowIndex_[std::size_t(sheet)].find(row);
}

// Compares case-blind for ASCII letters only, returns the first match, and returns -1 when no
// sheet matches.
int Workbook::findSheet(std::string_view utf8Name) const {
    const std::string wanted = lowerAscii(std::string(utf8Name));
    for (std::size_t i = 0; i < sheets_.size(); ++i) {
        if (lowerAscii(utf8FromUtf16(sheets_[i].name)) == wanted)
            return int(i);
    }
    return -1;
}

// Gives the text a cell shows, or nullopt for a bad position, a missing cell or a type with no
// text.
std::optional<std::string> Workbook::cellText(int sheetIndex, std::uint32_t row, std::uint32_t column) const {
    if (sheetIndex < 0 || sheetIndex >= sheetCount())
        return std::nullopt;
    const Row* r = findRow(sheetIndex, row);
    if (r == nullptr || column >= kMaxColumns)
        return std::nullopt;
    const auto c = r->cells.find(std::uint16_t(column));
    if (c == r->cells.end())
        return std::nullopt;
    const Record& record = c->second.record;
    const auto& d = record.data;
    switch (record.type) {
        case rec::kLabelSst: {
            // A LABELSST holds 10 bytes after parse and after setCellText, so the index at 6 is
            // present. An index outside the table reads as empty.
            const std::uint32_t index = u32(d.data() + 6);
            if (index >= sst_.size())
                return std::nullopt;
            return utf8FromUtf16(sst_[index].text);
        }
        case rec::kLabel:
        case rec::kRString: {
            // LABEL and RSTRING have their length at 6 and the option byte at 8. readUnicodeChars
            // checks that the characters fit.
            auto text = readUnicodeChars(d, 8, u16(d.data() + 6));
            return text ? std::optional(utf8FromUtf16(*text)) : std::nullopt;
        }
        case rec::kNumber:
            if (d.size() < 14)
                return std::nullopt;
            // The double is stored as its low word at 6 and its high word at 10, both
            // little-endian.
            return numberText(std::bit_cast<double>(std::uint64_t(u32(d.data() + 6)) |
                                                    std::uint64_t(u32(d.data() + 10)) << 32));
        case rec::kRk:
            return numberText(rkValue(u32(d.data() + 6)));
        case rec::kBoolErr:
            // Byte 6 is the value and byte 7 marks an error.
            if (d.size() < 8 || d[7] != 0)
                return std::nullopt;  // an error value reads as empty
            return std::string(d[6] ? "TRUE" : "FALSE");
        case rec::kFormula: {
            // When bytes 12 and 13 are not 0xFFFF, bytes 6 to 13 hold a cached double. Otherwise
            // byte 6 gives the kind: 1 is a boolean in byte 8, and 0 is text held in the STRING
            // record attached after the formula.
            if (u16(d.data() + 12) != 0xFFFF) {
                return numberText(std::bit_cast<double>(std::uint64_t(u32(d.data() + 6)) |
                                                        std::uint64_t(u32(d.data() + 10)) << 32));
            }
            if (d[6] == 1)
                return std::string(d[8] ? "TRUE" : "FALSE");
            if (d[6] != 0)
                return std::nullopt;  // error or empty string
            for (const Record& more : c->second.attached) {
                // STRING has its length at 0 and the option byte at 2.
                if (more.type == rec::kString && more.data.size() >= 3) {
                    auto text = readUnicodeChars(more.data, 2, u16(more.data.data()));
                    if (text)
                        return utf8FromUtf16(*text);
                }
            }
            return std::nullopt;
        }
        default:
            return std::nullopt;
    }
}

// Looks first at the cell's own XF (bytes 4 and 5). Next comes the row's XF, used when bit 0x80 of
// the ROW flags at 12 is set and taken from bits 16 to 27. Then the first COLINFO in the head that
// covers the column, and finally kDefaultCellXf. Example: flags 0x000F0180 give XF 15. sheetIndex
// is not checked here.
std::uint16_t Workbook::formatFor(int sheetIndex, std::uint32_t row, std::uint32_t column) const {
    const Sheet& sheet = sheets_[std::size_t(sheetIndex)];
    if (const Row* r = findRow(sheetIndex, row)) {
        if (const auto c = r->cells.find(std::uint16_t(column)); c != r->cells.end())
            return u16(c->second.record.data.data() + 4);
        if (const auto& rowRecord = r->rowRecord) {
            const std::uint32_t flags = u32(rowRecord->data() + 12);
            if (flags & 0x80)
                return std::uint16_t(flags >> 16 & 0x0FFF);
        }
    }
    for (const Record& r : sheet.head) {
        if (r.type == rec::kColInfo && r.data.size() >= 8 && column >= u16(r.data.data()) &&
            column <= u16(r.data.data() + 2)) {
            return u16(r.data.data() + 6);
        }
    }
    return kDefaultCellXf;
}

std::uint32_t Workbook::internString(const std::u16string& text) {
    // Built on first use from strings without runs only, so rich strings are never reused. Among
    // duplicate texts the first index wins. Each string added later also enters the index, keeping
    // it in step with sst_.
    if (sstIndex_.empty()) {
        for (std::size_t i = 0; i < sst_.size(); ++i) {
            if (sst_[i].runs.empty())
                sstIndex_.emplace(sst_[i].text, std::uint32_t(i));
        }
    }
    const auto [it, added] = sstIndex_.emplace(text, std::uint32_t(sst_.size()));
    if (added)
        sst_.push_back(SharedString{text, {}});
    return it->second;
}

bool Workbook::setCellText(int sheetIndex, std::uint32_t row, std::uint32_t column, std::string_view utf8) {
    // Positions outside the sheet and sheets without a cell table are refused.
    if (sheetIndex < 0 || sheetIndex >= sheetCount() || row >= kMaxRows || column >= kMaxColumns)
        return false;
    Sheet& sheet = sheets_[std::size_t(sheetIndex)];
    if (!sheet.hasCells)
        return false;
    std::u16string text = utf16FromUtf8(utf8);
    // Cuts at 32,767 UTF-16 units.
    if (text.size() > 32767)
        text.resize(32767);  // the most characters a cell holds
    // Read before the cell is replaced, so new text keeps the cell's format. The records attached
    // to the old cell go with it.
    const std::uint16_t xf = formatFor(sheetIndex, row, column);
    const std::uint32_t index = internString(text);
    Cell cell;
    cell.record.type = rec::kLabelSst;
    ByteWriter w(cell.record.data);
    w.u16(row);
    w.u16(column);
    w.u16(xf);
    w.u32(index);
    // Inserts the row when it is new, and the index is then pointed at its map node.
    Row& target = entryFor(sheet.rows, row);
    entryFor(target.cells, std::uint16_t(column)) = std::move(cell);
    rowIndex_[std::size_t(sheetIndex)].put(row, &target);
    return true;
}

namespace {

// The last row and column are stored one past the last used, and an empty sheet gets zeros.
// Example: cells in rows 2 to 9 and columns 1 to 4 give 2, 10, 1 and 5.
Bytes dimensionsOf(const Sheet& sheet) {
    const CellArea area = sheet.usedArea();
    Bytes d;
    ByteWriter w(d);
    w.u32(area.empty ? 0 : area.firstRow);
    w.u32(area.empty ? 0 : area.lastRow + 1);
    w.u16(area.empty ? 0 : area.firstColumn);
    w.u16(area.empty ? 0 : area.lastColumn + 1);
    w.u16(0);
    return d;
}

Bytes rowRecordOf(std::uint32_t index, const Row& row) {
    Bytes d;
    if (row.rowRecord) {
        d = *row.rowRecord;
    } else {
        ByteWriter w(d);
        w.u16(index);
        w.u16(0);
        w.u16(0);
        w.u16(0x00FF);  // default height, 12.75 pt
        w.u16(0);
        w.u16(0);
        w.u32(0x000F0100);  // reserved bit set, ixfe 15 unused (no fGhostDirty)
    }
    // The column span is always rewritten from the current cells. Example: cells in columns 3 and
    // 7 give 3 and 8.
    if (!row.cells.empty()) {
        put16(&d[2], row.cells.begin()->first);
        put16(&d[4], row.cells.rbegin()->first + 1u);
    }
    return d;
}

// Rows go in blocks of 32, each written as its ROW records, then the cells with their attached
// records, then a DBCELL. INDEX is written right after BOF with zeros and patched at the end with
// the positions of DEFCOLWIDTH and of every DBCELL. Example: 70 rows make 3 blocks, so INDEX data
// is 16 + 12 = 28 bytes.
void writeCellTableSheet(Bytes& out, const Sheet& sheet) {
    ByteWriter w(out);
    std::vector<std::uint32_t> rowIndexes;
    for (const auto& [index, row] : sheet.rows) rowIndexes.push_back(index);
    const std::size_t blocks = (rowIndexes.size() + 31) / 32;

    std::size_t indexAt = 0;
    std::uint32_t defColWidthAt = 0;
    bool indexWritten = false;
    auto writeIndex = [&] {
        indexAt = out.size();
        // INDEX data holds a reserved u32, the first row, the last row plus 1, the DEFCOLWIDTH
        // position at 12 and then one u32 per block.
        Bytes d(16 + 4 * blocks, 0);
        if (!rowIndexes.empty()) {
            put32(&d[4], rowIndexes.front());
            put32(&d[8], rowIndexes.back() + 1);
        }
        w.record(rec::kIndex, d);
        indexWritten = true;
    };
    bool dimensionsWritten = false;
    for (std::size_t i = 0; i < sheet.head.size(); ++i) {
        const Record& r = sheet.head[i];
        // The absolute position of the DEFCOLWIDTH record header.
        if (r.type == rec::kDefColWidth)
            defColWidthAt = std::uint32_t(out.size());
        if (r.type == rec::kDimensions) {
            w.record(r.type, dimensionsOf(sheet));
            dimensionsWritten = true;
        } else {
            w.record(r.type, r.data);
        }
        if (i == 0)
            writeIndex();  // right after BOF
    }
    if (!indexWritten)
        writeIndex();
    // Readers size the sheet by DIMENSIONS; one is added where it is missing.
    if (!dimensionsWritten)
        w.record(rec::kDimensions, dimensionsOf(sheet));

    std::vector<std::uint32_t> dbCells;
    for (std::size_t block = 0; block < blocks; ++block) {
        const std::size_t from = block * 32;
        const std::size_t to = std::min(rowIndexes.size(), from + 32);
        const std::size_t blockStart = out.size();
        for (std::size_t k = from; k < to; ++k)
            w.record(rec::kRow, rowRecordOf(rowIndexes[k], sheet.rows.at(rowIndexes[k])));
        // DBCELL: the first offset counts from the second ROW record, each
        // next from the first cell of the row before.
        Bytes db(4, 0);
        ByteWriter dbw(db);
        // A 16-byte ROW record takes 20 bytes, so this is where the second ROW starts. Example:
        // with 3 rows the first cells begin at blockStart + 60, so the first offset is 40. Rows
        // without cells get no entry.
        std::size_t previous = blockStart + 20;
        for (std::size_t k = from; k < to; ++k) {
            const Row& row = sheet.rows.at(rowIndexes[k]);
            if (row.cells.empty())
                continue;
            // Offsets larger than 16 bits are held at 0xFFFF.
            dbw.u16(std::uint32_t(std::min<std::size_t>(out.size() - previous, 0xFFFF)));
            previous = out.size();
            for (const auto& [column, cell] : row.cells) {
                w.record(cell.record.type, cell.record.data);
                for (const Record& more : cell.attached) w.record(more.type, more.data);
            }
        }
        // The first DBCELL field is the distance from the block's first ROW to this DBCELL.
        put32(db.data(), std::uint32_t(out.size() - blockStart));
        dbCells.push_back(std::uint32_t(out.size()));
        w.record(rec::kDbCell, db);
    }
    // Adding 4 skips the INDEX record header; 12 and 16 are the field offsets within its data.
    put32(&out[indexAt + 4 + 12], defColWidthAt);
    for (std::size_t b = 0; b < dbCells.size(); ++b) put32(&out[indexAt + 4 + 16 + 4 * b], dbCells[b]);
    // The tail, ending with the sheet's EOF, follows the last DBCELL.
    for (const Record& r : sheet.tail) w.record(r.type, r.data);
}

}  // namespace

Bytes Workbook::serialize() const {
    // The stream's size, about: growing it step by step would copy it again
    // and again into fresh memory, which costs more per row the larger it is.
    std::size_t size = 64;
    auto addRecords = [&size](const std::vector<Record>& records) {
        for (const Record& r : records) size += 4 + r.data.size();
    };
    addRecords(globals_);
    for (const SharedString& s : sst_) size += 5 + 2 * s.text.size() + s.runs.size();
    // Only a reservation: an estimate that is too small merely lets out grow again.
    size += size / kMaxRecordData * 5 + 8 * (sst_.size() / 8 + 2);  // CONTINUE headers, EXTSST
    std::uint32_t references = 0;
    for (const Sheet& sheet : sheets_) {
        addRecords(sheet.head);
        addRecords(sheet.tail);
        size += 40 + sheet.rows.size() / 32 * 12;  // INDEX, DIMENSIONS, DBCELL
        for (const auto& [index, row] : sheet.rows) {
            size += 22;  // ROW, its DBCELL offset
            for (const auto& [column, cell] : row.cells) {
                // Counts LABELSST cells across all sheets for the SST's reference field.
                references += cell.record.type == rec::kLabelSst;
                size += 4 + cell.record.data.size();
                addRecords(cell.attached);
            }
        }
    }
    Bytes out;
    out.reserve(size);
    ByteWriter w(out);
    std::vector<std::size_t> boundSheetAt;
    for (const Record& r : globals_) {
        if (r.type == rec::kSst) {
            writeSharedStrings(out, sst_, references);
        } else if (r.type == rec::kBoundSheet && boundSheetAt.size() < sheets_.size()) {
            const Sheet& sheet = sheets_[boundSheetAt.size()];
            boundSheetAt.push_back(out.size());
            Bytes d;
            ByteWriter b(d);
            b.u32(0);
            b.u8(sheet.state);
            b.u8(sheet.kind);
            const std::size_t length = std::min<std::size_t>(sheet.name.size(), 255);
            b.u8(std::uint32_t(length));
            const bool wide = !fitsLatin1(sheet.name);
            b.u8(wide ? 1 : 0);
            for (std::size_t k = 0; k < length; ++k) {
                if (wide)
                    b.u16(sheet.name[k]);
                else
                    b.u8(sheet.name[k]);
            }
            w.record(rec::kBoundSheet, d);
        } else {
            w.record(r.type, r.data);
        }
    }
    for (std::size_t i = 0; i < sheets_.size(); ++i) {
        // Patches the offset field just after the BOUNDSHEET header with where this sheet's BOF
        // begins. This needs one BOUNDSHEET per sheet in globals_.
        put32(&out[boundSheetAt[i] + 4], std::uint32_t(out.size()));
        const Sheet& sheet = sheets_[i];
        if (sheet.hasCells) {
            writeCellTableSheet(out, sheet);
        } else {
            // Sheets without a cell table kept all their records in the head and are written back
            // as read.
            for (const Record& r : sheet.head) w.record(r.type, r.data);
        }
    }
    return out;
}

}  // namespace gloss::xls
