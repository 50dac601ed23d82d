/*
 * Helpers shared by the stores that use the library's database: error text, running a prepared
 * statement with bound values, float conversion, connection names, and opening and closing.
 * openLibraryConnection checks the refusal, whether the driver is known and whether it is
 * installed before it adds any connection. After that it either configures the server or requires
 * the SQLite file to exist.
 */
#include "standards/library_connection.h"

#include <QAtomicInt>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

namespace lumetra {

QString databaseErrorText(const QSqlError& error) {
    const QString text = error.text().trimmed();
    return text.isEmpty() ? QStringLiteral("database error") : text;
}

QVariant singleValue(float v) {
    // Bound as a double. floatOf narrows it back to float, so a value makes the round trip at
    // single precision.
    return QVariant(double(v));
}

float floatOf(const QVariant& v) {
    return v.isNull() ? 0.0f : float(v.toDouble());
}

QString uniqueConnectionName(const char* prefix) {
    // Shared by every caller in the process. The first name is "<prefix>-0", the next
    // "<prefix>-1".
    static QAtomicInt counter;
    return QStringLiteral("%1-%2").arg(QLatin1StringView(prefix)).arg(counter.fetchAndAddRelaxed(1));
}

void closeLibraryConnection(QSqlDatabase& db, const QString& connectionName) {
    if (!db.isValid())
        return;
    db.close();
    // The handle is released before removeDatabase, because Qt expects no live handle on a
    // connection it removes.
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(connectionName);
}

bool executeBound(QSqlQuery& q, const QString& sql, const QVariantList& values) {
    if (!q.prepare(sql))
        return false;
    for (const QVariant& v : values) q.addBindValue(v);
    return q.exec();
}

QString openLibraryConnection(const DatabaseSettings& settings, const QString& libraryFile,
                              const QString& connectionName, QSqlDatabase& db) {
    if (!settings.refusal.isEmpty())
        return settings.refusal;
    if (!settings.isKnownDriver())
        return QStringLiteral("the database driver %1 is neither QSQLITE nor QPSQL").arg(settings.driver);
    if (!QSqlDatabase::isDriverAvailable(settings.driver))
        return QStringLiteral("the database driver %1 is not installed").arg(settings.driver);
    // From here on db is valid, so a failure below still leaves a connection that
    // closeLibraryConnection closes and removes.
    db = QSqlDatabase::addDatabase(settings.driver, connectionName);
    if (settings.isServer()) {
        db.setHostName(settings.host);
        // A port of 0 leaves the driver's default port in place.
        if (settings.port > 0)
            db.setPort(settings.port);
        db.setDatabaseName(settings.name);
        db.setUserName(settings.user);
        db.setPassword(settings.password);
    } else {
        const QFileInfo file(libraryFile);
        if (libraryFile.isEmpty() || !file.isFile())
            return QStringLiteral("the standards library %1 is missing").arg(libraryFile);
        db.setDatabaseName(file.absoluteFilePath());
        // Several programs may use one file: wait for a writer instead of failing.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    }
    if (!db.open())
        return databaseErrorText(db.lastError());
    return {};
}

}  // namespace lumetra
