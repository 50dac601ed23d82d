/*
 * Opens one named connection to the standards library, either a SQLite file or a PostgreSQL
 * server, and runs every insert, update, delete and paged search on table stand. open() and
 * reconnect() both go through connect(). connect() opens the connection, makes or checks the
 * schema, records SQLite's data_version and subscribes to server notices once a listener is set.
 * Each public operation first asks refuse(), which fails at once while the store is closed or its
 * connection is lost, and each records a StoreProblem. Updates and deletes go through
 * writeChecked(), which compares the row's stored values inside a transaction before writing.
 * queryPage() remembers page starts, and a new filter or changedElsewhere() drops them.
 */
#include "standards/standards_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <limits>

#include "protocol/debug_log.h"
#include "standards/library_connection.h"
#include "standards/library_search.h"
#include "standards/library_text.h"
#include "standards/standards_schema.h"

namespace lumetra {

namespace {

// The date is cast to text so that each driver returns the same string, which systemClockCount()
// parses with kDateFormat.
const QString kSelectColumns = QStringLiteral(
    "SELECT Gloss_ID, Gloss_Name, Gloss_Remark, CAST(Gloss_Date AS VARCHAR(19)) AS Gloss_Date, Gloss_A20, "
    "Gloss_A60, Gloss_A85, Gloss_Diff FROM stand");
// Nineteen characters. insertStandard() writes dates in this form and systemClockCount() reads
// them back with it, so both sides must keep it.
const QString kDateFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");
// Only when LibraryQuery::model equals this text does queryPage() read the 20° and 85° values and
// allow a search on them.
const QString kSideAngleModel = QStringLiteral("TR-380");
// The values an update or delete checks, in the order of LibraryStandard::stored.
const QString kStoredColumns =
    QStringLiteral("SELECT Gloss_Name, Gloss_Remark, Gloss_A20, Gloss_A60, Gloss_A85, Gloss_Diff FROM stand");
// The notice every write sends on a server; each station's store listens for it.
const QString kChangeChannel = QStringLiteral("lumetra_stand");

// Stored local date and time to seconds since 1970 UTC, held in 32 bits:
// earlier dates give 0 and later ones the last second the count can hold.
std::uint32_t systemClockCount(const QVariant& value) {
    // A row without a date gets time 0. So does text that neither format parses.
    if (value.isNull())
        return 0;
    const QString text = value.toString().trimmed();
    // Tries the stored form on the first 19 characters, then ISO text as a fallback.
    QDateTime t = QDateTime::fromString(text.left(19), kDateFormat);
    if (!t.isValid())
        t = QDateTime::fromString(text, Qt::ISODate);
    if (!t.isValid())
        return 0;
    // Read as local time. A result past the 32-bit range is clamped, so 5,000,000,000 seconds
    // becomes 4,294,967,295.
    const qint64 s = t.toSecsSinceEpoch();
    if (s < 0)
        return 0;
    return std::uint32_t(std::min<qint64>(s, std::numeric_limits<std::uint32_t>::max()));
}

// Values read by the same driver from an unchanged row compare equal; a
// double's text is its shortest exact form.
bool sameValues(const QVariantList& a, const QVariantList& b) {
    // An empty list never equals six read values. This is how a missing baseline would fail the
    // check.
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        // Two nulls match whatever their types. A null never matches a value.
        if (a[i].isNull() != b[i].isNull())
            return false;
        // Compares text, so a double read twice from an unchanged row gives the same text and
        // matches.
        if (!a[i].isNull() && a[i].toString() != b[i].toString())
            return false;
    }
    return true;
}

// Takes the first six columns of a query laid out as kStoredColumns, in the order row.stored and
// sameValues() use.
QVariantList storedValues(const QSqlQuery& q) {
    QVariantList values;
    for (int c = 0; c < 6; ++c) values << q.value(c);
    return values;
}

}  // namespace

