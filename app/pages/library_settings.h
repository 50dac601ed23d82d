#pragma once
// The [Database] section of the configuration file as the standards page
// opens it: a section that cannot be used as written carries the user's text
// of why (DatabaseSettings::refusal), so the page says so instead of quietly
// keeping the local library.
#include <QString>
#include <functional>

#include "standards/database_settings.h"

namespace lumetra {

// Reads [Database] of configFile; driverInstalled(name) says whether Qt has
// the driver's plugin (QSqlDatabase::isDriverAvailable by default).
DatabaseSettings librarySettings(const QString& configFile,
                                 const std::function<bool(const QString& driver)>& driverInstalled = {});

}  // namespace lumetra
