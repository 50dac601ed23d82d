// The archive's tables on both databases: a save that updates its session,
// imports that add nothing twice, filters, and pages read by key.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <set>

#include "archive/session_archive.h"
#include "tests/archive/archive_sessions.h"
#include "tests/standards/store_fixture.h"

namespace lumetra::testing {
namespace {

// Opens one archive per test on the instantiated backend; count and save report database errors as
// test failures.
class ArchiveStoreTest : public StoreFixture {
protected:
    void SetUp() override {
        StoreFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        QString error;
        ASSERT_TRUE(archive_.open(settings_, file_, &error)) << error.toStdString();
    }
    long count(const ArchiveFilter& filter = {}) {
        // Stays -1 when countSessions fails, so a failure cannot look like an empty archive.
        long n = -1;
        QString error;
        EXPECT_TRUE(archive_.countSessions(filter, n, error)) << error.toStdString();
        return n;
    }
    ArchiveWrite save(ArchivedSession s) {
        QString error;
        const ArchiveWrite done = archive_.saveSession(s, error);
        EXPECT_NE(done, ArchiveWrite::Failed) << error.toStdString();
        return done;
    }

    SessionArchive archive_;
};

TEST_P(ArchiveStoreTest, SavingADocumentAgainUpdatesItsSession) {
    ArchivedSession first = archivedSession("A1", 50, {49, 50}, "2026-03-01 08:00:00");
    QString error;
    // saveSession writes the session's id back into its argument, which is how the ids are
    // compared below.
    ASSERT_EQ(archive_.saveSession(first, error), ArchiveWrite::Added) << error.toStdString();

    // More readings, saved to the same file by the same station.
    ArchivedSession again = archivedSession("A1", 50, {49, 50, 55}, "2026-03-01 08:00:00");
    // Same file and station with more readings: the existing session is replaced rather than
    // added.
    ASSERT_EQ(archive_.saveSession(again, error), ArchiveWrite::Updated) << error.toStdString();
    EXPECT_EQ(again.id, first.id);
    EXPECT_EQ(count(), 1);

    ArchivedSession read;
    ASSERT_TRUE(archive_.readSession(first.id, read, error)) << error.toStdString();
    EXPECT_EQ(read.readings, again.readings);
    EXPECT_EQ(read.standardName, "A1");
    EXPECT_EQ(read.station, QStringLiteral("line-1"));
    std::vector<ArchiveRow> rows;
    ASSERT_TRUE(archive_.queryPage({}, std::nullopt, 10, rows, error));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].readings, 3);
    EXPECT_EQ(rows[0].outOfTolerance, 1);  // 55 is 5 from 50 at tolerance 2

    // The same document saved at another station is that station's session.
    EXPECT_EQ(save(archivedSession("A1", 50, {49, 50, 55, 51}, "2026-03-01 08:00:00", "line-2")),
              ArchiveWrite::Added);
    EXPECT_EQ(count(), 2);
}

TEST_P(ArchiveStoreTest, ImportAddsMeasurementsOnlyOnce) {
    ArchivedSession saved = archivedSession("B2", 60, {60, 61}, "2026-03-02 09:00:00");
    EXPECT_EQ(save(saved), ArchiveWrite::Added);

    struct Case {
        const char* what;
        ArchivedSession session;
        ArchiveWrite expected;
    };
    // Only the measurements decide: a copy at another path and station is skipped, one reading
    // more is added, and that set again at a third path is skipped. A changed tolerance alone
    // makes a new session.
    Case cases[] = {
        {"the saved file, copied elsewhere",
         archivedSession("B2", 60, {60, 61}, "2026-03-02 09:00:00", "line-3", QStringLiteral("/copy/b2.vkg")),
         ArchiveWrite::Skipped},
        {"one reading more",
         archivedSession("B2", 60, {60, 61, 62}, "2026-03-02 09:00:00", "line-3",
                         QStringLiteral("/copy/b2.vkg")),
         ArchiveWrite::Added},
        {"the same again",
         archivedSession("B2", 60, {60, 61, 62}, "2026-03-02 09:00:00", "line-3",
                         QStringLiteral("/other/b2.vkg")),
         ArchiveWrite::Skipped},
        {"another tolerance",
         [] {
             ArchivedSession s = archivedSession("B2", 60, {60, 61}, "2026-03-02 09:00:00");
             s.tolerance = 3.0f;
             s.documentKey = s.filePath = QStringLiteral("/t3/b2.vkg");
             return s;
         }(),
         ArchiveWrite::Added},
    };
    for (Case& c : cases) {
        QString error;
        EXPECT_EQ(archive_.importSession(c.session, error), c.expected)
            << c.what << ": " << error.toStdString();
    }
    // The saved session plus the two added by imports make 3.
    EXPECT_EQ(count(), 3);

    // A save of measurements an import brought in takes that session over.
    ArchivedSession resaved = archivedSession("B2", 60, {60, 61, 62}, "2026-03-02 09:00:00", "line-1",
                                              QStringLiteral("/data/b2-final.vkg"));
    // Readings equal to those an import brought in make this save an update of that session, so
    // the count stays 3.
    EXPECT_EQ(save(resaved), ArchiveWrite::Updated);
    EXPECT_EQ(count(), 3);
}