// Each store gets its own connection name, and close() hands that name back when it drops the
// connection.
StandardsStore::StandardsStore() : connectionName_(uniqueConnectionName("lumetra-standards")) {}

StandardsStore::~StandardsStore() {
    close();
}

// Resets every flag, connectionLost_ included. Page starts belong to the dropped connection's view
// of the rows, so they go too.
void StandardsStore::close() {
    closeLibraryConnection(db_, connectionName_);
    open_ = false;
    connectionLost_ = false;
    listening_ = false;
    pageStarts_.clear();
    cursorFilter_.clear();
}

// Sets Database as the problem. A caller that wants a more precise problem must set it after this
// call, as writeChecked() does for Changed.
QString StandardsStore::failure(const QString& text) {
    problem_ = StoreProblem::Database;
    // The text comes from the driver and never holds the password.
    gloss::debugTrace("standards_store.cpp: %s", qPrintable(text));
    return text;
}

// The settings and file are kept so that reconnect() can open the same library again without the
// caller.
bool StandardsStore::open(const DatabaseSettings& settings, const QString& libraryFile, QString* error) {
    close();
    settings_ = settings;
    libraryFile_ = libraryFile;
    QString why;
    if (!connect(&why)) {
        // Kept so that refuse() can append the reason to the NotOpen text of later operations.
        openError_ = why;
        if (error)
            *error = why;
        return false;
    }
    openError_.clear();
    return true;
}

// Leaves a healthy connection alone. A failed attempt leaves connectionLost_ set, so refuse()
// keeps reporting ConnectionLost rather than NotOpen.
bool StandardsStore::reconnect(QString* error) {
    if (open_ && !connectionLost_)
        return true;
    close();
    QString why;
    if (!connect(&why)) {
        // connect()'s failure path ran close(), which cleared this flag, so it is set again here.
        connectionLost_ = true;
        problem_ = StoreProblem::ConnectionLost;
        if (error)
            *error = why;
        return false;
    }
    return true;
}

// fail() closes again so that no half-opened connection stays behind. open_ becomes true only
// after the schema passed.
bool StandardsStore::connect(QString* error) {
    const DatabaseSettings& settings = settings_;
    const QString& libraryFile = libraryFile_;
    QString why;
    auto fail = [&](const QString& text) {
        why = failure(text);
        if (error)
            *error = why;
        close();
        return false;
    };
    if (const QString problem = openLibraryConnection(settings, libraryFile, connectionName_, db_);
        !problem.isEmpty())
        return fail(problem);
    if (!prepareSchema(&why))
        return fail(why);
    open_ = true;
    // This is the baseline the first checkForChanges() compares against.
    dataVersion_ = dataVersion();
    if (changed_)
        listenForNotices();
    return true;
}

// The listener may be set before or after opening. listenForNotices() returns early once it is
// subscribed, so calling it twice is harmless.
void StandardsStore::setChangeListener(std::function<void()> changed) {
    changed_ = std::move(changed);
    if (open_ && changed_)
        listenForNotices();
}

// Only a server whose driver reports notifications can subscribe. Without a subscription the store
// still works, but other stations' writes go unseen until the next query.
void StandardsStore::listenForNotices() {
    QSqlDriver* driver = db_.driver();
    if (listening_ || !settings_.isServer() || !driver->hasFeature(QSqlDriver::EventNotifications))
        return;
    if (!driver->subscribeToNotification(kChangeChannel)) {
        gloss::debugTrace("standards_store.cpp: no notices from the server: %s",
                          qPrintable(databaseErrorText(driver->lastError())));
        return;
    }
    // Set only after a successful subscription, so the notification handler is connected at most
    // once per connection.
    listening_ = true;
    // The connection goes with the driver when the store closes.
    QObject::connect(driver, &QSqlDriver::notification, driver,
                     [this](const QString& name, QSqlDriver::NotificationSource source, const QVariant&) {
                         // This store's own writes are known to its caller already.
                         if (name == kChangeChannel && source != QSqlDriver::SelfSource)
                             changedElsewhere();
                     });
}

