#include "database_settings.h"

namespace lumetra {

DatabaseSettings DatabaseSettings::read(
    const std::function<QString(const QString& key, const QString& fallback)>& value) {
    DatabaseSettings s;
    s.driver = value(QStringLiteral("Driver"), s.driver).trimmed().toUpper();
    if (s.driver != QLatin1String("QPSQL"))
        s.driver = QStringLiteral("QSQLITE");
    s.host = value(QStringLiteral("Host"), {}).trimmed();
    bool ok = false;
    const int port = value(QStringLiteral("Port"), {}).trimmed().toInt(&ok);
    s.port = ok && port > 0 && port < 65536 ? port : 0;
    s.name = value(QStringLiteral("Name"), {}).trimmed();
    s.user = value(QStringLiteral("User"), {}).trimmed();
    s.password = value(QStringLiteral("Password"), s.password);
    return s;
}

}  // namespace lumetra
