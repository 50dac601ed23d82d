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
#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "database_settings.h"
#include "library_standard.h"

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
enum class StoreProblem { None, NotOpen, NoSideAngles, Database };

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
    int updateStandard(const LibraryStandard& row, const QString& remark, QString& error);
    int deleteStandard(std::int32_t id, QString& error);
    // Appends at most pageSize rows; kQueryLoaded, kQueryNoMatch or kQueryFailed.
    int queryPage(const LibraryQuery& query, std::vector<LibraryStandard>& rows, QString& error);

    StoreProblem lastProblem() const { return problem_; }

    // Tests and benchmarks fix the insertion time.
    void setClock(std::function<QDateTime()> now) { now_ = std::move(now); }

private:
    bool prepareSchema(QString* error);
    QString failure(const QString& text);

    QString connectionName_;
    QSqlDatabase db_;
    bool open_ = false;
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