// An empty QSqlError means the notice went. The payload is a row id, or empty for a new row.
QSqlError StandardsStore::notifyOthers(const QString& row) {
    QSqlQuery notice(db_);
    return executeBound(notice, QStringLiteral("SELECT pg_notify(?, ?)"), {kChangeChannel, row})
               ? QSqlError()
               : notice.lastError();
}

// The cursor filter is cleared together with the page starts, so the next query rebuilds both from
// the library as it is now.
void StandardsStore::changedElsewhere() {
    // Rows may have come or gone before a remembered page start.
    pageStarts_.clear();
    cursorFilter_.clear();
    if (changed_)
        changed_();
}

qint64 StandardsStore::dataVersion() {
    if (settings_.isServer())
        return -1;
    QSqlQuery q(db_);
    if (!q.exec(QStringLiteral("PRAGMA data_version")) || !q.next())
        return -1;
    return q.value(0).toLongLong();
}

// Always false on a server, where changes arrive as notices. There this call only probes whether
// the connection is still alive.
bool StandardsStore::checkForChanges() {
    if (!open_ || connectionLost_)
        return false;
    if (settings_.isServer()) {
        // Notices come by themselves; a connection that went away does not say so.
        if (!serverAnswers()) {
            connectionLost_ = true;
            problem_ = StoreProblem::ConnectionLost;
            gloss::debugTrace("standards_store.cpp: the library server does not answer");
        }
        return false;
    }
    const qint64 version = dataVersion();
    // -1 means the version could not be read. That is treated as no change, and the baseline is
    // left as it was.
    if (version < 0 || version == dataVersion_)
        return false;
    dataVersion_ = version;
    changedElsewhere();
    return true;
}

bool StandardsStore::serverAnswers() {
    QSqlQuery q(db_);
    return q.exec(QStringLiteral("SELECT 1"));
}

// The lost connection is checked first because a failed reconnect() leaves open_ false as well.
// Passing resets problem_, so lastProblem() describes this operation only.
bool StandardsStore::refuse(QString& error) {
    if (connectionLost_) {
        error = QStringLiteral("the connection to the library server is lost");
        problem_ = StoreProblem::ConnectionLost;
        return true;
    }
    if (!open_) {
        error = QStringLiteral("the standards library is not open");
        if (!openError_.isEmpty())
            error += QStringLiteral(": ") + openError_;
        problem_ = StoreProblem::NotOpen;
        return true;
    }
    problem_ = StoreProblem::None;
    return false;
}

// A driver error on a server that then fails SELECT 1 marks the connection lost. Later calls are
// then refused until reconnect().
QString StandardsStore::statementFailure(const QSqlError& e) {
    const QString text = failure(databaseErrorText(e));
    // A server that no longer answers is a lost connection, not a bad statement.
    if (settings_.isServer() && !serverAnswers()) {
        connectionLost_ = true;
        problem_ = StoreProblem::ConnectionLost;
    }
    return text;
}

