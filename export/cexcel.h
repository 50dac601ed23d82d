#pragma once
// CExcel: one workbook (".xls", Excel 97-2003, or ".xlsx", Excel 2007+) opened
// for reading and writing single cells of one data sheet. Cell (r, c) counts from the top-left cell of
// the sheet's used area as it was when opened (HDR=No: its first row is row 0).
//
// The workbook is held in memory while it is open. setCell() changes the copy
// in memory; save() writes the whole workbook beside the file and renames it
// over the file, so an operation that fails half-way leaves the file as it was.
// Reading past the last used row fails, as it does in a recordset; columns
// beyond the used area read as empty (a spreadsheet program that saves the
// file again may drop an empty trailing column). Writing past the used area
// extends the sheet, up to the format's 65,536 rows and 256 columns.
//
// The path's ending chooses the format. An ".xlsx" path is written from a
// template (openFrom, an ".xls" template whose cells and formats it takes
// over) or opened from its file for reading only.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "export/biff_workbook.h"
#include "export/xlsx_workbook.h"

namespace gloss::xls {

class CExcel {
public:
    // Shows an error text in a message box (the caller's choice of window).
    using Tell = std::function<void(const std::string& text)>;

    CExcel(std::string path, std::string sheetName, Tell tell = {});
    ~CExcel();
    CExcel(const CExcel&) = delete;
    CExcel& operator=(const CExcel&) = delete;

    // 1 opened; 0 when the path does not end in ".xls" or ".xlsx" (any case;
    // nothing shown) or the workbook cannot be read (its reason shown); -1
    // when the data sheet or "Sheet2" is missing (shown; every cell access
    // then fails).
    int open();
    // The same, with the contents of an ".xls" workbook given (a template to
    // fill); save() writes them to the path in the path's format.
    int openFrom(std::span<const std::uint8_t> fileBytes);

    // 1 read (an empty cell leaves text as it was); 0 on an error (nothing shown).
    int getCell(int r, int c, std::string& text) const;
    // 1 written; 0 on an error, after showing its reason.
    int setCell(int r, int c, const std::string& text);

    // Writes the workbook to the path (beside it, then renamed over it).
    // 1 done; 0 after showing the reason.
    int save();
    void close();

    // The reason of the last failure, also when nothing was shown.
    const std::string& lastError() const { return error_; }

private:
    int load(std::vector<std::uint8_t> fileBytes);
    int loadXlsx(const std::vector<std::uint8_t>& fileBytes);
    int useSheet(int data, const CellArea& area);
    void fail(const std::string& text, bool show);

    std::string path_;
    std::string sheetName_;
    Tell tell_;
    std::string error_;
    std::vector<std::uint8_t> file_;  // the compound file the workbook came from
    std::optional<Workbook> book_;
    std::optional<XlsxWorkbook> xlsx_;  // an ".xlsx" file opened for reading
    int sheet_ = -1;
    std::uint32_t originRow_ = 0, originColumn_ = 0;
    std::optional<std::uint32_t> lastRow_;  // last row (absolute) that can be read
};

// Whether a path ends in ".xls" or ".xlsx", compared without regard to case.
bool hasWorkbookEnding(const std::string& path);
// Whether a path ends in ".xlsx", compared without regard to case.
bool hasXlsxEnding(const std::string& path);

}  // namespace gloss::xls
