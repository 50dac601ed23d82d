#pragma once
// Archived sessions as a CSV file: one line per reading (archive_rows.h),
// "." decimals, UTF-8, CRLF line ends.
#include <QString>
#include <vector>

#include "archive/archive_rows.h"
#include "archive/archived_session.h"

namespace lumetra {

// The file's text; empty when progress stopped it.
QByteArray archiveCsv(const std::vector<ArchivedSession>& sessions,
                      const ArchiveExportProgress& progress = {});
// Replaces path atomically; the file stays as it was unless Written.
ArchiveExportResult writeArchiveCsv(const QString& path, const std::vector<ArchivedSession>& sessions,
                                    const ArchiveExportProgress& progress = {});

}  // namespace lumetra
