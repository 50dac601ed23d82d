#pragma once
// lumetra --archive-import FILE...: adds the sessions of test data files
// (every standard of one) and workbooks to the archive. Measurements already
// archived add nothing. Prints how many sessions were added and skipped.
// Exit status 0; 1 when a file could not be read or archived (the others
// still are) or the archive cannot be opened; 2 without files.
#include <QStringList>
#include <QTextStream>

#include "archive/archive_capability.h"
#include "archive/archive_filter.h"
#include "ui/app_paths.h"

namespace lumetra {

int runArchiveImport(const QStringList& files, const AppPaths& paths, QTextStream& out, QTextStream& err);

// The archive source of --capability: the options --from YYYY-MM-DD,
// --to YYYY-MM-DD, --standard-name NAME and --station NAME as a filter. False
// with the reason for a date that is not one, an option without its value,
// or one it does not know (the caller prints the usage and exits 2).
bool archiveFilterOf(const QStringList& options, ArchiveFilter& filter, QString& error);

// The selection of that filter from the archive of this program's
// configuration: Ready, or why not (error: the database's text, or the
// standard names when there are several).
ArchiveSelectionResult archiveSelectionFor(const AppPaths& paths, const ArchiveFilter& filter,
                                           gloss::CapabilitySelection& selection, QString& error);

}  // namespace lumetra
