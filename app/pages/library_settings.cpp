/*
 * Reads the [Database] section of the configuration file into DatabaseSettings, using each key's
 * default when the key is absent, then checks it. When a setup problem is found, refusal gets the
 * user's text of why, followed by a line naming the configuration file.
 */
#include "app/pages/library_settings.h"

#include <QSqlDatabase>

#include "ui/ini_file.h"
#include "ui/text_ids.h"
#include "ui/ui_text.h"

namespace lumetra {

namespace {

const QString kSection = QStringLiteral("Database");

// Fills each problem's text: <r> with the driver name or the port text, <r0> and <r1> with the
// driver and its package; None gives an empty string.
QString reasonOf(DatabaseSetupProblem problem, const DatabaseSettings& s, const QString& commented) {
    switch (problem) {
        case DatabaseSetupProblem::CommentAfterValue:
            return uiText(text::kDatabaseComment) + QStringLiteral(" (%1)").arg(commented);
        case DatabaseSetupProblem::UnknownDriver:
            return uiText(text::kDatabaseUnknownDriver).replace(QStringLiteral("<r>"), s.driver);
        case DatabaseSetupProblem::BadPort:
            return uiText(text::kDatabaseBadPort).replace(QStringLiteral("<r>"), s.portText);
        case DatabaseSetupProblem::DriverNotInstalled:
            return uiText(text::kDatabaseDriverMissing)
                .replace(QStringLiteral("<r0>"), s.driver)
                .replace(QStringLiteral("<r1>"), s.driverPackage());
        case DatabaseSetupProblem::None:
            break;
    }
    return {};
}

}  // namespace

DatabaseSettings librarySettings(const QString& configFile,
                                 const std::function<bool(const QString& driver)>& driverInstalled) {
    const IniFile ini = IniFile::load(configFile);
    DatabaseSettings settings = DatabaseSettings::read([&](const QString& key, const QString& fallback) {
        return ini.contains(kSection, key) ? ini.value(kSection, key) : fallback;
    });
    const DatabaseSetupProblem problem =
        settings.setupProblem(driverInstalled ? driverInstalled : [](const QString& d) {
            return QSqlDatabase::isDriverAvailable(d);
        });
    // Without a problem, refusal keeps whatever DatabaseSettings::read left in it.
    if (problem != DatabaseSetupProblem::None)
        settings.refusal = reasonOf(problem, settings, settings.commentedValue()) + u'\n' +
                           uiText(text::kDatabaseNoFallback).replace(QStringLiteral("<r>"), configFile);
    return settings;
}

}  // namespace lumetra