// Only a PostgreSQL database is given tables. A SQLite file without stand is refused.
bool StandardsStore::prepareSchema(QString* error) {
    auto hasTable = [this](const QString& name) { return db_.tables().contains(name, Qt::CaseInsensitive); };
    if (!hasTable(QStringLiteral("stand"))) {
        if (db_.driverName() != QLatin1String("QPSQL")) {
            *error = QStringLiteral("the standards library has no table stand");
            return false;
        }
        // An empty server database: make the tables. Another station may be
        // doing the same at this moment; then its tables are used.
        db_.transaction();
        QSqlQuery q(db_);
        bool ok = true;
        // Lines starting with "--" are dropped before splitting on ';', so a semicolon inside a
        // comment line cannot cut a statement in two.
        QStringList lines;
        for (const QString& line : QString::fromUtf8(kPostgresSchema).split(u'\n'))
            if (!line.trimmed().startsWith(QLatin1String("--")))
                lines << line;
        for (const QString& statement : lines.join(u'\n').split(u';', Qt::SkipEmptyParts)) {
            const QString sql = statement.trimmed();
            if (!sql.isEmpty() && !q.exec(sql)) {
                *error = databaseErrorText(q.lastError());
                ok = false;
                break;
            }
        }
        if (ok)
            ok = db_.commit();
        else
            db_.rollback();
        // A failed creation is still accepted when stand exists now, for example when another
        // station made it at the same time.
        if (!ok && !hasTable(QStringLiteral("stand")))
            return false;
    }
    // A missing lumetra_schema table, or one with no rows (MAX gives null, read as 0), passes. A
    // library with layout 2 is refused while kSchemaVersion is 1.
    QSqlQuery q(db_);
    if (hasTable(QStringLiteral("lumetra_schema")) &&
        q.exec(QStringLiteral("SELECT MAX(version) FROM lumetra_schema")) && q.next()) {
        const int version = q.value(0).toInt();
        if (version > kSchemaVersion) {
            *error =
                QStringLiteral("the standards library has layout %1; this program knows layout %2 and older")
                    .arg(version)
                    .arg(kSchemaVersion);
            return false;
        }
    }
    return true;
}

int StandardsStore::insertStandard(const gloss::StandardEntry& entry, const QString& remark, QString& error) {
    if (refuse(error))
        return 0;
    QSqlQuery q(db_);
    // setClock() can fix this time. Without it the local current time is stored.
    const QDateTime now = now_ ? now_() : QDateTime::currentDateTime();
    if (!executeBound(
            q,
            QStringLiteral("INSERT INTO stand (Gloss_Name, Gloss_Date, Gloss_A20, Gloss_A60, Gloss_A85, "
                           "Gloss_Diff, Gloss_Remark) VALUES (?, ?, ?, ?, ?, ?, ?)"),
            {fromInstrumentText(entry.name), now.toString(kDateFormat), singleValue(entry.gloss20),
             singleValue(entry.gloss60), singleValue(entry.gloss85), singleValue(entry.tolerance), remark})) {
        error = statementFailure(q.lastError());
        return 0;
    }
    // The row is in; a notice that fails to go only delays the others' view.
    if (settings_.isServer())
        notifyOthers(QString());
    return 1;
}

int StandardsStore::updateStandard(LibraryStandard& row, const QString& remark, QString& error) {
    if (refuse(error))
        return 0;
    QStringList sets;
    QVariantList values;
    auto set = [&](const char* column, const QVariant& value) {
        sets << QLatin1String(column) + QStringLiteral(" = ?");
        values << value;
    };
    // A name cut on reading is written back only when the user changed it; writing the cut text
    // would lose the rest of the stored name.
    if (!row.nameCut || row.entry.name != row.shownName)
        set("Gloss_Name", fromInstrumentText(row.entry.name));
    // When the side angles were hidden, the row was read without them. The column is left alone
    // unless the caller set a non-zero value, e.g. 0.0 keeps Gloss_A20 and 45.0 writes it.
    if (!row.sideAnglesHidden || row.entry.gloss20 != 0.0f)
        set("Gloss_A20", singleValue(row.entry.gloss20));
    set("Gloss_A60", singleValue(row.entry.gloss60));
    if (!row.sideAnglesHidden || row.entry.gloss85 != 0.0f)
        set("Gloss_A85", singleValue(row.entry.gloss85));
    set("Gloss_Diff", singleValue(row.entry.tolerance));
    if (!row.remarkCut || remark != row.shownRemark)
        set("Gloss_Remark", remark);
    // The id goes last because it fills the placeholder in WHERE after all the SET placeholders.
    values << row.id;
    QVariantList nowStored;
    const int done = writeChecked(
        row,
        [&](QSqlError& e) {
            QSqlQuery q(db_);
            if (!executeBound(q,
                              QStringLiteral("UPDATE stand SET %1 WHERE Gloss_ID = ?")
                                  .arg(sets.join(QStringLiteral(", "))),
                              values)) {
                e = q.lastError();
                return -1;
            }
            // No row has the id. This can happen when row.stored was empty and no check ran.
            // writeChecked() reports it as Changed.
            if (q.numRowsAffected() == 0)
                return 0;
            // What the row holds now is what the caller's next write is based on.
            QSqlQuery again(db_);
            if (!executeBound(again, kStoredColumns + QStringLiteral(" WHERE Gloss_ID = ?"), {row.id}) ||
                !again.next()) {
                e = again.lastError();
                return -1;
            }
            nowStored = storedValues(again);
            // Releases the result before writeChecked() commits.
            again.finish();
            return 1;
        },
        false, error);
    // The baseline moves only on success, so a failed update can be retried against the old
    // values.
    if (done == 1)
        row.stored = nowStored;
    return done;
}

