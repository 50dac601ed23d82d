#pragma once
// The capability of an archive selection: every reading of the sessions the
// filter selects, judged against the standard of the most recent of them.
// Sessions of more than one standard name are refused.
#include <QString>

#include <vector>

#include "archive/archive_filter.h"
#include "archive/archived_session.h"
#include "measure/capability.h"

namespace lumetra {

class SessionArchive;

enum class ArchiveSelectionResult {
    Ready,
    NoSessions,        // the filter selects no session
    SeveralStandards,  // sessions of different standard names (error lists them)
    DatabaseFailed,    // error holds the database's text
};

ArchiveSelectionResult capabilitySelectionOf(SessionArchive& archive, const ArchiveFilter& filter,
                                             gloss::CapabilitySelection& selection, QString& error);

// The same for sessions already read (the rows chosen in the archive's list).
ArchiveSelectionResult capabilitySelectionOf(const std::vector<ArchivedSession>& sessions,
                                             gloss::CapabilitySelection& selection, QString& error);

}  // namespace lumetra
