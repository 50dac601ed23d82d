#pragma once
// The standards library: the one component that talks to its database (the
// SQLite file Standbase.db, or a PostgreSQL server shared by several
// stations) and issues every statement. Values are always bound.
//
// Pages of a query are read by key: each page starts after the last row of
// the page before it, which the store remembers, so the 3,334th page costs
// what the first does, and rows added or removed meanwhile by this or another
// station never make a row appear twice or vanish between pages. Rows come in
// the order they were added.
//
// Several stations may share one library. An update or delete names the
// values its row was read with and fails with StoreProblem::Changed when the
// row has changed or gone since, so no station overwrites another's edit
// unseen. On a PostgreSQL server every write sends a notice that the other
// stations' stores turn into a call of their change listener; on SQLite
// checkForChanges() asks the file whether another connection wrote to it.
#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "standards/database_settings.h"
#include "standards/library_standard.h"

namespace lumetra {

struct LibraryQuery {
    int column = 0;  // SearchColumn
    QString text;    // empty: every row
    int skip = 0;    // matching rows before the page
    int pageSize = 30;
    QString model;  // the instrument model string; "TR-380" shows 20° and 85°
};

// queryPage results.
inline constexpr int kQueryLoaded = 0;    // rows loaded (none when skipped past the end)
inline constexpr int kQueryNoMatch = -4;  // the search matched no row at all
inline constexpr int kQueryFailed = -1;   // database error, or the search cannot be made

// Why the last operation failed, for the text the user is shown: the
// database's own text (in the operation's error text) or one of ours.
// Changed: the row was changed or deleted at another station since it was
// read. ConnectionLost: the server cannot be reached; reconnect() tries again.
enum class StoreProblem { None, NotOpen, NoSideAngles, Database, Changed, ConnectionLost };

class StandardsStore {
public:
    StandardsStore();
    ~StandardsStore();
    StandardsStore(const StandardsStore&) = delete;
    StandardsStore& operator=(const StandardsStore&) = delete;

    // SQLite: the library file (it must exist and hold the table). QPSQL: the
    // server of the settings; an empty database gets the table. The error
    // text says why it failed, without the password.
    bool open(const DatabaseSettings& settings, const QString& libraryFile, QString* error = nullptr);
    bool isOpen() const { return open_; }
    void close();

    // 1 done, 0 failed with the database's text in error.
    int insertStandard(const gloss::StandardEntry& entry, const QString& remark, QString& error);
    // Writes the row's name, values, tolerance and the remark; the date stays.
    // What the row held but never showed is kept unless the user changed it.
    // Only while the stored row still holds row.stored (StoreProblem::Changed
    // otherwise); on success row.stored becomes what the row now holds.
    int updateStandard(LibraryStandard& row, const QString& remark, QString& error);
    // Removes the row unless it changed since it was read (StoreProblem::
    // Changed). A row already gone counts as removed.
    int deleteStandard(const LibraryStandard& row, QString& error);
    int deleteStandard(std::int32_t id, QString& error);
    // Appends at most pageSize rows; kQueryLoaded, kQueryNoMatch or kQueryFailed.
    int queryPage(const LibraryQuery& query, std::vector<LibraryStandard>& rows, QString& error);

    StoreProblem lastProblem() const { return problem_; }
    // Why open() failed, for the texts of later failures.
    QString openError() const { return openError_; }

    // Called when another station has changed the library: at once on a
    // server (the connection's thread must run an event loop), otherwise
    // from checkForChanges(). Page starts are forgotten first, so the next
    // query places rows by what the library holds now.
    void setChangeListener(std::function<void()> changed);
    // SQLite: true (and the listener called) when another connection has
    // written to the file since the last look. A server: checks that the
    // connection still answers.
    bool checkForChanges();

    // After StoreProblem::ConnectionLost every statement fails at once with
    // it until reconnect() opens the connection again.
    bool connectionLost() const { return connectionLost_; }
    bool reconnect(QString* error = nullptr);

    // Tests and benchmarks fix the insertion time.
    void setClock(std::function<QDateTime()> now) { now_ = std::move(now); }

private:
    bool connect(QString* error);
    bool prepareSchema(QString* error);
    bool refuse(QString& error);
    QString failure(const QString& text);
    QString statementFailure(const QSqlError& e);
    bool serverAnswers();
    void listenForNotices();
    void changedElsewhere();
    // Tells the other stations on the server that the library changed (row id,
    // or empty for a new row); inside a transaction the notice goes with its commit.
    QSqlError notifyOthers(const QString& row);
    qint64 dataVersion();
    // Runs write (rows written, or -1 with its error) in one transaction
    // after checking that the row still holds row.stored.
    int writeChecked(const LibraryStandard& row, const std::function<int(QSqlError&)>& write, bool goneIsDone,
                     QString& error);

    QString connectionName_;
    DatabaseSettings settings_;
    QString libraryFile_;
    QSqlDatabase db_;
    bool open_ = false;
    bool connectionLost_ = false;
    bool listening_ = false;
    QString openError_;
    std::function<void()> changed_;
    qint64 dataVersion_ = -1;
    StoreProblem problem_ = StoreProblem::None;
    std::function<QDateTime()> now_;
    // Where pages of the last search start: matching rows skipped -> key of
    // the last of them (none for 0).
    QString cursorFilter_;
    std::map<int, std::int32_t> pageStarts_;
};

// The library file a program in programDir uses: Standbase.db beside it, or,
// when the program keeps its files per user (its folder is not writable), a
// copy in userDataDir made from the delivered one when there is none yet.
// Empty when there is no library.
QString libraryFileFor(const QString& programDir, bool perUser, const QString& userDataDir);

}  // namespace lumetra
