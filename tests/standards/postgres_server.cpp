/*
 * Starts a private PostgreSQL server for a test program and drives its command-line tools. start
 * picks an installed server folder, makes a temporary folder and forks a watcher shell that blocks
 * on a pipe. It then runs initdb and pg_ctl start, with the socket in that folder and no TCP
 * listening. createDatabase, admin and settings all reach the server through that folder as socket
 * host, with the fixed user. stop shuts the server down and closes the pipe so the watcher removes
 * the folder; sharedPostgresServer keeps one instance per program and tries to start it at most
 * once.
 */
#include "tests/standards/postgres_server.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>

namespace lumetra::testing {

namespace {

// Superuser created by initdb -U and used by createdb, psql and the returned settings; with trust
// authentication it needs no password.
constexpr const char* kUser = "lumetra";

// Debian's versioned server folders, or those under SUITE_POSTGRES_ROOT.
QString findBinDir() {
    const QString root = qEnvironmentVariable("SUITE_POSTGRES_ROOT", QStringLiteral("/usr/lib/postgresql"));
    QDir base(root);
    // Sorted by name in reverse, so with folders "15" and "16", "16" is tried first.
    QStringList versions = base.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::Reversed);
    for (const QString& v : versions) {
        const QString bin = base.filePath(v + QStringLiteral("/bin"));
        // A version folder counts only if its bin holds an executable initdb; the first such
        // folder wins.
        if (QFileInfo(bin + QStringLiteral("/initdb")).isExecutable())
            return bin;
    }
    // Empty means no server here; start turns this into its reason.
    return {};
}

}  // namespace

// Runs one tool and reports success. Output and errors are merged so a failure text holds both; as
// root the tool runs as postgres through runuser.
bool PostgresServer::run(const QString& program, const QStringList& arguments, QString* output) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    if (asPostgresUser_)
        p.start(QStringLiteral("runuser"),
                QStringList{QStringLiteral("-u"), QStringLiteral("postgres"), QStringLiteral("--"), program} +
                    arguments);
    else
        p.start(program, arguments);
    // Waits up to 120000 ms; a tool still running then counts as a failure.
    const bool finished = p.waitForFinished(120000);
    if (output)
        *output = QString::fromLocal8Bit(p.readAll());
    // Success needs all three: finished in time, no crash, exit code 0.
    return finished && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

