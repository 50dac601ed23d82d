#pragma once
// Archived sessions as a workbook, ".xls" or ".xlsx" as the path's ending says:
// the suite's workbook template of the user's language (its title, "Model"
// and "Records" above), then from its heading row on one row per reading with
// the CSV export's columns (archive_rows.h). Every cell is text, as in the
// suite's other workbooks.
//
// A worksheet holds 65,536 rows, so a selection of more readings than
// kArchiveWorkbookMaxReadings is refused (TooLarge) before anything is
// written; CSV has no such limit. The file is written beside the path and
// renamed over it, so unless the result is Written it stays as it was.
#include <QString>
#include <cstddef>
#include <vector>

#include "archive/archive_rows.h"
#include "archive/archived_session.h"

namespace lumetra {

// Row of the heading in the template's data sheet; the readings follow it.
inline constexpr int kArchiveWorkbookHeadingRow = 4;
inline constexpr std::size_t kArchiveWorkbookMaxReadings = 65536 - kArchiveWorkbookHeadingRow - 1;

// error receives the reason of a Failed write.
ArchiveExportResult writeArchiveWorkbook(const QString& path, const QString& templatePath,
                                         const std::vector<ArchivedSession>& sessions,
                                         const ArchiveExportProgress& progress, QString& error);

}  // namespace lumetra
