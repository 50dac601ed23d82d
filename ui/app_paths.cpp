/*
 * Decides where the program's files and configuration live and keeps one copy of that for the
 * whole process. forProgram takes the program directory and name from the executable's path, then
 * puts the configuration ini beside the program when that can be written, or else in a per-user
 * folder it creates. resource and other lookups go through resolvePath, which walks each part of a
 * relative path and matches the real entries on disk without regard to case. The shared copy is a
 * function-local static: setAppPaths replaces it, and appPaths fills in the running program's
 * folder on first use when start-up has not set it.
 */
#include "ui/app_paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace lumetra {

namespace {

// Created on the first call; appPaths and setAppPaths both work on this one object, so a reference
// from appPaths sees later setAppPaths values.
AppPaths& current() {
    static AppPaths paths;
    return paths;
}

}  // namespace

bool folderWritable(const QString& folder) {
    // Permission bits do not tell about read-only mounts; try it.
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".write-probe-XXXXXX")));
    // QTemporaryFile deletes the probe when it goes out of scope, so the check leaves no file
    // behind.
    return probe.open();
}

AppPaths AppPaths::forProgram(const QString& programFilePath, const QString& userConfigDir) {
    AppPaths p;
    QFileInfo info(programFilePath);
    // cleanPath drops any trailing slash, so one is added back: "/opt/lumetra/bin/lumetra" gives
    // "/opt/lumetra/bin/".
    p.programDir = QDir::cleanPath(info.absolutePath());
    if (!p.programDir.endsWith(u'/'))
        p.programDir += u'/';
    // completeBaseName strips only the last suffix, so "lumetra.app.exe" gives "lumetra.app"; when
    // it is empty, the full file name is used.
    p.programName = info.completeBaseName();
    if (p.programName.isEmpty())
        p.programName = info.fileName();
    QString beside = p.programDir + p.programName + QStringLiteral(".ini");
    QFileInfo besideInfo(beside);
    // An existing ini must itself be writable and its folder must accept new files; a missing ini
    // needs only the folder check.
    bool besideOk = besideInfo.exists() ? besideInfo.isWritable() && folderWritable(p.programDir)
                                        : folderWritable(p.programDir);
    if (besideOk) {
        p.configFile = beside;
        return p;
    }
    QString dir = userConfigDir;
    if (dir.isEmpty())
        dir = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
              QStringLiteral("/Lumetra");
    QDir().mkpath(dir);
    p.configFile = QDir::cleanPath(dir) + u'/' + p.programName + QStringLiteral(".ini");
    p.configPerUser = true;
    return p;
}

QString AppPaths::resource(const QString& relative) const {
    return resolvePath(programDir, relative);
}

QString resolvePath(const QString& base, const QString& relative) {
    QString path = QDir::cleanPath(base);
    QString rel = relative;
    rel.replace(u'\\', u'/');
    const QStringList parts = rel.split(u'/', Qt::SkipEmptyParts);
    bool found = true;
    for (const QString& part : parts) {
        if (part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..")) {
            // ".." moves to the parent folder ("/opt/app" becomes "/opt") and is applied even
            // after a part has been missing.
            path = QFileInfo(path).absolutePath();
            continue;
        }
        // Once a part is missing, found stays false, so later parts are joined as written without
        // listing folders that do not exist.
        if (found) {
            QString exact = path + u'/' + part;
            // The exact name is tried first, which avoids listing the folder and prefers it when
            // several entries differ only by case.
            if (QFileInfo::exists(exact)) {
                path = exact;
                continue;
            }
            const QStringList entries =
                QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
            QString match;
            for (const QString& e : entries)
                if (e.compare(part, Qt::CaseInsensitive) == 0) {
                    match = e;
                    break;
                }
            if (!match.isEmpty()) {
                path += u'/' + match;
                continue;
            }
            found = false;
        }
        path += u'/' + part;
    }
    return path;
}

const AppPaths& appPaths() {
    AppPaths& paths = current();
    // Before start-up has set them (tests, tools), the running program's folder.
    if (paths.programDir.isEmpty() && QCoreApplication::instance()) {
        paths.programDir = QDir::cleanPath(QCoreApplication::applicationDirPath()) + u'/';
        paths.programName = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    }
    return paths;
}

void setAppPaths(const AppPaths& paths) {
    current() = paths;
}

}  // namespace lumetra