// goneIsDone is true: a row that has already been deleted counts as removed, not as changed.
int StandardsStore::deleteStandard(const LibraryStandard& row, QString& error) {
    if (refuse(error))
        return 0;
    return writeChecked(
        row,
        [&](QSqlError& e) {
            QSqlQuery q(db_);
            if (!executeBound(q, QStringLiteral("DELETE FROM stand WHERE Gloss_ID = ?"), {row.id})) {
                e = q.lastError();
                return -1;
            }
            return 1;  // a row already gone is gone either way
        },
        true, error);
}

// With row.stored empty, writeChecked() skips the value check, so this overload deletes by id
// alone.
int StandardsStore::deleteStandard(std::int32_t id, QString& error) {
    LibraryStandard row;
    row.id = id;
    return deleteStandard(row, error);
}

// Returns 1 or 0. On 0, error and problem_ say why, and the transaction has been rolled back.
int StandardsStore::writeChecked(const LibraryStandard& row, const std::function<int(QSqlError&)>& write,
                                 bool goneIsDone, QString& error) {
    const bool server = settings_.isServer();
    auto run = [this](const QString& sql) {
        QSqlQuery q(db_);
        return q.exec(sql) ? QSqlError() : q.lastError();
    };
    // The check and the write see the same row: the server locks it, SQLite
    // takes the file's write lock before reading.
    QSqlError e = run(server ? QStringLiteral("BEGIN") : QStringLiteral("BEGIN IMMEDIATE"));
    if (e.isValid()) {
        error = statementFailure(e);
        return 0;
    }
    // failure() sets Database first; Changed must be set after it, which is why the order here
    // matters.
    auto changed = [&] {
        run(QStringLiteral("ROLLBACK"));
        error = failure(QStringLiteral("the standard was changed or deleted at another station"));
        problem_ = StoreProblem::Changed;
        return 0;
    };
    auto failed = [&](const QSqlError& why) {
        run(QStringLiteral("ROLLBACK"));
        error = statementFailure(why);
        return 0;
    };
    // Without a baseline there is nothing to compare, and the write runs unchecked.
    if (!row.stored.isEmpty()) {
        QSqlQuery check(db_);
        if (!executeBound(check,
                          kStoredColumns + QStringLiteral(" WHERE Gloss_ID = ?") +
                              (server ? QStringLiteral(" FOR UPDATE") : QString()),
                          {row.id}))
            return failed(check.lastError());
        if (!check.next()) {
            if (!goneIsDone)
                return changed();
            // The row is already gone, so nothing is written, no notice is sent and the
            // transaction is simply rolled back.
            run(QStringLiteral("ROLLBACK"));
            return 1;
        }
        const bool same = sameValues(storedValues(check), row.stored);
        // The check's result is released before the write uses the same connection.
        check.finish();
        if (!same)
            return changed();
    }
    // write returns -1 for an error, 0 when no row was touched and 1 when done.
    const int written = write(e);
    if (written < 0)
        return failed(e);
    if (written == 0)
        return changed();
    if (server) {
        // Sent with the commit, so no station reads before the change is there.
        e = notifyOthers(QString::number(row.id));
        if (e.isValid())
            return failed(e);
    }
    e = run(QStringLiteral("COMMIT"));
    if (e.isValid())
        return failed(e);
    problem_ = StoreProblem::None;
    return 1;
}

