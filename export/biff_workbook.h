#pragma once
// A BIFF8 workbook (the "Workbook" stream of an .xls file) held as records:
// the globals substream, the shared string table and, per worksheet, the
// records before and after its cell table with the cells themselves one record
// each. Reading splits MULRK and MULBLANK into single cells and reads every
// cell kind a spreadsheet program writes (LABELSST with rich text or phonetic
// runs, strings split by CONTINUE, NUMBER, RK, FORMULA with its cached value,
// LABEL, BOOLERR). Writing rebuilds the stream: SST split by CONTINUE with a
// fresh EXTSST, BOUNDSHEET offsets, INDEX/DBCELL, DIMENSIONS and ROW records
// made consistent with the cells.
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "export/biff_bytes.h"

namespace gloss::xls {

namespace rec {
inline constexpr std::uint16_t kBof = 0x0809;
inline constexpr std::uint16_t kEof = 0x000A;
inline constexpr std::uint16_t kBoundSheet = 0x0085;
inline constexpr std::uint16_t kSst = 0x00FC;
inline constexpr std::uint16_t kExtSst = 0x00FF;
inline constexpr std::uint16_t kContinue = 0x003C;
inline constexpr std::uint16_t kIndex = 0x020B;
inline constexpr std::uint16_t kDbCell = 0x00D7;
inline constexpr std::uint16_t kDimensions = 0x0200;
inline constexpr std::uint16_t kRow = 0x0208;
inline constexpr std::uint16_t kDefColWidth = 0x0055;
inline constexpr std::uint16_t kColInfo = 0x007D;
inline constexpr std::uint16_t kBlank = 0x0201;
inline constexpr std::uint16_t kMulBlank = 0x00BE;
inline constexpr std::uint16_t kNumber = 0x0203;
inline constexpr std::uint16_t kRk = 0x027E;
inline constexpr std::uint16_t kMulRk = 0x00BD;
inline constexpr std::uint16_t kLabelSst = 0x00FD;
inline constexpr std::uint16_t kLabel = 0x0204;
inline constexpr std::uint16_t kRString = 0x00D6;
inline constexpr std::uint16_t kBoolErr = 0x0205;
inline constexpr std::uint16_t kFormula = 0x0006;
inline constexpr std::uint16_t kString = 0x0207;
inline constexpr std::uint16_t kShrFmla = 0x04BC;
inline constexpr std::uint16_t kArray = 0x0221;
inline constexpr std::uint16_t kTable = 0x0236;
}  // namespace rec

inline constexpr std::size_t kMaxRecordData = 8224;
inline constexpr std::uint32_t kMaxRows = 65536;
inline constexpr std::uint32_t kMaxColumns = 256;
inline constexpr std::uint16_t kDefaultCellXf = 15;
// More sheets than any workbook of the suite, or one a person keeps, has; a
// sheet list longer than this is taken for a damaged one.
inline constexpr std::size_t kMaxSheets = 1024;

// What one workbook may take in memory while it is read, from the size of its
// stream: a cell table as dense as the format allows (a blank cell costs 2
// bytes in the file and about 130 in memory) fits, whatever counts or row
// numbers the records claim. A workbook that needs more is refused as damaged.
std::size_t workbookMemoryBudget(std::size_t streamBytes);

struct Record {
    std::uint16_t type = 0;
    Bytes data;
};

// One cell: its record (row, column and ixfe in its first 6 bytes) and, for a
// formula, the records that travel with it (STRING, SHRFMLA, ARRAY, TABLE).
struct Cell {
    Record record;
    std::vector<Record> attached;
};

struct Row {
    std::optional<Bytes> rowRecord;  // the ROW record's data, when the sheet has one
    std::map<std::uint16_t, Cell> cells;
};

struct SharedString {
    std::u16string text;
    Bytes runs;  // formatting runs, 4 bytes each (phonetic data is not kept)
};

struct CellArea {
    std::uint32_t firstRow = 0, lastRow = 0;  // inclusive
    std::uint32_t firstColumn = 0, lastColumn = 0;
    bool empty = true;
};

struct Sheet {
    std::u16string name;
    std::uint8_t state = 0;    // visible, hidden, very hidden
    std::uint8_t kind = 0;     // 0 worksheet, 1 macro sheet, 2 chart, 6 VB module
    bool hasCells = false;     // a worksheet whose cell table is held below; others are kept as records
    std::vector<Record> head;  // from BOF to the cell table; INDEX is left out and rebuilt
    std::map<std::uint32_t, Row> rows;
    std::vector<Record> tail;  // after the cell table up to and including EOF

