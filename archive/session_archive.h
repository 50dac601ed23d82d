#pragma once
// The session archive: tables beside the standards library in the same
// database (the station's SQLite file, or the PostgreSQL server every station
// shares), written on every save of the test page and by imports. The
// archive's own connection; every value is bound.
//
// A session is found again by its station and document (the file it was
// saved to), so saving a document again replaces its readings; and by its
// measurements (contentDigest), so a file imported twice, or saved and then
// imported, is kept once.
//
// Lists are read by key (the last row of the page before), newest first, so
// a page near the end costs what the first does. On a server every write
// sends a notice that the other stations turn into a call of their change
// listener; on SQLite checkForChanges() asks the file.
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "archive/archive_filter.h"
#include "archive/archived_session.h"
#include "standards/database_settings.h"

namespace lumetra {

enum class ArchiveWrite {
    Failed,
    Added,    // a new session
    Updated,  // the document's session (or one with the same measurements) now holds these
    Skipped,  // an import of measurements already archived: nothing written
};

class SessionArchive {
public:
    SessionArchive();
    ~SessionArchive();
    SessionArchive(const SessionArchive&) = delete;
    SessionArchive& operator=(const SessionArchive&) = delete;

    // The database of the standards library (settings and, for SQLite, its
    // file); makes the archive's tables when they are missing.
    bool open(const DatabaseSettings& settings, const QString& libraryFile, QString* error = nullptr);
    bool isOpen() const { return open_; }
    void close();

    // A save: updates the session of (station, documentKey), or the one that
    // holds the same measurements, or adds one. The session's id is set.
    ArchiveWrite saveSession(ArchivedSession& session, QString& error);
    // An import: Skipped when these measurements are archived already.
    ArchiveWrite importSession(ArchivedSession& session, QString& error);

    // Appends at most pageSize rows after `after` (none: from the newest).
    bool queryPage(const ArchiveFilter& filter, const std::optional<ArchivePageKey>& after, int pageSize,
                   std::vector<ArchiveRow>& rows, QString& error);
    bool countSessions(const ArchiveFilter& filter, long& count, QString& error);
    bool readSession(std::int64_t id, ArchivedSession& session, QString& error);
    bool deleteSessions(const std::vector<std::int64_t>& ids, QString& error);
    // Every session of the filter, oldest first, readings included
    // (visit returns false to stop).
    bool forEachSession(const ArchiveFilter& filter, const std::function<bool(const ArchivedSession&)>& visit,
                        QString& error);

    // The distinct standard names of the filter's sessions, and the most
    // recent of its sessions (none when it selects none).
    bool standardNames(const ArchiveFilter& filter, std::vector<QString>& names, QString& error);
    bool mostRecent(const ArchiveFilter& filter, std::optional<ArchivedSession>& session, QString& error,
                    bool withReadings = false);
    // Every reading of the filter's sessions, oldest session first; whether
    // all of them come from single-angle meters.
    bool readingsOf(const ArchiveFilter& filter, std::vector<gloss::Reading>& readings, bool& singleAngle,
                    QString& error);

    // Called when another station wrote to the archive (a server's notice:
    // the thread must run an event loop), or from checkForChanges() on SQLite.
    void setChangeListener(std::function<void()> changed);
    bool checkForChanges();

    // Several sessions in one transaction (benchmarks and bulk imports).
    bool begin();
    bool commit();
    void rollback();

private:
    bool connect(QString* error);
    bool prepareTables(QString* error);
    ArchiveWrite write(ArchivedSession& session, bool isImport, QString& error);
    bool writeReadings(std::int64_t id, const ArchivedSession& session, QSqlError& e);
    void listenForNotices();
    qint64 dataVersion();
    QString fail(const QSqlError& e);

    QString connectionName_;
    DatabaseSettings settings_;
    QString libraryFile_;
    QSqlDatabase db_;
    bool open_ = false;
    bool listening_ = false;
    bool inBatch_ = false;
    std::function<void()> changed_;
    qint64 dataVersion_ = -1;
};

}  // namespace lumetra
