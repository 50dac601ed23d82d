#pragma once
// A throw-away PostgreSQL server for tests: initdb into a private temporary
// folder, listening only on a Unix socket there. As root it runs as the
// "postgres" user (the server refuses root). A watcher process stops it and
// removes the folder when the test program ends in any way, a crash included.
#include <QString>

#include "standards/database_settings.h"

namespace lumetra::testing {

class PostgresServer {
public:
    PostgresServer() = default;
    ~PostgresServer() { stop(); }
    PostgresServer(const PostgresServer&) = delete;
    PostgresServer& operator=(const PostgresServer&) = delete;

    // False with the reason when no server can be started here.
    bool start(QString* why);
    void stop();
    bool running() const { return running_; }

    bool createDatabase(const QString& name, QString* why);
    // A statement run from the server's own database, for what a database
    // cannot do to itself (ALTER DATABASE ... ALLOW_CONNECTIONS).
    bool admin(const QString& sql, QString* why);
    DatabaseSettings settings(const QString& database) const;
    // The server's main process (its postmaster.pid), -1 when not running.
    long long serverPid() const;

private:
    bool run(const QString& program, const QStringList& arguments, QString* output);

    QString folder_;
    QString binDir_;
    bool asPostgresUser_ = false;
    bool running_ = false;
    int watcherPipe_ = -1;
    long long watcherPid_ = -1;
};

// The one server of a test program, started on first use (null when none).
PostgresServer* sharedPostgresServer(QString* why);
void stopSharedPostgresServer();

}  // namespace lumetra::testing
