// Importing files into the archive: every standard of a test data file is a
// session, measurements already archived add nothing, and a file that cannot
// be read fails alone.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <map>

#include "archive/archive_import.h"
#include "archive/session_archive.h"
#include "measure/samples.h"
#include "measure/test_data_file.h"
#include "tests/standards/store_fixture.h"

namespace lumetra::testing {
namespace {

// Each test gets a fresh temporary folder holding two readable test data files and one unreadable
// one, with an archive opened on the backend the test is instantiated for.
class ArchiveImportTest : public StoreFixture {
protected:
    void SetUp() override {
        StoreFixture::SetUp();
        // Stops when the base setup skipped the test or failed fatally, so the archive is never
        // opened with settings the base did not prepare.
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(files_.isValid());
        QString error;
        ASSERT_TRUE(archive_.open(settings_, file_, &error)) << error.toStdString();
        // Two standards of three and two readings, and a file of one.
        writeFile("memory.vkg", {{"M1", {50, 51, 52}}, {"M2", {30, 31}}});
        writeFile("single.vkg", {{"S1", {70}}});
        QFile spoilt(path("spoilt.vkg"));
        ASSERT_TRUE(spoilt.open(QIODevice::WriteOnly));
        // These bytes do not form a test data file, so every import that lists this file counts it
        // in failedFiles.
        spoilt.write("not a test data file");
    }
    struct Standard {
        std::string name;
        std::vector<float> at60;
    };
    // Each standard's readings attach to the entry just appended, at index count() - 1. The clock
    // is shared across standards and moves 60 s before each reading: in memory.vkg, M1 reads at
    // 09:01 to 09:03 and M2 at 09:04 and 09:05.
    void writeFile(const char* name, const std::vector<Standard>& standards) {
        gloss::StandardList list;
        gloss::LocalSeconds t = gloss::toLocalSeconds(2026, 4, 1, 9, 0, 0);
        for (const Standard& s : standards) {
            // Every standard gets the same values; only the names and the middle value of the
            // readings differ.
            gloss::StandardRecord standard = gloss::makeStandard({20, 50, 80}, t);
            standard.setName(s.name);
            list.append(standard.entry());
            for (float v : s.at60)
                list.appendRecord(list.count() - 1, gloss::makeTest({20, v, 80}, t += 60).entry());
        }
        gloss::TestFileSource source;
        source.version = "V8.01";
        source.model = "TR-380";
        // The model written here is what the archived rows must report, because the facts passed
        // to import leave the model empty.
        ASSERT_TRUE(gloss::writeTestFile(path(name).toStdString(), list, source).ok());
    }
    QString path(const char* name) const { return files_.filePath(QString::fromLatin1(name)); }
    ArchiveImportCounts import(const QStringList& files) {
        // Station and operator come from these facts; the two empty fields are the meter's model
        // and version, which the import takes from each file instead.
        const SessionFacts facts{QStringLiteral("line-1"),
                                 QStringLiteral("Li"),
                                 {},
                                 {},
                                 QDateTime(QDate(2026, 5, 1), QTime(9, 0))};
        return importFiles(archive_, files, facts);
    }

    QTemporaryDir files_;
    SessionArchive archive_;
};

// The steps share one archive, so each step's counts depend on what the earlier steps already
// stored.
TEST_P(ArchiveImportTest, AddsEachStandardOnceAndFailsFilesAlone) {
    struct Step {
        const char* what;
        QStringList files;
        int added, skipped, failed;
    };
    const QString copied = path("copy.vkg");
    // Same bytes under another name: the copy must be skipped, so duplicates are recognised by the
    // measurements rather than by the path.
    ASSERT_TRUE(QFile::copy(path("single.vkg"), copied));
    // Reversing the file order in the second step still skips all three sessions. A missing file
    // counts as failed like the spoilt one, and neither stops the other file in its step.
    const Step steps[] = {
        {"first import", {path("memory.vkg"), path("single.vkg")}, 3, 0, 0},
        {"the same files again", {path("single.vkg"), path("memory.vkg")}, 0, 3, 0},
        {"a copy under another name, beside a spoilt file", {path("spoilt.vkg"), copied}, 0, 1, 1},
        {"a file that is not there", {path("missing.xls")}, 0, 0, 1},
    };
    for (const Step& s : steps) {
        const ArchiveImportCounts counts = import(s.files);
        EXPECT_EQ(counts.added, s.added) << s.what;
        EXPECT_EQ(counts.skipped, s.skipped) << s.what;
        EXPECT_EQ(counts.failedFiles, s.failed) << s.what;
    }
    std::vector<ArchiveRow> rows;
    QString error;
    ASSERT_TRUE(archive_.queryPage({}, std::nullopt, 10, rows, error));
    // Three sessions after four imports shows that skipped and failed files added no rows.
    ASSERT_EQ(rows.size(), 3u);
    std::map<QString, int> readings;
    // Keyed by standard name, so the comparison does not depend on the order the page returns.
    for (const ArchiveRow& r : rows) readings[r.standardName] = r.readings;
    EXPECT_EQ(readings,
              (std::map<QString, int>{
                  {QStringLiteral("M1"), 3}, {QStringLiteral("M2"), 2}, {QStringLiteral("S1"), 1}}));
    for (const ArchiveRow& r : rows) EXPECT_EQ(r.model, QStringLiteral("TR-380")) << "the file's own meter";
}

// Every test runs once against SQLite and once against PostgreSQL; backendName names each
// instance.
INSTANTIATE_TEST_SUITE_P(Backends, ArchiveImportTest, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         backendName);

}  // namespace
}  // namespace lumetra::testing