    CellArea usedArea() const;
};

// The rows of one sheet in a list sorted by number, searched by halves: one
// entry per row present, so a sheet whose only row is 65,535 costs one entry.
class RowIndex {
public:
    void build(const std::map<std::uint32_t, Row>& rows);
    const Row* find(std::uint32_t row) const;
    void put(std::uint32_t row, const Row* r);

private:
    std::vector<std::pair<std::uint32_t, const Row*>> rows_;
};

class Workbook {
public:
    Workbook() = default;
    Workbook(const Workbook& other);
    Workbook& operator=(const Workbook& other);
    Workbook(Workbook&&) noexcept = default;
    Workbook& operator=(Workbook&&) noexcept = default;

    // Parses a Workbook stream; nullopt with the reason in error otherwise.
    // Refuses a stream whose sheets lie inside the globals or inside each
    // other, more than kMaxSheets sheets, and one that would take more memory
    // than budget (by default workbookMemoryBudget of the stream's size).
    static std::optional<Workbook> parse(std::span<const std::uint8_t> stream, std::string& error);
    static std::optional<Workbook> parse(std::span<const std::uint8_t> stream, std::string& error,
                                         std::size_t budget);

    // A workbook made from parts: globals from BOF to EOF holding one BOUNDSHEET
    // record (any data) per sheet and one empty SST record where the shared
    // strings go.
    static Workbook assemble(std::vector<Record> globals, std::vector<Sheet> sheets);

    // The whole stream, rebuilt.
    Bytes serialize() const;

    int sheetCount() const { return int(sheets_.size()); }
    const Sheet& sheet(int i) const { return sheets_[std::size_t(i)]; }
    // The sheet of that name (ASCII letters compared without regard to case), or -1.
    int findSheet(std::string_view utf8Name) const;

    // The cell's value as text: a string, a number as a spreadsheet shows it,
    // a formula's cached value; nullopt for an empty or absent cell.
    std::optional<std::string> cellText(int sheet, std::uint32_t row, std::uint32_t column) const;

    // Writes text into the cell as a shared string, keeping the formatting of
    // the cell, else of its row, else of its column. False when the cell lies
    // outside the sheet's limits or the sheet has no cell table.
    bool setCellText(int sheet, std::uint32_t row, std::uint32_t column, std::string_view utf8);

    const std::vector<SharedString>& sharedStrings() const { return sst_; }
    // The globals substream's records (fonts, formats, cell formats, ...).
    const std::vector<Record>& globals() const { return globals_; }

private:
    std::uint16_t formatFor(int sheet, std::uint32_t row, std::uint32_t column) const;
    std::uint32_t internString(const std::u16string& text);
    void indexRows();
    const Row* findRow(int sheet, std::uint32_t row) const;

    std::vector<Record>
        globals_;  // BOUNDSHEET records stand for the sheets; one empty SST stands for SST+EXTSST
    std::vector<SharedString> sst_;
    std::unordered_map<std::u16string, std::uint32_t> sstIndex_;  // filled on the first write
    std::vector<Sheet> sheets_;
    // Per sheet, its rows by number (a map's nodes stay where they are, also
    // when the map is moved): a row is found without walking a tree of ten
    // thousand nodes scattered over memory. Kept up to date by setCellText.
    std::vector<RowIndex> rowIndex_;
};

}  // namespace gloss::xls
