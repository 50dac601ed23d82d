#pragma once
// The [Database] section of the configuration file as the standards page
// opens it: a section that cannot be used as written carries the user's text
// of why (DatabaseSettings::refusal), so the page says so instead of quietly
// keeping the local library.
#include <QString>
#include <functional>

#include "database_settings.h"

namespace lumetra {

// Numbers of the texts (resources/strings/standards.tsv).
namespace text {
inline constexpr int kDatabaseUnknownDriver = 33240;  // "... Driver=<r> ..."
inline constexpr int kDatabaseDriverMissing = 33241;  // "<r0>" driver, "<r1>" its Debian package
inline constexpr int kDatabaseBadPort = 33242;        // "... Port=<r> ..."
inline constexpr int kDatabaseComment = 33243;        // "; ..." is part of the value
inline constexpr int kDatabaseNoFallback = 33244;     // "<r>": the configuration file
}  // namespace text

// Reads [Database] of configFile; driverInstalled(name) says whether Qt has
// the driver's plugin (QSqlDatabase::isDriverAvailable by default).
DatabaseSettings librarySettings(const QString& configFile,
                                 const std::function<bool(const QString& driver)>& driverInstalled = {});

}  // namespace lumetra
