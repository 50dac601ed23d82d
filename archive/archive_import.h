#pragma once
// Imports test data files and workbooks into the archive, a file's sessions
// in one transaction: measurements already archived add nothing, and a file
// that cannot be read or written is counted and the others still go in.
#include <QString>
#include <QStringList>
#include <functional>

#include "archive/session_sources.h"

namespace lumetra {

class SessionArchive;

struct ArchiveImportCounts {
    int added = 0;    // sessions new to the archive, or a document's session brought up to date
    int skipped = 0;  // sessions whose measurements were archived already
    int failedFiles = 0;
};

// failed(file, reason) hears of each file that did not go in.
ArchiveImportCounts importFiles(SessionArchive& archive, const QStringList& files, const SessionFacts& facts,
                                const std::function<void(const QString&, const QString&)>& failed = {});

}  // namespace lumetra
