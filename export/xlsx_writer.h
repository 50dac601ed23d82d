#pragma once
// Writes a workbook held as BIFF8 records (a template filled by CExcel) as an
// Excel 2007+ workbook (".xlsx", through libxlsxwriter): every worksheet with
// its cells' texts and each cell's format as the template gives it (font,
// bold, size, alignment, borders, fill, number format), column widths, row
// heights, merged cells and the page setup. Chart and macro sheets are left out.
#include <string>

#include "export/biff_workbook.h"

namespace gloss::xls {

// Writes the workbook beside path and renames it over path; false with the reason in error.
bool writeXlsxWorkbook(const Workbook& book, const std::string& path, std::string& error);

}  // namespace gloss::xls