// The result codes are constants from the header. Rows are appended, and rows already in the
// vector stay.
int StandardsStore::queryPage(const LibraryQuery& query, std::vector<LibraryStandard>& rows, QString& error) {
    if (refuse(error))
        return kQueryFailed;
    const bool sideAngles = query.model == kSideAngleModel;
    const SearchCondition condition = searchCondition(query.column, query.text, sideAngles);
    // The search cannot be formed. For example, a 20° or 85° search is refused for a model that
    // keeps no such values.
    if (!condition.formed) {
        error = QStringLiteral("no 20° or 85° values are kept for this instrument");
        problem_ = StoreProblem::NoSideAngles;
        return kQueryFailed;
    }
    // Negative skip and pageSize are treated as 0. A pageSize of 0 loads nothing.
    const int skip = std::max(0, query.skip);
    const int pageSize = std::max(0, query.pageSize);

    // A new search, or a walk from its first page, forgets the old page starts.
    const QString filter = condition.sql + QChar(0) +
                           (condition.values.isEmpty() ? QString() : condition.values.first().toString()) +
                           QChar(0) +
                           (condition.values.size() > 1 ? condition.values.at(1).toString() : QString());
    // A cleared cursorFilter_ never equals a key, because a key always holds two NUL characters.
    // So the map is reset here after close() or changedElsewhere(), and key 0 is always present
    // below.
    if (filter != cursorFilter_ || skip == 0) {
        cursorFilter_ = filter;
        pageStarts_.clear();
        pageStarts_[0] = 0;
    }
    // With starts {0:0, 30:412, 60:803} and skip 45, this picks 30, so the query asks for Gloss_ID
    // > 412 with OFFSET 15.
    auto start = std::prev(pageStarts_.upper_bound(skip));  // the nearest known start at or before skip
    const int offset = skip - start->first;

    QStringList where;
    QVariantList values;
    if (!condition.sql.isEmpty()) {
        where << QLatin1Char('(') + condition.sql + QLatin1Char(')');
        values << condition.values;
    }
    // The start at key 0 needs no key bound, because its page begins at the first matching row.
    if (start->first > 0) {
        where << QStringLiteral("Gloss_ID > ?");
        values << start->second;
    }
    QString sql = kSelectColumns;
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
    // Ordering by key keeps pages consistent with the remembered starts. LIMIT comes before
    // OFFSET, as both SQL dialects require.
    sql += QStringLiteral(" ORDER BY Gloss_ID LIMIT ?");
    values << pageSize;
    if (offset > 0) {
        sql += QStringLiteral(" OFFSET ?");
        values << offset;
    }

    QSqlQuery q(db_);
    q.setForwardOnly(true);
    if (!executeBound(q, sql, values)) {
        error = statementFailure(q.lastError());
        return kQueryFailed;
    }
    // Columns are looked up by name in the result rather than by position.
    const QSqlRecord record = q.record();
    const int cId = record.indexOf(QStringLiteral("Gloss_ID"));
    const int cName = record.indexOf(QStringLiteral("Gloss_Name"));
    const int cRemark = record.indexOf(QStringLiteral("Gloss_Remark"));
    const int cDate = record.indexOf(QStringLiteral("Gloss_Date"));
    const int c20 = record.indexOf(QStringLiteral("Gloss_A20"));
    const int c60 = record.indexOf(QStringLiteral("Gloss_A60"));
    const int c85 = record.indexOf(QStringLiteral("Gloss_A85"));
    const int cDiff = record.indexOf(QStringLiteral("Gloss_Diff"));
    int loaded = 0;
    std::int32_t lastId = 0;
    while (loaded < pageSize && q.next()) {
        LibraryStandard row;
        row.entry.flag = 0;  // a library row, not an instrument entry
        row.id = q.value(cId).toInt();
        const std::string name = toInstrumentText(q.value(cName).toString());
        // Remembering the cut lets updateStandard() keep the full stored name unless the user
        // edits it.
        row.entry.name = cutBytes(name, kLibraryNameBytes);
        row.nameCut = name.size() > kLibraryNameBytes;
        row.shownName = row.entry.name;
        row.remark = cutOnCharacter(q.value(cRemark).toString(), kRemarkBytes, &row.remarkCut);
        row.shownRemark = row.remark;
        row.entry.time = systemClockCount(q.value(cDate));
        // Hidden side angles are not read from the row. updateStandard() relies on this flag to
        // leave those columns alone.
        row.sideAnglesHidden = !sideAngles;
        if (sideAngles) {
            row.entry.gloss20 = floatOf(q.value(c20));
            row.entry.gloss85 = floatOf(q.value(c85));
        }
        row.entry.gloss60 = floatOf(q.value(c60));
        row.entry.tolerance = floatOf(q.value(cDiff));
        // The raw values are kept in kStoredColumns order, so a later write can compare them with
        // sameValues().
        row.stored = {q.value(cName), q.value(cRemark), q.value(c20),
                      q.value(c60),   q.value(c85),     q.value(cDiff)};
        lastId = row.id;
        rows.push_back(std::move(row));
        ++loaded;
    }
    // Checked after the loop because a failure while reading rows shows up only in lastError().
    if (q.lastError().isValid()) {
        error = statementFailure(q.lastError());
        return kQueryFailed;
    }
    q.finish();
    if (loaded > 0) {
        // Records where the next page starts. Skip 30 with 30 rows loaded, the last with id 803,
        // stores 60 → 803.
        pageStarts_[skip + loaded] = lastId;
        return kQueryLoaded;
    }
    // An empty first page means the search matched nothing at all.
    if (skip == 0)
        return kQueryNoMatch;
    // Skipped past the end: still a match when the search matches any row.
    QSqlQuery any(db_);
    any.setForwardOnly(true);
    // Uses the plain condition without key bounds, so it asks only whether any row matches.
    if (!executeBound(any,
                      QStringLiteral("SELECT Gloss_ID FROM stand") +
                          (condition.sql.isEmpty() ? QString() : QStringLiteral(" WHERE ") + condition.sql) +
                          QStringLiteral(" LIMIT 1"),
                      condition.values)) {
        error = statementFailure(any.lastError());
        return kQueryFailed;
    }
    return any.next() ? kQueryLoaded : kQueryNoMatch;
}

// Without per-user files, the delivered library is used or none. An existing per-user copy wins
// even when the delivered file is missing.
QString libraryFileFor(const QString& programDir, bool perUser, const QString& userDataDir) {
    const QString delivered = QDir(programDir).filePath(QStringLiteral("Standbase.db"));
    const QFileInfo file(delivered);
    if (!perUser)
        return file.exists() ? delivered : QString();
    const QString own = QDir(userDataDir).filePath(QStringLiteral("Standbase.db"));
    if (QFileInfo::exists(own))
        return own;
    if (!file.exists() || !QDir().mkpath(userDataDir))
        return {};
    // Copy beside, then rename: a half-written library is never left behind.
    const QString partial = own + QStringLiteral(".part");
    QFile::remove(partial);
    if (!QFile::copy(delivered, partial))
        return {};
    // The copy is made readable and writable by its owner, so the store can write to it.
    QFile(partial).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // When the rename fails, a copy that is already in place, perhaps from another process, is
    // used. Otherwise there is no library.
    if (!QFile::rename(partial, own)) {
        QFile::remove(partial);
        return QFileInfo::exists(own) ? own : QString();
    }
    return own;
}

}  // namespace lumetra
