#pragma once
// Where the standards library lives: the [Database] section of the
// configuration file. Without it the library is the SQLite file Standbase.db
// beside the program; Driver=QPSQL points every station at one PostgreSQL
// server instead.
#include <QString>
#include <functional>

namespace lumetra {

struct DatabaseSettings {
    QString driver = QStringLiteral("QSQLITE");  // QSQLITE or QPSQL
    QString host;                                // server name, address or Unix socket folder (QPSQL)
    int port = 0;                                // 0: the driver's default port
    QString name;  // database name (QPSQL); SQLite: a file instead of Standbase.db
    QString user;
    // The library's password. Its default is the one the library has always
    // had; it is never written to a log or shown.
    QString password = QStringLiteral("508913");

    bool isServer() const { return driver.compare(QLatin1String("QPSQL"), Qt::CaseInsensitive) == 0; }

    // Reads the keys of [Database] through value(key, fallback).
    static DatabaseSettings read(
        const std::function<QString(const QString& key, const QString& fallback)>& value);
};

}  // namespace lumetra
