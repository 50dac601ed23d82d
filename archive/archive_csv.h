#pragma once
// Archived sessions as a CSV file: one line per reading with its session's
// date, station, operator, meter and standard; "." decimals, UTF-8.
#include <QString>
#include <vector>

#include "archive/archived_session.h"

namespace lumetra {

QByteArray archiveCsv(const std::vector<ArchivedSession>& sessions);
// Replaces path atomically.
bool writeArchiveCsv(const QString& path, const std::vector<ArchivedSession>& sessions);

}  // namespace lumetra
