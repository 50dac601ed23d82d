/*
 * Turns archived sessions into CSV text and writes it over a file in one atomic replace. Each
 * reading gives one line: its session's cells followed by its own, each cell passed through the
 * export's CSV cell writer. The progress callback is asked every thousand readings and once at the
 * end. A false answer yields empty text, which writeArchiveCsv reads as a cancel.
 */
#include "archive/archive_csv.h"

#include <QStringList>

#include "export/instrument_export.h"
#include "measure/atomic_file.h"

namespace lumetra {

namespace {

constexpr std::size_t kProgressEvery = 1000;  // readings between two reports

// As the export wizard's CSV: quoted where needed, and a name that starts
// like a formula ("=1+2", "@SUM") kept as text.
QString field(const QString& text) {
    std::string cell;
    gloss::xls::appendCsvCell(cell, text.toStdString());
    return QString::fromStdString(cell);
}

QString fields(const QStringList& cells) {
    QStringList quoted;
    quoted.reserve(cells.size());
    for (const QString& cell : cells) quoted << field(cell);
    return quoted.join(u',');
}

}  // namespace

QByteArray archiveCsv(const std::vector<ArchivedSession>& sessions, const ArchiveExportProgress& progress) {
    const std::size_t total = archiveReadingCount(sessions);
    std::size_t done = 0;
    // The heading line is never empty, so empty text can only mean that the progress callback
    // stopped the export.
    QString text = archiveColumnNames().join(u',') + QStringLiteral("\r\n");
    for (const ArchivedSession& s : sessions) {
        // Built once per session; it ends in the comma that comes before the reading's cells.
        const QString head = fields(archiveSessionCells(s)) + u',';
        for (std::size_t i = 0; i < s.readings.size(); ++i) {
            // Reports come before the reading at 0, 1000, 2000, and so on; with 2500 readings they
            // are 0, 1000 and 2000, then 2500 of 2500 at the end.
            if (progress && done % kProgressEvery == 0 && !progress(done, total))
                return {};
            text += head + fields(archiveReadingCells(i, s.readings[i])) + QStringLiteral("\r\n");
            ++done;
        }
    }
    if (progress && !progress(total, total))
        return {};
    return text.toUtf8();
}

ArchiveExportResult writeArchiveCsv(const QString& path, const std::vector<ArchivedSession>& sessions,
                                    const ArchiveExportProgress& progress) {
    const QByteArray bytes = archiveCsv(sessions, progress);
    // An empty result means cancelled, and the file at path is not touched.
    if (bytes.isEmpty())
        return ArchiveExportResult::Cancelled;
    return gloss::replaceFileAtomically(
               path.toStdString(),
               std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size())))
               ? ArchiveExportResult::Written
               : ArchiveExportResult::Failed;
}

}  // namespace lumetra
