#pragma once
// The cells of an archive export, shared by the CSV file and the workbook: one
// row per reading with its session's date, station, operator, meter and
// standard. Numbers are "%1.2f" with a '.' whatever the locale (file contents,
// not text on screen); the standard's name is decoded from its GBK bytes.
#include <QStringList>
#include <cstddef>
#include <functional>
#include <vector>

#include "archive/archived_session.h"

namespace lumetra {

// The heading row's column names.
QStringList archiveColumnNames();

// A row is the session's cells (the same on each of its rows) followed by the reading's.
QStringList archiveSessionCells(const ArchivedSession& session);
// Reading `index` (from 0) of a session.
QStringList archiveReadingCells(std::size_t index, const ArchivedReading& reading);

// Every reading of the sessions.
std::size_t archiveReadingCount(const std::vector<ArchivedSession>& sessions);

// Told how many readings of total are written; false stops the export.
using ArchiveExportProgress = std::function<bool(std::size_t done, std::size_t total)>;

enum class ArchiveExportResult { Written, Cancelled, TooLarge, Failed };

}  // namespace lumetra
