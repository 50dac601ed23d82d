// Every save of the test page's file writes its session; an archive that
// cannot be reached never stops the save and gets the session later.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <map>

#include "archive/save_archiver.h"
#include "archive/session_archive.h"
#include "measure/samples.h"
#include "measure/test_document.h"
#include "tests/standards/store_fixture.h"

namespace lumetra::testing {
namespace {

// The archiver asks settings_ and the facts through callbacks, records files it could not archive
// in a marker file in the temporary folder, and reports each notice into notices_. The document
// starts with standard K1.
class ArchiveSaveTest : public StoreFixture {
protected:
    void SetUp() override {
        StoreFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(files_.isValid());
        SaveArchiver::Setup setup;
        setup.settings = [this] { return settings_; };
        setup.libraryFile = file_;
        setup.pendingMarker = files_.filePath(QStringLiteral("archive.pending"));
        setup.facts = [] {
            return SessionFacts{QStringLiteral("line-1"), QStringLiteral("Li"), QStringLiteral("TR-380"),
                                QStringLiteral("V7.02"), QDateTime(QDate(2026, 5, 1), QTime(9, 0))};
        };
        // Collected so tests can check how often, and in which order, the user was told.
        setup.notice = [this](ArchiveNotice n) { notices_.push_back(n); };
        archiver_ = std::make_unique<SaveArchiver>(setup);
        gloss::StandardRecord standard = gloss::makeStandard({25, 50, 75}, 100);
        standard.setName("K1");
        document_.setStandard(standard);
    }

    // The page's save: the file is written, then the archiver is told.
    QString saveAs(const QString& name) {
        const QString path = files_.filePath(name);
        gloss::TestFileSource source;
        source.version = "V7.02";
        source.model = "TR-380";
        EXPECT_TRUE(document_.writeFile(path.toStdString(), source).ok());
        archiver_->documentSaved(document_, path);
        return path;
    }
    // A 60° value of 50 gives the reading {25, 50, 75}.
    void measure(float at60) { document_.appendTest(gloss::makeTest({at60 / 2, at60, at60 + 25})); }
    // The archive out of reach: the server takes no connections and drops the
    // open ones, or the library file is away.
    void archiveDown(bool down) {
        // For PostgreSQL, new connections are refused and this database's open sessions are ended.
        // For SQLite, the library file is renamed away and back.
        if (GetParam() == Backend::Postgres) {
            allowConnections(!down);
            QString why;
            if (down) {
                ASSERT_TRUE(sharedPostgresServer(&why)->admin(
                    QStringLiteral(
                        "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = '%1'")
                        .arg(settings_.name),
                    &why))
                    << why.toStdString();
            }
        } else if (down) {
            ASSERT_TRUE(QFile::rename(file_, file_ + QStringLiteral(".away")));
        } else {
            ASSERT_TRUE(QFile::rename(file_ + QStringLiteral(".away"), file_));
        }
    }
    // Opens its own connection each time, so it reports what is stored rather than what the
    // archiver holds.
    std::vector<ArchiveRow> sessions() {
        SessionArchive archive;
        QString error;
        std::vector<ArchiveRow> rows;
        EXPECT_TRUE(archive.open(settings_, file_, &error)) << error.toStdString();
        EXPECT_TRUE(archive.queryPage({}, std::nullopt, 100, rows, error)) << error.toStdString();
        return rows;
    }

    QTemporaryDir files_;
    gloss::TestDocument document_;
    std::unique_ptr<SaveArchiver> archiver_;
    std::vector<ArchiveNotice> notices_;
};

// Two saves to one path give one session with both readings. Of 50 and 53 against K1's 50, only 53
// is counted out of tolerance.
TEST_P(ArchiveSaveTest, SavingAgainUpdatesTheSession) {
    measure(50);
    const QString path = saveAs(QStringLiteral("k1.vkg"));
    measure(53);
    saveAs(QStringLiteral("k1.vkg"));
    const std::vector<ArchiveRow> rows = sessions();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].readings, 2);
    EXPECT_EQ(rows[0].outOfTolerance, 1);
    EXPECT_EQ(rows[0].station, QStringLiteral("line-1"));
    EXPECT_EQ(rows[0].operatorName, QStringLiteral("Li"));
    EXPECT_EQ(rows[0].standardName, QStringLiteral("K1"));
    // The stored path is absolute even though the file was named relative to the folder.
    EXPECT_EQ(rows[0].filePath, QFileInfo(path).absoluteFilePath());
    EXPECT_TRUE(notices_.empty());
}

TEST_P(ArchiveSaveTest, ArchiveDownWhileSavingCatchesUpAtTheNextSave) {
    measure(50);
    saveAs(QStringLiteral("k1.vkg"));
    archiveDown(true);
    measure(51);
    const QString first = saveAs(QStringLiteral("k1.vkg"));  // the session's update waits
    measure(52);
    const QString second = saveAs(QStringLiteral("k2.vkg"));  // a new session waits too
    ASSERT_FALSE(HasFailure());
    EXPECT_TRUE(QFile::exists(first));
    EXPECT_TRUE(QFile::exists(second));
    // Both waiting files are kept, in the order saved, and k1 appears once even though its session
    // existed before.
    EXPECT_EQ(archiver_->pending().files(),
              (QStringList{QFileInfo(first).absoluteFilePath(), QFileInfo(second).absoluteFilePath()}));
    // Two missed saves raise the Missed notice only once.
    EXPECT_EQ(notices_, std::vector<ArchiveNotice>{ArchiveNotice::Missed});  // told once

    archiveDown(false);
    measure(53);
    // The first save after the archive returns also stores every waiting file, then reports
    // CaughtUp.
    saveAs(QStringLiteral("k3.vkg"));
    EXPECT_TRUE(archiver_->pending().files().isEmpty());
    EXPECT_EQ(notices_, (std::vector<ArchiveNotice>{ArchiveNotice::Missed, ArchiveNotice::CaughtUp}));
    std::map<int, int> readingsPerSession;
    for (const ArchiveRow& row : sessions()) ++readingsPerSession[row.readings];
    // k1 with its update, k2 and k3; k1's first state is not kept beside it.
    EXPECT_EQ(readingsPerSession, (std::map<int, int>{{2, 1}, {3, 1}, {4, 1}}));
}

INSTANTIATE_TEST_SUITE_P(Backends, ArchiveSaveTest, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         backendName);

}  // namespace
}  // namespace lumetra::testing
