/*
 * Reads the [Database] keys through a lookup the caller supplies and checks the result before any
 * connection is tried. read() trims the values, turns a known driver name into upper case, and
 * keeps the port only when it lies from 1 to 65535. setupProblem() reports the first problem it
 * finds, in a fixed order, and calls driverInstalled only when the section passes every earlier
 * check.
 */
#include "standards/database_settings.h"

#include <utility>

namespace lumetra {

namespace {

// A ';' counts as a comment only after a space or tab, so "a;b" is kept as a value.
bool holdsComment(const QString& value) {
    return value.contains(QLatin1String(" ;")) || value.contains(QLatin1String("\t;"));
}

}  // namespace

QString DatabaseSettings::commentedValue() const {
    // Which key is reported when several hold a comment follows this order. The password is not in
    // the list.
    const std::pair<const char*, const QString*> values[] = {
        {"Driver", &driver}, {"Host", &host}, {"Port", &portText}, {"Name", &name}, {"User", &user}};
    for (const auto& [key, value] : values)
        if (holdsComment(*value))
            return QLatin1String(key) + u'=' + *value;
    return {};
}

DatabaseSetupProblem DatabaseSettings::setupProblem(
    const std::function<bool(const QString& driver)>& driverInstalled) const {
    // Checked before the driver, because "QPSQL ;x" also fails as an unknown driver and would hide
    // the real cause.
    if (!commentedValue().isEmpty())
        return DatabaseSetupProblem::CommentAfterValue;
    if (!isKnownDriver())
        return DatabaseSetupProblem::UnknownDriver;
    // An empty Port= is allowed and uses the default port, but "70000" or "abc" was stored by
    // read() as 0 and so is reported.
    if (isServer() && !portText.isEmpty() && port == 0)
        return DatabaseSetupProblem::BadPort;
    if (!driverInstalled(driver))
        return DatabaseSetupProblem::DriverNotInstalled;
    return DatabaseSetupProblem::None;
}

QString DatabaseSettings::driverPackage() const {
    return isServer() ? QStringLiteral("libqt6sql6-psql") : QStringLiteral("libqt6sql6-sqlite");
}

DatabaseSettings DatabaseSettings::read(
    const std::function<QString(const QString& key, const QString& fallback)>& value) {
    DatabaseSettings s;
    // An empty Driver= is the same as none; anything else is kept as written
    // so that an unknown name is reported, not taken for the local file.
    const QString driver = value(QStringLiteral("Driver"), {}).trimmed();
    if (!driver.isEmpty()) {
        const QString upper = driver.toUpper();
        const bool known = upper == QLatin1String("QSQLITE") || upper == QLatin1String("QPSQL");
        // "qpsql" becomes "QPSQL"; "mysql" is kept as written, so setupProblem reports it as
        // unknown.
        s.driver = known ? upper : driver;
    }
    s.host = value(QStringLiteral("Host"), {}).trimmed();
    s.portText = value(QStringLiteral("Port"), {}).trimmed();
    bool ok = false;
    const int port = s.portText.toInt(&ok);
    s.port = ok && port > 0 && port < 65536 ? port : 0;
    s.name = value(QStringLiteral("Name"), {}).trimmed();
    s.user = value(QStringLiteral("User"), {}).trimmed();
    // Not trimmed. A missing key falls back to the struct's default.
    s.password = value(QStringLiteral("Password"), s.password);
    return s;
}

}  // namespace lumetra
