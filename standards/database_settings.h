#pragma once
// Where the standards library lives: the [Database] section of the
// configuration file. Without it the library is the SQLite file Standbase.db
// beside the program; Driver=QPSQL points every station at one PostgreSQL
// server instead. A section that cannot be used as written is never read as
// "use the local file": the library then stays closed and the user is told.
#include <QString>
#include <functional>

namespace lumetra {

// What makes a [Database] section unusable before any connection is tried.
enum class DatabaseSetupProblem {
    None,
    CommentAfterValue,   // a value holds " ;": the file keeps such text as part of the value
    UnknownDriver,       // Driver= names neither QSQLITE nor QPSQL (a comment after it, a typo)
    DriverNotInstalled,  // Qt's plugin for the driver is missing on this station
    BadPort,             // Port= is not a number from 1 to 65535
};

struct DatabaseSettings {
    QString driver = QStringLiteral("QSQLITE");  // QSQLITE, QPSQL, or an unknown name as written
    QString host;                                // server name, address or Unix socket folder (QPSQL)
    int port = 0;                                // 0: the driver's default port
    QString portText;  // Port= as written, for the user's message when it is not a port
    QString name;      // database name (QPSQL); SQLite: a file instead of Standbase.db
    QString user;
    // The library's password. Its default is the one the library has always
    // had; it is never written to a log or shown.
    QString password = QStringLiteral("508913");
    // Why the library must not be opened with these settings, in the user's
    // words (set by the program from setupProblem()); the store's open then
    // fails with this text instead of trying.
    QString refusal;

    bool isServer() const { return driver == QLatin1String("QPSQL"); }
    bool isKnownDriver() const { return driver == QLatin1String("QSQLITE") || isServer(); }
    // "Key=value" of the first value holding " ;" (the settings file keeps such
    // text as part of the value), or empty. The password is never looked at.
    QString commentedValue() const;

    // Checks the section; driverInstalled(name) says whether Qt has the plugin.
    DatabaseSetupProblem setupProblem(
        const std::function<bool(const QString& driver)>& driverInstalled) const;
    // The Debian package holding Qt's plugin for a known driver.
    QString driverPackage() const;

    // Reads the keys of [Database] through value(key, fallback).
    static DatabaseSettings read(
        const std::function<QString(const QString& key, const QString& fallback)>& value);
};

}  // namespace lumetra