TEST_P(ArchiveStoreTest, FiltersSelectTheirSessions) {
    // One second before March, and on another meter, so it falls outside the March and TR-300
    // filters' other matches.
    ArchivedSession other = archivedSession("C3", 40, {40, 41}, "2026-02-28 23:59:59", "line-2");
    other.model = QStringLiteral("TR-300");
    save(other);
    save(archivedSession("C3", 40, {40, 45}, "2026-03-01 00:00:00"));
    save(archivedSession("C3", 40, {40}, "2026-03-31 23:59:59", "line-2"));
    save(archivedSession("\xba\xec", 40, {40}, "2026-04-01 00:00:00"));  // 红 in GBK

    struct Case {
        const char* what;
        ArchiveFilter filter;
        long sessions;
    };
    // A null date leaves that end of the range open.
    const QDate none;
    // March takes both 00:00:00 on the 1st and 23:59:59 on the 31st. Only the {40, 45} session is
    // out of tolerance, which is also the one session "all at once" matches. A name with quote
    // characters matches as plain text.
    const Case cases[] = {
        {"everything", filterOf(none, none), 4},
        {"March, both days included", filterOf(QDate(2026, 3, 1), QDate(2026, 3, 31)), 2},
        {"from April", filterOf(QDate(2026, 4, 1), none), 1},
        {"up to February", filterOf(none, QDate(2026, 2, 28)), 1},
        {"a standard name", filterOf(none, none, QStringLiteral("C3")), 3},
        {"a name stored from GBK", filterOf(none, none, QStringLiteral("红")), 1},
        {"a station", filterOf(none, none, {}, QStringLiteral("line-2")), 2},
        {"a meter", filterOf(none, none, {}, {}, QStringLiteral("TR-300")), 1},
        {"out of tolerance only", filterOf(none, none, {}, {}, {}, true), 1},
        {"all at once",
         filterOf(QDate(2026, 3, 1), QDate(2026, 3, 31), QStringLiteral("C3"), QStringLiteral("line-1"),
                  QStringLiteral("TR-380"), true),
         1},
        {"a name nobody used", filterOf(none, none, QStringLiteral("C3' OR 1=1 --")), 0},
    };
    for (const Case& c : cases) EXPECT_EQ(count(c.filter), c.sessions) << c.what;
}