bool PostgresServer::start(QString* why) {
    binDir_ = findBinDir();
    if (binDir_.isEmpty()) {
        *why = QStringLiteral("no PostgreSQL server installed (package postgresql)");
        return false;
    }
    // Effective uid 0 is root, which the server refuses, so every tool then goes through runuser
    // and the folder must belong to postgres.
    asPostgresUser_ = ::geteuid() == 0;
    const passwd* postgres = asPostgresUser_ ? ::getpwnam("postgres") : nullptr;
    if (asPostgresUser_ && postgres == nullptr) {
        *why = QStringLiteral("running as root without a postgres user");
        return false;
    }
    // mkdtemp replaces the six X's in place and creates the folder readable only by its owner, so
    // pattern afterwards holds the real path.
    char pattern[] = "/tmp/lumetra-pg-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) {
        *why = QStringLiteral("no temporary folder");
        return false;
    }
    folder_ = QString::fromLocal8Bit(pattern);
    // Only as root: the owner-only folder is handed to postgres so initdb can write in it.
    if (postgres && ::chown(pattern, postgres->pw_uid, postgres->pw_gid) != 0) {
        *why = QStringLiteral("cannot hand the folder to postgres");
        // No watcher exists yet, so stop takes its removeRecursively branch.
        stop();
        return false;
    }
    const QString data = folder_ + QStringLiteral("/data");
    const QString pgCtl = binDir_ + QStringLiteral("/pg_ctl");

    // The watcher waits for the end of this program (its pipe closes), then
    // stops the server and removes the folder.
    int fds[2];
    // O_CLOEXEC keeps the write end out of the tools and the server started later; a server
    // holding it would keep the watcher's read from ever ending.
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        *why = QStringLiteral("no pipe");
        stop();
        return false;
    }
    // Built before the fork so the child only execs. Immediate mode because the test program is
    // already gone when this runs; rm -rf then removes the folder.
    const QString stopCommand = (asPostgresUser_ ? QStringLiteral("runuser -u postgres -- ") : QString()) +
                                pgCtl + QStringLiteral(" -D ") + data +
                                QStringLiteral(" -m immediate -w stop >/dev/null 2>&1; rm -rf ") + folder_;
    const QByteArray script = stopCommand.toLocal8Bit();
    const pid_t pid = ::fork();
    // Child: drops its own write end, then reads until end of file. That comes once every write
    // end is closed, by stop or by this process ending in any way.
    if (pid == 0) {
        ::close(fds[1]);
        char byte;
        while (::read(fds[0], &byte, 1) > 0) {
        }
        ::execl("/bin/sh", "sh", "-c", script.constData(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(fds[0]);
    // Kept so stop can close the pipe and reap the watcher.
    watcherPipe_ = fds[1];
    watcherPid_ = pid;

    QString out;
    // Trust authentication, the fixed superuser, UTF8 encoding and the C.UTF-8 locale.
    if (!run(binDir_ + QStringLiteral("/initdb"),
             {QStringLiteral("-D"), data, QStringLiteral("-A"), QStringLiteral("trust"), QStringLiteral("-U"),
              QLatin1String(kUser), QStringLiteral("-E"), QStringLiteral("UTF8"),
              QStringLiteral("--locale=C.UTF-8")},
             &out)) {
        *why = QStringLiteral("initdb failed: ") + out;
        stop();
        return false;
    }
    // -k puts the Unix socket in the folder, an empty listen_addresses turns TCP off, -l writes
    // the log there and -w waits until the server accepts connections.
    running_ = run(pgCtl,
                   {QStringLiteral("-D"), data, QStringLiteral("-o"),
                    QStringLiteral("-k %1 -c listen_addresses=''").arg(folder_), QStringLiteral("-l"),
                    folder_ + QStringLiteral("/log"), QStringLiteral("-w"), QStringLiteral("start")},
                   &out);
    if (!running_) {
        *why = QStringLiteral("the server did not start: ") + out;
        stop();
        return false;
    }
    return true;
}

long long PostgresServer::serverPid() const {
    // The first line of postmaster.pid holds the postmaster's process id.
    QFile pidFile(folder_ + QStringLiteral("/data/postmaster.pid"));
    if (!running_ || !pidFile.open(QIODevice::ReadOnly))
        return -1;
    bool ok = false;
    const long long pid = pidFile.readLine().trimmed().toLongLong(&ok);
    // -1 when not running, when the file cannot be opened or when the line is no number.
    return ok ? pid : -1;
}

// Safe-order shutdown: a fast pg_ctl stop while running, then the watcher's cleanup. A second call
// finds nothing left to do.
void PostgresServer::stop() {
    if (running_)
        run(binDir_ + QStringLiteral("/pg_ctl"),
            {QStringLiteral("-D"), folder_ + QStringLiteral("/data"), QStringLiteral("-m"),
             QStringLiteral("fast"), QStringLiteral("-w"), QStringLiteral("stop")},
            nullptr);
    running_ = false;
    // Closing the write end ends the watcher's read; its own pg_ctl stop then meets an already
    // stopped server and rm -rf removes the folder.
    if (watcherPipe_ >= 0) {
        ::close(watcherPipe_);  // the watcher removes the folder and ends
        watcherPipe_ = -1;
        int status = 0;
        ::waitpid(pid_t(watcherPid_), &status, 0);
        watcherPid_ = -1;
    } else if (!folder_.isEmpty()) {
        QDir(folder_).removeRecursively();
    }
    folder_.clear();
}

bool PostgresServer::createDatabase(const QString& name, QString* why) {
    QString out;
    // -h with a folder path connects through the socket in that folder; on failure why gets the
    // tool's merged output.
    if (run(binDir_ + QStringLiteral("/createdb"),
            {QStringLiteral("-h"), folder_, QStringLiteral("-U"), QLatin1String(kUser), name}, &out))
        return true;
    *why = out;
    return false;
}

bool PostgresServer::admin(const QString& sql, QString* why) {
    QString out;
    // Connects to the server's postgres database; ON_ERROR_STOP makes an SQL error end psql with a
    // non-zero code, which run reports as failure.
    if (run(binDir_ + QStringLiteral("/psql"),
            {QStringLiteral("-h"), folder_, QStringLiteral("-U"), QLatin1String(kUser), QStringLiteral("-d"),
             QStringLiteral("postgres"), QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"),
             QStringLiteral("-c"), sql},
            &out))
        return true;
    *why = out;
    return false;
}

DatabaseSettings PostgresServer::settings(const QString& database) const {
    DatabaseSettings s;
    s.driver = QStringLiteral("QPSQL");
    // For the QPSQL driver a host that is a folder path means the Unix socket in it; no password
    // is set because of trust authentication.
    s.host = folder_;
    s.name = database;
    s.user = QLatin1String(kUser);
    return s;
}

namespace {
// State of the one shared server; tried makes a failed start final for the program.
PostgresServer* theServer = nullptr;
bool tried = false;
QString failedReason;
}  // namespace

// The first call starts the server. On failure the reason is kept and every later call returns
// null with that reason, without trying again.
PostgresServer* sharedPostgresServer(QString* why) {
    if (!tried) {
        tried = true;
        theServer = new PostgresServer;
        if (!theServer->start(&failedReason)) {
            delete theServer;
            theServer = nullptr;
        }
    }
    if (!theServer && why)
        *why = failedReason;
    return theServer;
}

void stopSharedPostgresServer() {
    // Calling this again deletes null, which does nothing.
    delete theServer;  // stops it; the watcher covers every other end
    theServer = nullptr;
}

}  // namespace lumetra::testing
