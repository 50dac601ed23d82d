#include "app/pages/archive_database.h"

#include <QDir>
#include <QStandardPaths>

#include "app/pages/library_settings.h"
#include "standards/standards_store.h"

namespace lumetra {

namespace {

// The same folder for the window and the command line (whose application names differ).
QString userDataDir() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Lumetra");
}

}  // namespace

ArchiveDatabase archiveDatabaseOf(const AppPaths& paths) {
    ArchiveDatabase d;
    d.settings = librarySettings(paths.configFile);
    if (!d.settings.isServer())
        d.libraryFile = libraryFileFor(paths.programDir, paths.configPerUser, userDataDir());
    return d;
}

QString archivePendingMarker() {
    const QString folder = userDataDir();
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return {};
    return QDir(folder).filePath(QStringLiteral("archive.pending"));
}

}  // namespace lumetra
