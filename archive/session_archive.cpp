/*
 * Stores test sessions and their readings in two tables, archive_session and archive_reading, on a
 * connection of its own opened from the standards library's settings. It reads them back as
 * filtered pages, counts, whole sessions and bare readings. open records the settings, and connect
 * opens the connection, creates the tables when they are absent and arms change detection. write
 * is the single path for saves and imports: it finds an existing row by content digest and by
 * station plus document key, then updates or inserts the session and rewrites its readings, in its
 * own transaction unless begin started a batch. Filters become a WHERE clause in whereOf with
 * bound values. Server commits send a notification, and on SQLite callers poll checkForChanges.
 */
#include "archive/session_archive.h"

#include <QFileInfo>
#include <QScopeGuard>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QStringList>

#include "archive/archive_schema.h"
#include "protocol/debug_log.h"
#include "standards/library_connection.h"
#include "standards/library_text.h"

namespace lumetra {

namespace {

// The channel name is used both to subscribe and in each pg_notify call; the listener ignores
// notifications with any other name.
const QString kChangeChannel = QStringLiteral("lumetra_archive");
// Saved_At is stored in this format and parsed back with it in readColumns. It keeps whole
// seconds, so the milliseconds of savedAt do not survive a round trip.
const QString kDateFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");
// Readings go in this many to a statement (six values each).
constexpr int kReadingsPerInsert = 200;

// The order here is the order in which readColumns reads by index, 0 to 13, so adding or moving a
// column means changing both.
const QString kSessionColumns = QStringLiteral(
    "Session_ID, Station, Document_Key, Operator, Model, Version, Std_Name, Std_Time, Std_A20, Std_A60, "
    "Std_A85, Std_Diff, File_Path, Saved_At");

// The filter as a WHERE clause over archive_session (alias s) and its values.
QString whereOf(const ArchiveFilter& f, QVariantList& values) {
    // Each term pushes its value in the same step, so the ? placeholders and values stay aligned.
    // A caller that adds its own terms must append their values after these.
    QStringList terms;
    if (f.from.isValid()) {
        terms << QStringLiteral("s.Session_Date >= ?");
        // Dates compare as ISO text, whose text order is date order.
        values << f.from.toString(Qt::ISODate);
    }
    if (f.to.isValid()) {
        terms << QStringLiteral("s.Session_Date < ?");
        // The end day is inclusive: to = day D becomes Session_Date < D+1, which keeps every
        // session dated D, whatever its time of day.
        values << f.to.addDays(1).toString(Qt::ISODate);
    }
    if (!f.standardName.isEmpty()) {
        terms << QStringLiteral("s.Std_Name = ?");
        values << f.standardName;
    }
    if (!f.station.isEmpty()) {
        terms << QStringLiteral("s.Station = ?");
        values << f.station;
    }
    if (!f.model.isEmpty()) {
        terms << QStringLiteral("s.Model = ?");
        values << f.model;
    }
    // This term has no placeholder, so nothing is pushed to values.
    if (f.outOfToleranceOnly)
        terms << QStringLiteral("s.Out_Count > 0");
    // Returns an empty string when no term applies, so callers can append the result straight
    // after their FROM clause.
    return terms.isEmpty() ? QString() : QStringLiteral(" WHERE ") + terms.join(QStringLiteral(" AND "));
}

// Lets a caller add one more term whether or not whereOf produced a clause. The caller writes its
// term directly after the returned text.
QString andOrWhere(const QString& where) {
    return where.isEmpty() ? QStringLiteral(" WHERE ") : where + QStringLiteral(" AND ");
}

// A session's columns as kSessionColumns lists them.
void readColumns(const QSqlQuery& q, ArchivedSession& s) {
    s.id = q.value(0).toLongLong();
    s.station = q.value(1).toString();
    s.documentKey = q.value(2).toString();
    s.operatorName = q.value(3).toString();
    s.model = q.value(4).toString();
    s.version = q.value(5).toString();
    // write stores the name through fromInstrumentText, and it is read back here through
    // toInstrumentText.
    s.standardName = toInstrumentText(q.value(6).toString());
    s.standardTime = archiveTimeOf(q.value(7).toString());
    s.standardValue = {floatOf(q.value(8)), floatOf(q.value(9)), floatOf(q.value(10))};
    s.tolerance = floatOf(q.value(11));
    s.filePath = q.value(12).toString();
    s.savedAt = QDateTime::fromString(q.value(13).toString(), kDateFormat);
    // Readings are left empty. readSession fills them afterwards, while mostRecent without
    // readings returns the session with none.
    s.readings.clear();
}

}  // namespace

SessionArchive::SessionArchive() : connectionName_(uniqueConnectionName("lumetra-archive")) {}

SessionArchive::~SessionArchive() {
    close();
}

// Clears all three flags, so isOpen, begin and listenForNotices start over after a reopen.
// changed_ is kept, so a reopen arms the same listener again.
void SessionArchive::close() {
    closeLibraryConnection(db_, connectionName_);
    open_ = false;
    listening_ = false;
    inBatch_ = false;
}

// Logs the database error and returns its text for the caller's error parameter.
QString SessionArchive::fail(const QSqlError& e) {
    const QString text = databaseErrorText(e);
    gloss::debugTrace("session_archive.cpp: %s", qPrintable(text));
    return text;
}

bool SessionArchive::open(const DatabaseSettings& settings, const QString& libraryFile, QString* error) {
    // Closes any earlier connection first, so open can be called again on a live object to switch
    // databases.
    close();
    settings_ = settings;
    libraryFile_ = libraryFile;
    return connect(error);
}

bool SessionArchive::connect(QString* error) {
    // Each failure path closes the connection, so open_ stays false and a half-opened db_ is not
    // used by the other methods.
    auto failWith = [&](const QString& text) {
        if (error)
            *error = text;
        gloss::debugTrace("session_archive.cpp: %s", qPrintable(text));
        close();
        return false;
    };
    if (const QString problem = openLibraryConnection(settings_, libraryFile_, connectionName_, db_);
        !problem.isEmpty())
        return failWith(problem);
    QString why;
    if (!prepareTables(&why))
        return failWith(why);
    open_ = true;
    // This is the baseline for checkForChanges; on a server it is -1.
    dataVersion_ = dataVersion();
    // A listener set before open is armed here; setChangeListener arms one that is set afterwards.
    if (changed_)
        listenForNotices();
    return true;
}

bool SessionArchive::prepareTables(QString* error) {
    // The presence of archive_reading stands for the whole schema: when it exists, nothing is
    // created or checked.
    if (db_.tables().contains(QStringLiteral("archive_reading"), Qt::CaseInsensitive))
        return true;
    // Another station may be making them at this moment; then its tables are used.
    const bool server = settings_.isServer();
    // The schema statements run in one transaction, so a failure part way is rolled back rather
    // than left half made.
    db_.transaction();
    QSqlQuery q(db_);
    for (const char* statement : archiveSchema(server)) {
        if (!q.exec(QString::fromUtf8(statement))) {
            *error = databaseErrorText(q.lastError());
            db_.rollback();
            // A failed statement still counts as success when archive_reading exists afterwards,
            // which is the case where another station created the tables in the meantime. error is
            // set either way.
            return db_.tables().contains(QStringLiteral("archive_reading"), Qt::CaseInsensitive);
        }
    }
    if (!db_.commit()) {
        *error = databaseErrorText(db_.lastError());
        return db_.tables().contains(QStringLiteral("archive_reading"), Qt::CaseInsensitive);
    }
    return true;
}

void SessionArchive::setChangeListener(std::function<void()> changed) {
    changed_ = std::move(changed);
    // Only arms notifications when already open; otherwise connect does so when it succeeds.
    if (open_ && changed_)
        listenForNotices();
}

void SessionArchive::listenForNotices() {
    QSqlDriver* driver = db_.driver();
    // Subscribes once per connection, and only on a server whose driver supports notifications.
    // SQLite relies on checkForChanges instead.
    if (listening_ || !settings_.isServer() || !driver->hasFeature(QSqlDriver::EventNotifications))
        return;
    if (!driver->subscribeToNotification(kChangeChannel))
        return;
    listening_ = true;
    QObject::connect(driver, &QSqlDriver::notification, driver,
                     [this](const QString& name, QSqlDriver::NotificationSource source, const QVariant&) {
                         // Notifications sent by this same connection are dropped, so a station's
                         // own writes do not call its own listener.
                         if (name == kChangeChannel && source != QSqlDriver::SelfSource && changed_)
                             changed_();
                     });
}

qint64 SessionArchive::dataVersion() {
    // Returns -1 on a server and on a failed read; checkForChanges treats -1 as "no information".
    if (settings_.isServer())
        return -1;
    QSqlQuery q(db_);
    // SQLite's data_version changes when another connection commits to the same file, which is
    // what checkForChanges compares.
    if (!q.exec(QStringLiteral("PRAGMA data_version")) || !q.next())
        return -1;
    return q.value(0).toLongLong();
}

bool SessionArchive::checkForChanges() {
    if (!open_ || settings_.isServer())
        return false;
    const qint64 version = dataVersion();
    // A failed read or an unchanged number reports no change and keeps the old baseline.
    if (version < 0 || version == dataVersion_)
        return false;
    dataVersion_ = version;
    if (changed_)
        changed_();
    return true;
}

bool SessionArchive::begin() {
    // Nested batches are refused, and inBatch_ becomes true only when the transaction really
    // started.
    if (!open_ || inBatch_)
        return false;
    inBatch_ = db_.transaction();
    return inBatch_;
}

bool SessionArchive::commit() {
    if (!inBatch_)
        return false;
    // inBatch_ is cleared before committing, so after a failed commit rollback() does nothing.
    inBatch_ = false;
    const bool ok = db_.commit();
    // Sends one notice for the whole batch, with an empty payload, and only after a successful
    // commit, so listeners find the data already visible.
    if (ok && settings_.isServer()) {
        QSqlQuery notice(db_);
        executeBound(notice, QStringLiteral("SELECT pg_notify(?, ?)"), {kChangeChannel, QString()});
    }
    return ok;
}

void SessionArchive::rollback() {
    if (inBatch_)
        db_.rollback();
    inBatch_ = false;
}

ArchiveWrite SessionArchive::saveSession(ArchivedSession& session, QString& error) {
    return write(session, false, error);
}

ArchiveWrite SessionArchive::importSession(ArchivedSession& session, QString& error) {
    return write(session, true, error);
}

// Outside a batch this runs as one transaction: look up by digest, look up by document key, delete
// conflicting rows, write the session row, then write its readings.
ArchiveWrite SessionArchive::write(ArchivedSession& session, bool isImport, QString& error) {
    if (!open_) {
        error = QStringLiteral("the archive is not open");
        return ArchiveWrite::Failed;
    }
    const bool server = settings_.isServer();
    // Inside a batch this call neither commits nor rolls back. A failure leaves the batch open for
    // the caller to roll back.
    const bool ownTransaction = !inBatch_;
    QSqlError e;
    // The shared failure exit logs e and rolls back only a transaction that this call began.
    auto failed = [&] {
        error = fail(e);
        if (ownTransaction)
            db_.rollback();
        return ArchiveWrite::Failed;
    };
    if (ownTransaction && !db_.transaction()) {
        e = db_.lastError();
        error = fail(e);
        return ArchiveWrite::Failed;
    }
    // The digest identifies the measurements apart from station and file. When several rows carry
    // it, the lowest Session_ID is taken.
    const QString digest = QString::fromLatin1(contentDigest(session));
    std::int64_t digestId = 0;
    {
        QSqlQuery q(db_);
        if (!executeBound(q,
                          QStringLiteral("SELECT Session_ID FROM archive_session WHERE Content_Digest = ? "
                                         "ORDER BY Session_ID LIMIT 1"),
                          {digest})) {
            e = q.lastError();
            return failed();
        }
        if (q.next()) {
            digestId = q.value(0).toLongLong();
            // An import of measurements already stored returns the existing id and writes nothing.
            // A save goes on and may take over that row.
            if (isImport) {
                if (ownTransaction)
                    db_.rollback();
                session.id = digestId;
                return ArchiveWrite::Skipped;
            }
        }
    }
    // The document's own session comes first: it is the one its next saves update.
    std::int64_t id = digestId;
    {
        QSqlQuery q(db_);
        if (!executeBound(
                q,
                QStringLiteral(
                    "SELECT Session_ID FROM archive_session WHERE Station = ? AND Document_Key = ?"),
                {session.station, session.documentKey})) {
            e = q.lastError();
            return failed();
        }
        // The document's own row wins over the digest match: with digest row 7 and document row
        // 12, row 12 is updated and row 7 is deleted below. With neither match, id stays 0 and a
        // row is inserted.
        if (q.next())
            id = q.value(0).toLongLong();
    }
    // When cpkAt60 gives nothing, a typed NULL is bound, so Cpk60 is NULL rather than zero;
    // queryPage then leaves cpk60 unset.
    const QVariant cpk = [&] {
        const std::optional<double> c = cpkAt60(session);
        return c ? QVariant(*c) : QVariant(QMetaType(QMetaType::Double));
    }();
    // This order must match the column lists of both the UPDATE and the INSERT below. The UPDATE
    // appends the id as its last value.
    const QVariantList values = {session.station,
                                 session.documentKey,
                                 digest,
                                 session.operatorName,
                                 session.model,
                                 session.version,
                                 fromInstrumentText(session.standardName),
                                 archiveTimeText(session.standardTime),
                                 singleValue(session.standardValue.gloss20),
                                 singleValue(session.standardValue.gloss60),
                                 singleValue(session.standardValue.gloss85),
                                 singleValue(session.tolerance),
                                 session.filePath,
                                 session.savedAt.toString(kDateFormat),
                                 sessionDate(session),
                                 int(session.readings.size()),
                                 outOfToleranceCount(session),
                                 cpk};
    // Row 0 is never looked up, so id 0 means neither lookup found a row.
    const bool existed = id != 0;
    QSqlQuery q(db_);
    if (existed) {
        // Another session may hold this document's key (a save over a file
        // that was archived as another session): the file now holds this one.
        if (!executeBound(
                q,
                QStringLiteral("DELETE FROM archive_reading WHERE Session_ID IN (SELECT Session_ID FROM "
                               "archive_session WHERE Station = ? AND Document_Key = ? AND Session_ID <> ?)"),
                {session.station, session.documentKey, qlonglong(id)}) ||
            !executeBound(
                q,
                QStringLiteral("DELETE FROM archive_session WHERE Station = ? AND Document_Key = ? AND "
                               "Session_ID <> ?"),
                {session.station, session.documentKey, qlonglong(id)})) {
            e = q.lastError();
            return failed();
        }
        // The same measurements kept as another session (an earlier import) are this one now.
        if (digestId != 0 && digestId != id &&
            (!executeBound(q, QStringLiteral("DELETE FROM archive_reading WHERE Session_ID = ?"),
                           {qlonglong(digestId)}) ||
             !executeBound(q, QStringLiteral("DELETE FROM archive_session WHERE Session_ID = ?"),
                           {qlonglong(digestId)}))) {
            e = q.lastError();
            return failed();
        }
        QVariantList update = values;
        update << qlonglong(id);
        // The old readings are deleted and written again rather than compared, so a save with
        // fewer readings leaves none of the old ones behind.
        if (!executeBound(
                q,
                QStringLiteral("UPDATE archive_session SET Station = ?, Document_Key = ?, "
                               "Content_Digest = ?, Operator = ?, Model = ?, Version = ?, Std_Name = ?, "
                               "Std_Time = ?, Std_A20 = ?, Std_A60 = ?, Std_A85 = ?, Std_Diff = ?, "
                               "File_Path = ?, Saved_At = ?, Session_Date = ?, Reading_Count = ?, "
                               "Out_Count = ?, Cpk60 = ? WHERE Session_ID = ?"),
                update) ||
            !executeBound(q, QStringLiteral("DELETE FROM archive_reading WHERE Session_ID = ?"),
                          {qlonglong(id)})) {
            e = q.lastError();
            return failed();
        }
    } else {
        // RETURNING gives the new id without a second query, and finish releases the statement
        // before the readings are written.
        if (!executeBound(
                q,
                QStringLiteral("INSERT INTO archive_session (Station, Document_Key, Content_Digest, "
                               "Operator, Model, Version, Std_Name, Std_Time, Std_A20, Std_A60, Std_A85, "
                               "Std_Diff, File_Path, Saved_At, Session_Date, Reading_Count, Out_Count, "
                               "Cpk60) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
                               "RETURNING Session_ID"),
                values) ||
            !q.next()) {
            e = q.lastError();
            return failed();
        }
        id = q.value(0).toLongLong();
        q.finish();
    }
    if (!writeReadings(id, session, e))
        return failed();
    if (ownTransaction) {
        if (!db_.commit()) {
            e = db_.lastError();
            return failed();
        }
        // The notice carries the session id as text and goes out only after a successful commit.
        // Inside a batch, commit() sends one notice for all the writes instead.
        if (server) {
            QSqlQuery notice(db_);
            executeBound(notice, QStringLiteral("SELECT pg_notify(?, ?)"),
                         {kChangeChannel, QString::number(id)});
        }
    }
    // The id is set only on success (or on Skipped above), so after a failure the caller's
    // session.id is left unchanged.
    session.id = id;
    return existed ? ArchiveWrite::Updated : ArchiveWrite::Added;
}

bool SessionArchive::writeReadings(std::int64_t id, const ArchivedSession& session, QSqlError& e) {
    const auto& readings = session.readings;
    QSqlQuery q(db_);
    // Readings are written in chunks of kReadingsPerInsert rows, one multi-row INSERT per chunk.
    // For example, 450 readings become statements of 200, 200 and 50 rows, binding 1200, 1200 and
    // 300 values.
    for (std::size_t start = 0; start < readings.size(); start += kReadingsPerInsert) {
        const std::size_t end = std::min(readings.size(), start + kReadingsPerInsert);
        QString sql =
            QStringLiteral("INSERT INTO archive_reading (Session_ID, Seq, Taken_At, A20, A60, A85) VALUES ");
        for (std::size_t i = start; i < end; ++i)
            sql += i == start ? QStringLiteral("(?, ?, ?, ?, ?, ?)") : QStringLiteral(", (?, ?, ?, ?, ?, ?)");
        // The statement is prepared per chunk because the last chunk may have fewer placeholders
        // than the others.
        if (!q.prepare(sql)) {
            e = q.lastError();
            return false;
        }
        for (std::size_t i = start; i < end; ++i) {
            q.addBindValue(qlonglong(id));
            // Seq is the index in the whole vector, not within the chunk, so ORDER BY Seq in
            // readSession restores the saved order.
            q.addBindValue(int(i));
            q.addBindValue(archiveTimeText(readings[i].time));
            q.addBindValue(singleValue(readings[i].value.gloss20));
            q.addBindValue(singleValue(readings[i].value.gloss60));
            q.addBindValue(singleValue(readings[i].value.gloss85));
        }
        if (!q.exec()) {
            e = q.lastError();
            return false;
        }
    }
    return true;
}

bool SessionArchive::queryPage(const ArchiveFilter& filter, const std::optional<ArchivePageKey>& after,
                               int pageSize, std::vector<ArchiveRow>& rows, QString& error) {
    if (!open_) {
        error = QStringLiteral("the archive is not open");
        return false;
    }
    QVariantList values;
    QString where = whereOf(filter, values);
    if (after) {
        // A row value, so both databases start the page inside the (date, id) index
        // instead of walking the rows before it.
        where = andOrWhere(where) + QStringLiteral("(s.Session_Date, s.Session_ID) < (?, ?)");
        // This is keyset paging: after holds the date and id of the last row already shown, and
        // only rows strictly before it in the descending order follow.
        values << after->date << qlonglong(after->id);
    }
    // The page size is bound last, matching the LIMIT placeholder at the end of the statement.
    values << pageSize;
    QSqlQuery q(db_);
    q.setForwardOnly(true);
    if (!executeBound(
            q,
            QStringLiteral("SELECT s.Session_ID, s.Session_Date, s.Station, s.Operator, s.Std_Name, s.Model, "
                           "s.Reading_Count, s.Out_Count, s.Cpk60, s.File_Path FROM archive_session s") +
                where + QStringLiteral(" ORDER BY s.Session_Date DESC, s.Session_ID DESC LIMIT ?"),
            values)) {
        error = fail(q.lastError());
        return false;
    }
    while (q.next()) {
        ArchiveRow row;
        row.id = q.value(0).toLongLong();
        row.date = q.value(1).toString();
        row.station = q.value(2).toString();
        row.operatorName = q.value(3).toString();
        row.standardName = q.value(4).toString();
        row.model = q.value(5).toString();
        row.readings = q.value(6).toInt();
        row.outOfTolerance = q.value(7).toInt();
        // A NULL Cpk60 leaves row.cpk60 empty.
        if (!q.value(8).isNull())
            row.cpk60 = q.value(8).toDouble();
        row.filePath = q.value(9).toString();
        rows.push_back(std::move(row));
    }
    return true;
}

bool SessionArchive::countSessions(const ArchiveFilter& filter, long& count, QString& error) {
    QVariantList values;
    const QString where = whereOf(filter, values);
    QSqlQuery q(db_);
    // When the archive is closed the query is not run, and the error says so instead of carrying a
    // driver message.
    if (!open_ ||
        !executeBound(q, QStringLiteral("SELECT COUNT(*) FROM archive_session s") + where, values) ||
        !q.next()) {
        error = open_ ? fail(q.lastError()) : QStringLiteral("the archive is not open");
        return false;
    }
    count = long(q.value(0).toLongLong());
    return true;
}

bool SessionArchive::readSession(std::int64_t id, ArchivedSession& session, QString& error) {
    QSqlQuery q(db_);
    if (!open_ || !executeBound(q,
                                QStringLiteral("SELECT ") + kSessionColumns +
                                    QStringLiteral(" FROM archive_session WHERE Session_ID = ?"),
                                {qlonglong(id)})) {
        error = open_ ? fail(q.lastError()) : QStringLiteral("the archive is not open");
        return false;
    }
    // A missing row is reported with its own text, apart from database errors.
    if (!q.next()) {
        error = QStringLiteral("the session is no longer in the archive");
        return false;
    }
    readColumns(q, session);
    QSqlQuery r(db_);
    r.setForwardOnly(true);
    if (!executeBound(
            r,
            QStringLiteral("SELECT Taken_At, A20, A60, A85 FROM archive_reading WHERE Session_ID = ? "
                           "ORDER BY Seq"),
            {qlonglong(id)})) {
        error = fail(r.lastError());
        return false;
    }
    // Readings come back in Seq order, each with its three angle values and its time.
    while (r.next())
        session.readings.push_back({{floatOf(r.value(1)), floatOf(r.value(2)), floatOf(r.value(3))},
                                    archiveTimeOf(r.value(0).toString())});
    return true;
}

bool SessionArchive::deleteSessions(const std::vector<std::int64_t>& ids, QString& error) {
    if (!open_) {
        error = QStringLiteral("the archive is not open");
        return false;
    }
    // All the ids go in one transaction, so one failed delete rolls back the deletes before it;
    // ids that match no row delete nothing and do not fail.
    if (!db_.transaction()) {
        error = fail(db_.lastError());
        return false;
    }
    QSqlQuery q(db_);
    for (const std::int64_t id : ids) {
        // For each id the readings are deleted before the session row.
        if (!executeBound(q, QStringLiteral("DELETE FROM archive_reading WHERE Session_ID = ?"),
                          {qlonglong(id)}) ||
            !executeBound(q, QStringLiteral("DELETE FROM archive_session WHERE Session_ID = ?"),
                          {qlonglong(id)})) {
            error = fail(q.lastError());
            db_.rollback();
            return false;
        }
    }
    if (!db_.commit()) {
        error = fail(db_.lastError());
        return false;
    }
    // One notice with an empty payload after the commit; on SQLite other stations see the change
    // through checkForChanges.
    if (settings_.isServer()) {
        QSqlQuery notice(db_);
        executeBound(notice, QStringLiteral("SELECT pg_notify(?, ?)"), {kChangeChannel, QString()});
    }
    return true;
}

bool SessionArchive::forEachSession(const ArchiveFilter& filter,
                                    const std::function<bool(const ArchivedSession&)>& visit,
                                    QString& error) {
    QVariantList values;
    const QString where = whereOf(filter, values);
    QSqlQuery q(db_);
    q.setForwardOnly(true);
    if (!open_ || !executeBound(q,
                                QStringLiteral("SELECT s.Session_ID FROM archive_session s") + where +
                                    QStringLiteral(" ORDER BY s.Session_Date, s.Session_ID"),
                                values)) {
        error = open_ ? fail(q.lastError()) : QStringLiteral("the archive is not open");
        return false;
    }
    // All the ids are read before the first readSession call, so the listing query is consumed
    // before readSession runs queries of its own on the connection.
    std::vector<std::int64_t> ids;
    while (q.next()) ids.push_back(q.value(0).toLongLong());
    for (const std::int64_t id : ids) {
        ArchivedSession session;
        if (!readSession(id, session, error))
            return false;
        // When visit returns false the walk ends and the method still returns true; it is not
        // treated as an error.
        if (!visit(session))
            break;
    }
    return true;
}

bool SessionArchive::standardNames(const ArchiveFilter& filter, std::vector<QString>& names, QString& error) {
    QVariantList values;
    const QString where = whereOf(filter, values);
    QSqlQuery q(db_);
    if (!open_ || !executeBound(q,
                                QStringLiteral("SELECT DISTINCT s.Std_Name FROM archive_session s") + where +
                                    QStringLiteral(" ORDER BY 1"),
                                values)) {
        error = open_ ? fail(q.lastError()) : QStringLiteral("the archive is not open");
        return false;
    }
    while (q.next()) names.push_back(q.value(0).toString());
    return true;
}

bool SessionArchive::mostRecent(const ArchiveFilter& filter, std::optional<ArchivedSession>& session,
                                QString& error, bool withReadings) {
    QVariantList values;
    const QString where = whereOf(filter, values);
    QSqlQuery q(db_);
    if (!open_ ||
        !executeBound(q,
                      QStringLiteral("SELECT s.Session_ID FROM archive_session s") + where +
                          QStringLiteral(" ORDER BY s.Session_Date DESC, s.Session_ID DESC LIMIT 1"),
                      values)) {
        error = open_ ? fail(q.lastError()) : QStringLiteral("the archive is not open");
        return false;
    }
    // The result is reset before the fetch, so an empty selection returns true with session empty.
    session.reset();
    if (!q.next())
        return true;
    const std::int64_t id = q.value(0).toLongLong();
    ArchivedSession s;
    // Without readings, only the session row is read again and its readings stay empty.
    if (withReadings) {
        if (!readSession(id, s, error))
            return false;
    } else {
        QSqlQuery c(db_);
        if (!executeBound(c,
                          QStringLiteral("SELECT ") + kSessionColumns +
                              QStringLiteral(" FROM archive_session WHERE Session_ID = ?"),
                          {qlonglong(id)}) ||
            !c.next()) {
            error = fail(c.lastError());
            return false;
        }
        readColumns(c, s);
    }
    session = std::move(s);
    return true;
}

bool SessionArchive::readingsOf(const ArchiveFilter& filter, std::vector<gloss::Reading>& readings,
                                bool& singleAngle, QString& error) {
    QVariantList values;
    const QString where = whereOf(filter, values);
    // On a server a large selection was planned as a scan of every reading
    // with a hash join and a sort that spilled to disk (4 MB of working
    // memory): 2 to 2.5 times the time per reading of a small one. Following
    // each session's key into its readings, in date order, keeps the cost per
    // reading the same at any size. The settings hold for this read-only
    // transaction only.
    const bool ownTransaction = open_ && settings_.isServer() && !inBatch_ && db_.transaction();
    // The guard rolls back on every return, success included. The transaction holds only the
    // settings and reads, so nothing written is lost.
    const auto endTransaction = qScopeGuard([&] {
        if (ownTransaction)
            db_.rollback();
    });
    if (ownTransaction) {
        QSqlQuery memory(db_);
        memory.exec(QStringLiteral("SET LOCAL work_mem = '64MB'"));
        memory.exec(QStringLiteral("SET LOCAL enable_hashjoin = off"));
        memory.exec(QStringLiteral("SET LOCAL enable_mergejoin = off"));
    }
    QSqlQuery q(db_);
    q.setForwardOnly(true);
    if (!open_ ||
        !executeBound(q,
                      QStringLiteral("SELECT r.A20, r.A60, r.A85 FROM archive_session s JOIN archive_reading "
                                     "r ON r.Session_ID = s.Session_ID") +
                          where + QStringLiteral(" ORDER BY s.Session_Date, s.Session_ID, r.Seq"),
                      values)) {
        error = open_ ? fail(q.lastError()) : QStringLiteral("the archive is not open");
        return false;
    }
    while (q.next()) readings.push_back({floatOf(q.value(0)), floatOf(q.value(1)), floatOf(q.value(2))});
    QVariantList again;
    const QString where2 = whereOf(filter, again);
    QSqlQuery m(db_);
    // Counts the selected sessions whose Model is NULL or is not the single model literal in the
    // query, with a fresh clause and value list built from the same filter.
    if (!executeBound(m,
                      QStringLiteral("SELECT COUNT(*) FROM archive_session s") + andOrWhere(where2) +
                          QStringLiteral("(s.Model IS NULL OR s.Model <> 'TR-300')"),
                      again) ||
        !m.next()) {
        error = fail(m.lastError());
        return false;
    }
    // singleAngle is true only when that count is zero, that is, when every selected session has
    // that one model; an empty selection also gives true.
    singleAngle = m.value(0).toLongLong() == 0;
    return true;
}

}  // namespace lumetra
