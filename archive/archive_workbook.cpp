/*
 * Fills an Excel workbook template with archived sessions and saves it at path. The template's
 * bytes are read and opened; the models and the reading count go into two fixed cells and the
 * column names into the heading row. Each reading then goes into the row after the previous one,
 * with its session's cells first and its own after them. Too many readings are refused before the
 * template is read, and the progress callback can cancel every thousand readings and at the end.
 */
#include "archive/archive_workbook.h"

#include <QStringList>

#include "export/biff_workbook.h"
#include "export/cexcel.h"
#include "measure/atomic_file.h"

namespace lumetra {

namespace {

constexpr std::size_t kProgressEvery = 1000;  // readings between two reports
// A template larger than 64 MiB is not read.
constexpr std::size_t kMaxTemplateBytes = std::size_t(64) << 20;
// The heading row plus one row per reading fills the sheet exactly to its last row at the largest
// number of readings allowed.
static_assert(kArchiveWorkbookHeadingRow + 1 + kArchiveWorkbookMaxReadings == gloss::xls::kMaxRows);

// The meters of the sessions, each once, in order of appearance.
QString modelsOf(const std::vector<ArchivedSession>& sessions) {
    QStringList models;
    for (const ArchivedSession& s : sessions)
        if (!s.model.isEmpty() && !models.contains(s.model))
            models << s.model;
    return models.join(QStringLiteral(", "));
}

// Stops at the first cell that setCell does not accept with 1.
bool setRow(gloss::xls::CExcel& book, int row, const QStringList& cells, int firstColumn = 0) {
    for (int c = 0; c < int(cells.size()); ++c)
        if (book.setCell(row, firstColumn + c, cells[c].toStdString()) != 1)
            return false;
    return true;
}

}  // namespace

ArchiveExportResult writeArchiveWorkbook(const QString& path, const QString& templatePath,
                                         const std::vector<ArchivedSession>& sessions,
                                         const ArchiveExportProgress& progress, QString& error) {
    const std::size_t total = archiveReadingCount(sessions);
    if (total > kArchiveWorkbookMaxReadings)
        return ArchiveExportResult::TooLarge;
    const gloss::ReadFileResult shell = gloss::readWholeFile(templatePath.toStdString(), kMaxTemplateBytes);
    if (shell.error) {
        error = templatePath;
        return ArchiveExportResult::Failed;
    }
    gloss::xls::CExcel book(path.toStdString(), "Sheet1");
    auto failed = [&] {
        error = QString::fromStdString(book.lastError());
        return ArchiveExportResult::Failed;
    };
    if (book.openFrom(shell.bytes) != 1)
        return failed();
    // Models go to row 2 and the reading total to row 3, both at column 2 as setCell counts them.
    if (!setRow(book, 2, {modelsOf(sessions)}, 2) || !setRow(book, 3, {QString::number(total)}, 2) ||
        !setRow(book, kArchiveWorkbookHeadingRow, archiveColumnNames()))
        return failed();
    std::size_t done = 0;
    for (const ArchivedSession& s : sessions) {
        const QStringList head = archiveSessionCells(s);
        for (std::size_t i = 0; i < s.readings.size(); ++i) {
            if (progress && done % kProgressEvery == 0 && !progress(done, total))
                return ArchiveExportResult::Cancelled;
            // Rows continue across sessions: the third reading overall goes to the heading row
            // plus 3.
            const int row = kArchiveWorkbookHeadingRow + 1 + int(done);
            // Reading cells start after the session's, at column 12 with twelve session cells.
            if (!setRow(book, row, head) ||
                !setRow(book, row, archiveReadingCells(i, s.readings[i]), int(head.size())))
                return failed();
            ++done;
        }
    }
    if (progress && !progress(total, total))
        return ArchiveExportResult::Cancelled;
    // save is reached only when every row was written and the last report did not cancel.
    return book.save() == 1 ? ArchiveExportResult::Written : failed();
}

}  // namespace lumetra
