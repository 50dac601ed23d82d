#pragma once
// An Excel 2007+ workbook (".xlsx") read for its cell values: the sheet list,
// shared strings, inline strings, numbers (as a spreadsheet shows them),
// booleans, formulas' cached values, and numbers in a date format as the text
// "YYYY-MM-DD hh:mm:ss". Cells are counted from 0 (A1 is row 0, column 0).
//
// Limits, as for ".xls" workbooks: the parts together may inflate to at most
// workbookMemoryBudget() of the file's size and the cells and strings kept may
// take no more than that in memory, whatever sizes or counts the archive and
// the XML claim; at most kMaxSheets sheets; rows and columns past a
// worksheet's 1,048,576 × 16,384 cells and texts longer than a cell holds are
// taken for a damaged workbook.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "export/biff_workbook.h"

namespace gloss::xls {

inline constexpr std::uint32_t kXlsxMaxRows = 1048576;
inline constexpr std::uint32_t kXlsxMaxColumns = 16384;

class XlsxWorkbook {
public:
    // Nullopt with the reason in error for anything but a readable workbook.
    static std::optional<XlsxWorkbook> parse(std::span<const std::uint8_t> file, std::string& error);

    int sheetCount() const { return int(sheets_.size()); }
    // The sheet of that name (ASCII letters compared without regard to case), or -1.
    int findSheet(std::string_view utf8Name) const;
    // Whether the sheet is a worksheet (not a chart sheet or a macro sheet).
    bool isWorksheet(int sheet) const;
    // Every cell the sheet lists, empty ones with a format too.
    CellArea usedArea(int sheet) const;
    std::optional<std::string> cellText(int sheet, std::uint32_t row, std::uint32_t column) const;

private:
    struct Sheet {
        std::string name;
        bool worksheet = false;
        CellArea area;
        std::unordered_map<std::uint64_t, std::string> cells;  // row * kXlsxMaxColumns + column
    };
    std::vector<Sheet> sheets_;

    friend class XlsxReading;
};

}  // namespace gloss::xls