TEST_P(ArchiveStoreTest, PagesByKeyMissNothingWhileSessionsArrive) {
    // 25 sessions, several on the same date so the id must break ties.
    ASSERT_TRUE(archive_.begin());
    // The date is day 1 + i / 3, so three sessions share each day from the 1st to the 8th and i =
    // 24 is alone on the 9th; pages of 7 give 7, 7, 7 and 4.
    for (int i = 0; i < 25; ++i)
        save(archivedSession("D4", 50, {50.0f + float(i) / 10},
                             QStringLiteral("2026-05-%1 10:00:00").arg(1 + i / 3, 2, 10, QChar(u'0')),
                             "line-1", QStringLiteral("/d/%1.vkg").arg(i)));
    ASSERT_TRUE(archive_.commit());

    std::vector<ArchiveRow> all;
    std::optional<ArchivePageKey> after;
    QString error;
    for (int page = 0; page < 10; ++page) {
        std::vector<ArchiveRow> rows;
        ASSERT_TRUE(archive_.queryPage({}, after, 7, rows, error)) << error.toStdString();
        if (rows.empty())
            break;
        // The June session sorts before the key already passed, so later pages do not return it
        // and the total stays 25.
        if (page == 1)  // a newer session arrives: it belongs before the pages already read
            save(archivedSession("D4", 50, {50}, "2026-06-01 10:00:00", "line-1",
                                 QStringLiteral("/d/new.vkg")));
        // The next page starts strictly after this date and id, so no row is read twice even when
        // dates repeat.
        after = ArchivePageKey{rows.back().date, rows.back().id};
        all.insert(all.end(), rows.begin(), rows.end());
    }
    ASSERT_EQ(all.size(), 25u);
    std::set<std::int64_t> ids;
    for (std::size_t i = 0; i < all.size(); ++i) {
        ids.insert(all[i].id);
        if (i > 0) {
            // Newest first means date descending, then id descending within a date.
            const bool newestFirst = all[i - 1].date > all[i].date ||
                                     (all[i - 1].date == all[i].date && all[i - 1].id > all[i].id);
            EXPECT_TRUE(newestFirst) << "row " << i;
        }
    }
    EXPECT_EQ(ids.size(), 25u);
}

TEST_P(ArchiveStoreTest, DeletedSessionsLeaveNoReadings) {
    ArchivedSession a = archivedSession("E5", 50, {50, 51}, "2026-03-01 08:00:00");
    ArchivedSession b = archivedSession("E5", 50, {52}, "2026-03-02 08:00:00");
    save(a);
    save(b);
    QString error;
    ArchiveFilter e5;
    e5.standardName = QStringLiteral("E5");
    std::vector<ArchiveRow> rows;
    ASSERT_TRUE(archive_.queryPage(e5, std::nullopt, 10, rows, error));
    ASSERT_EQ(rows.size(), 2u);
    // rows[1] is the older session, so only b's reading of 52 remains for E5.
    ASSERT_TRUE(archive_.deleteSessions({rows[1].id}, error)) << error.toStdString();
    std::vector<gloss::Reading> readings;
    bool single = false;
    ASSERT_TRUE(archive_.readingsOf(e5, readings, single, error));
    ASSERT_EQ(readings.size(), 1u);
    EXPECT_FLOAT_EQ(readings[0].gloss60, 52.0f);
    // Importing the deleted measurements brings them back.
    ArchivedSession again = archivedSession("E5", 50, {50, 51}, "2026-03-01 08:00:00");
    // Deleted measurements no longer count as archived, so importing them adds a session again.
    EXPECT_EQ(archive_.importSession(again, error), ArchiveWrite::Added);
}

TEST_P(ArchiveStoreTest, AnotherStationsSaveIsNoticed) {
    int calls = 0;
    archive_.setChangeListener([&calls] { ++calls; });
    SessionArchive other;
    QString error;
    ASSERT_TRUE(other.open(settings_, file_, &error)) << error.toStdString();
    ArchivedSession s = archivedSession("F6", 50, {50}, "2026-03-01 08:00:00", "line-9");
    ASSERT_EQ(other.saveSession(s, error), ArchiveWrite::Added) << error.toStdString();
    // SQLite reports another connection's write only when checked; PostgreSQL delivers it through
    // the event loop, polled here for up to about 4 s.
    if (GetParam() == Backend::Sqlite) {
        EXPECT_TRUE(archive_.checkForChanges());
    } else {
        for (int i = 0; i < 100 && calls == 0; ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(20);
        }
    }
    // Exactly one call: the single save must not be reported twice.
    EXPECT_EQ(calls, 1);
}

INSTANTIATE_TEST_SUITE_P(Backends, ArchiveStoreTest, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         backendName);

}  // namespace
}  // namespace lumetra::testing
