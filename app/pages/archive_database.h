#pragma once
// Where the session archive lives: the database of the standards library
// ([Database] of the configuration, or the station's Standbase.db), and the
// list of saved files whose sessions wait for it.
#include <QString>

#include "standards/database_settings.h"
#include "ui/app_paths.h"

namespace lumetra {

struct ArchiveDatabase {
    DatabaseSettings settings;
    QString libraryFile;  // SQLite
};

ArchiveDatabase archiveDatabaseOf(const AppPaths& paths);
// In the user's own data folder; empty when it cannot be made.
QString archivePendingMarker();

}  // namespace lumetra
