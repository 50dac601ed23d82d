// The capability of an archive selection: the filter's readings, judged
// against the most recent session's standard; one standard name only.
#include <gtest/gtest.h>

#include "archive/archive_capability.h"
#include "archive/session_archive.h"
#include "tests/archive/archive_sessions.h"
#include "tests/standards/store_fixture.h"

namespace lumetra::testing {
namespace {

// Each test runs on a fresh archive holding three G7 sessions and one H8 session; the G7 session
// of 04-10 is the newest and carries the widened tolerance 4 and target 52.
class ArchiveCapabilityTest : public StoreFixture {
protected:
    void SetUp() override {
        StoreFixture::SetUp();
        // archive_ is opened only when the base setup neither skipped nor failed.
        if (IsSkipped() || HasFatalFailure())
            return;
        QString error;
        ASSERT_TRUE(archive_.open(settings_, file_, &error)) << error.toStdString();
        // Saved third but dated last, so "newest" is judged by session time, not by order of
        // saving.
        ArchivedSession newest = archivedSession("G7", 52, {53, 54}, "2026-04-10 08:00:00", "line-2");
        newest.tolerance = 4.0f;  // the standard was re-measured and widened
        // Any result other than Failed is accepted for each save.
        for (ArchivedSession s : {archivedSession("G7", 50, {49, 51}, "2026-04-01 08:00:00"),
                                  archivedSession("G7", 50, {50}, "2026-04-05 08:00:00", "line-2"), newest,
                                  archivedSession("H8", 30, {30, 31}, "2026-04-07 08:00:00")})
            ASSERT_NE(archive_.saveSession(s, error), ArchiveWrite::Failed) << error.toStdString();
    }

    SessionArchive archive_;
};

// Traced: all G7 gives readings 49, 51, 50, 53, 54, target 52 and tolerance 4 from 04-10; ending
// on 04-09 drops that session, leaving 3 readings judged at 50 with tolerance 2; line-2 gives 50,
// 53, 54; no name mixes G7 and H8; from 2027 nothing is found.
TEST_P(ArchiveCapabilityTest, SelectionTakesTheNewestStandardAndAllReadings) {
    struct Case {
        const char* what;
        ArchiveFilter filter;
        ArchiveSelectionResult result;
        std::size_t readings;
        float target60;
        float tolerance;
    };
    // A null QDate leaves that end of the date range open.
    const QDate none;
    const Case cases[] = {
        {"one name, every station", filterOf(none, none, QStringLiteral("G7")), ArchiveSelectionResult::Ready,
         5, 52, 4},
        {"one name before the new standard", filterOf(none, QDate(2026, 4, 9), QStringLiteral("G7")),
         ArchiveSelectionResult::Ready, 3, 50, 2},
        {"one station", filterOf(none, none, {}, QStringLiteral("line-2")), ArchiveSelectionResult::Ready, 3,
         52, 4},
        {"two names", filterOf(none, none), ArchiveSelectionResult::SeveralStandards, 0, 0, 0},
        {"nothing", filterOf(QDate(2027, 1, 1), none), ArchiveSelectionResult::NoSessions, 0, 0, 0},
    };
    for (const Case& c : cases) {
        gloss::CapabilitySelection selection;
        QString error;
        EXPECT_EQ(capabilitySelectionOf(archive_, c.filter, selection, error), c.result) << c.what;
        // For refusals only the result is checked here; the refusal's text and empty readings are
        // checked in the next test.
        if (c.result != ArchiveSelectionResult::Ready)
            continue;
        EXPECT_EQ(selection.standardName, "G7") << c.what;
        EXPECT_EQ(selection.readings.size(), c.readings) << c.what;
        EXPECT_FLOAT_EQ(selection.target.value.gloss60, c.target60) << c.what;
        EXPECT_FLOAT_EQ(selection.target.tolerance, c.tolerance) << c.what;
        EXPECT_FALSE(selection.singleAngle) << c.what;
    }
}

TEST_P(ArchiveCapabilityTest, RefusalNamesTheStandards) {
    gloss::CapabilitySelection selection;
    QString error;
    ASSERT_EQ(capabilitySelectionOf(archive_, {}, selection, error),
              ArchiveSelectionResult::SeveralStandards);
    // The error quotes each standard name found, so both G7 and H8 appear.
    EXPECT_TRUE(error.contains(QStringLiteral("\"G7\""))) << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("\"H8\""))) << error.toStdString();
    EXPECT_TRUE(selection.readings.empty());
}

TEST_P(ArchiveCapabilityTest, ReadingsKeepTheirOrderAndSingleAngleNeedsEverySession) {
    ArchiveFilter g7;
    g7.standardName = QStringLiteral("G7");
    gloss::CapabilitySelection selection;
    QString error;
    ASSERT_EQ(capabilitySelectionOf(archive_, g7, selection, error), ArchiveSelectionResult::Ready);
    std::vector<float> at60;
    for (const gloss::Reading& r : selection.readings) at60.push_back(r.gloss60);
    // Readings follow session time and then their order within each session.
    EXPECT_EQ(at60, (std::vector<float>{49, 51, 50, 53, 54}));

    // A J9 selection with only a TR-300 session is single-angle; adding one of the default model
    // turns it off, so every session must qualify.
    ArchivedSession single = archivedSession("J9", 50, {50, 51}, "2026-04-01 08:00:00");
    single.model = QStringLiteral("TR-300");
    ASSERT_NE(archive_.saveSession(single, error), ArchiveWrite::Failed);
    ArchiveFilter j9;
    j9.standardName = QStringLiteral("J9");
    ASSERT_EQ(capabilitySelectionOf(archive_, j9, selection, error), ArchiveSelectionResult::Ready);
    EXPECT_TRUE(selection.singleAngle);
    ArchivedSession both = archivedSession("J9", 50, {52}, "2026-04-02 08:00:00");
    ASSERT_NE(archive_.saveSession(both, error), ArchiveWrite::Failed);
    ASSERT_EQ(capabilitySelectionOf(archive_, j9, selection, error), ArchiveSelectionResult::Ready);
    EXPECT_FALSE(selection.singleAngle);
}

// Every test runs once on SQLite and once on Postgres, each instance named by backendName.
INSTANTIATE_TEST_SUITE_P(Backends, ArchiveCapabilityTest,
                         ::testing::Values(Backend::Sqlite, Backend::Postgres), backendName);

}  // namespace
}  // namespace lumetra::testing
