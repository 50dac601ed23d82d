#pragma once
// Where Lumetra's files are: the program directory, the program's name, the
// configuration file named after the program, and the fixed folders beside
// the program ("res", "Language", "Template", "Data") found without regard to
// case or to '\' versus '/'.
#include <QString>

namespace lumetra {

struct AppPaths {
    QString programDir;          // always ends with '/'
    QString programName;         // file name without directory and extension
    QString configFile;          // where the configuration is read from and written to
    bool configPerUser = false;  // program directory not writable: per-user location

    // From the running program's path. userConfigDir is where the
    // configuration goes when the program directory is not writable (empty:
    // the platform's per-user configuration folder, "Lumetra" in it).
    static AppPaths forProgram(const QString& programFilePath, const QString& userConfigDir = {});

    // A file or folder beside the program, e.g. "res\\usb.ico" or "Res/TopLogo.bmp".
    QString resource(const QString& relative) const;
};

// Resolves relative (separators '\' or '/') below base, matching every part
// without regard to case. When a part does not exist the remaining path is
// joined as written, so callers get a usable path for a file yet to be made.
QString resolvePath(const QString& base, const QString& relative);

// Whether a file can be made in the folder (tried, not read from permission bits).
bool folderWritable(const QString& folder);

// The values of the running process, set once at start-up; until then the
// running program's folder. Pages use appPaths().resource("Data\\Standbase.db")
// and the like.
const AppPaths& appPaths();
void setAppPaths(const AppPaths& paths);

}  // namespace lumetra
