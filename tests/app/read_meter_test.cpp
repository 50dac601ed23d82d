// lumetra --read-meter: the real program reads a simulated meter without a
// window and saves what it holds as a standard file, workbooks or CSV files;
// a meter that does not answer, a lost link or an output it cannot write end
// with status 1 and nothing half-written, wrong arguments with 2.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>

#include "export/cexcel.h"
#include "measure/test_data_file.h"
#include "protocol/records.h"
#include "sim/simulator.h"
#include "tests/app/program_run.h"

namespace {

using apptest::ProgramRun;

// Every run goes through runLumetra with its two-minute default, so a run that hangs fails its
// check with status -1 instead of stalling the suite.
ProgramRun lumetra(const QStringList& arguments) {
    return apptest::runLumetra(arguments);
}

class ReadMeterTest : public ::testing::Test {
protected:
    // Each test writes only inside this temporary folder; if the folder could not be made, the
    // test stops before any run.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    // The simulator is released here, before the fixture's temporary folder is destroyed.
    void TearDown() override { sim.reset(); }

    // A V7 "TR-380" holding 3 standards of 4 records (STD001 to STD003).
    void startMeter() {
        gloss::sim::SimOptions options;
        options.instrument.version = "V7.10";
        options.instrument.model = "TR-380";
        options.memory = gloss::sim::MemorySource::Generated;
        // The first two values give the 3 standards and the 4 records per standard that every
        // count below relies on.
        options.generate = {3, 4, 5, false};
        sim = std::make_unique<gloss::sim::Simulator>(options);
        std::string error;
        ASSERT_TRUE(sim->start(error)) << error;
    }
    // After an unplug fault this path is empty, which the failure test checks before plugging the
    // meter back in.
    QString port() const { return QString::fromStdString(sim->slavePath()); }
    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }

    QTemporaryDir dir;
    std::unique_ptr<gloss::sim::Simulator> sim;
};

TEST_F(ReadMeterTest, SavesTheMeterByTheEndingOfTheOutput) {
    startMeter();
    // Requests are counted as a difference, so the ones made while the simulator started do not
    // enter the check on this run.
    const auto requestsBefore = sim->stats().requests;

    ProgramRun run = lumetra({"--read-meter", port(), path("meter.vkg"), "--language", "0"});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    // Version, identification, capacity, then the short read: 100 slot heads and 3 x 127 blocks.
    EXPECT_EQ(sim->stats().requests - requestsBefore, 3u + 100 + 3 * 127);
    // Progress goes to standard error, and its last line names the final slot and block of each
    // phase.
    EXPECT_TRUE(run.err.contains(QStringLiteral("slot 100 of 100"))) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("381 of 381"))) << run.err.toStdString();
    // 3 + 100 + 381 requests would give hundreds of lines if each were reported, so at most 30
    // lines shows progress is sampled.
    EXPECT_LE(run.err.count(u'\n'), 30) << "a line per tenth of each phase, not per block";
    gloss::StandardList read;
    gloss::TestFileSource source;
    ASSERT_TRUE(gloss::readTestFile(path("meter.vkg").toStdString(), nullptr, read, nullptr, &source).ok());
    EXPECT_EQ(source.version, "V7.10");
    EXPECT_EQ(source.model, "TR-380");
    ASSERT_EQ(read.count(), 3);
    for (int i = 0; i < 3; ++i) {
        // Each standard's name is decoded from the first 32 bytes of its stored entry and must
        // follow the meter's order.
        EXPECT_EQ(gloss::StandardEntry::decode(std::span(read.item(i)->entry, 32)).name,
                  "STD00" + std::to_string(i + 1));
        EXPECT_EQ(read.recordCount(i), 4);
    }

    // For a workbook ending, the output's stem names a folder and each standard gets its own
    // workbook inside it.
    for (const char* ending : {".xls", ".xlsx"}) {
        const QString out = path("books") + QLatin1String(ending);
        run = lumetra({"--read-meter", port(), out, "--language", "1"});
        ASSERT_EQ(run.status, 0) << ending << run.err.toStdString();
        for (const char* stem : {"STD001", "STD002", "STD003"}) {
            const QString name = QLatin1String(stem) + QLatin1String(ending);
            gloss::xls::CExcel book(QDir(path("books")).filePath(name).toStdString(), "Sheet1");
            std::string summary;
            ASSERT_EQ(book.open(), 1) << name.toStdString();
            ASSERT_EQ(book.getCell(1, 1, summary), 1);
            // With language 1, cell (1, 1) holds a summary counting 1 standard and its 4 records.
            EXPECT_EQ(summary, "1条标准样, 4条测试样") << name.toStdString();
        }
    }
    // Both endings write into the same books folder, so 3 standards times 2 endings give 6 files.
    EXPECT_EQ(QDir(path("books")).entryList(QDir::Files).size(), 6);

    run = lumetra({"--read-meter", port(), path("sheets.csv")});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    QFile csv(QDir(path("sheets")).filePath(QStringLiteral("STD002.csv")));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    // Each CRLF ends one row: 1 heading row plus 1 standard plus 4 records gives 6.
    EXPECT_EQ(csv.readAll().count("\r\n"), 1 + 1 + 4) << "headings, the standard, its records";
    EXPECT_EQ(QDir(path("sheets")).entryList(QDir::Files).size(), 3);
}

TEST_F(ReadMeterTest, FailuresEndWithStatusOneAndWriteNothing) {
    startMeter();
    // A plain file stands where a folder would have to be, so nothing can be written or made
    // beneath it.
    QFile blocker(path("file-not-folder"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    struct Case {
        const char* name;
        const char* fault;  // told to the meter before the run, or none
        QString out;
        const char* says;
    };
    const Case cases[] = {
        {"no answer", "fault mute", path("a.vkg"), "no answer"},
        {"unplugged during the read", "fault unplug at block 300", path("b.vkg"), "lost"},
        {"a standard file that cannot be written", nullptr, path("file-not-folder/c.vkg"), "c.vkg"},
        {"a folder that cannot be made", nullptr, path("file-not-folder/d.csv"), "file-not-folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.fault) {
            // rfind with position 0 only matches at the start, so this checks that the meter's
            // reply begins with "ok".
            ASSERT_EQ(sim->control(c.fault).rfind("ok", 0), 0u);
        }
        // A 500 ms answer timeout keeps the no-answer case short.
        const ProgramRun run = lumetra({"--read-meter", port(), c.out, "--answer-timeout", "500"});
        EXPECT_EQ(run.status, 1) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QString::fromLatin1(c.says))) << run.err.toStdString();
        EXPECT_FALSE(QFile::exists(c.out));
        // Faults are cleared and an unplugged meter is plugged back in, so every case starts with
        // a working meter.
        sim->control("clear faults");
        if (sim->slavePath().empty())
            sim->control("plug");
    }
    EXPECT_EQ(lumetra({"--read-meter", path("no-such-port"), path("e.vkg")}).status, 1);
    EXPECT_FALSE(QFile::exists(path("e.vkg")));
}

TEST_F(ReadMeterTest, WrongArgumentsEndWithStatusTwo) {
    // Each list is wrong in one way: a missing output, an ending the program does not save, a zero
    // timeout, or an extra mode option.
    const QStringList cases[] = {
        {"--read-meter", "/dev/null"},
        {"--read-meter", "/dev/null", path("out.txt")},
        {"--read-meter", "/dev/null", path("out.vkg"), "--answer-timeout", "0"},
        {"--read-meter", "/dev/null", path("out.vkg"), "--convert"},
    };
    for (const QStringList& arguments : cases) {
        const ProgramRun run = lumetra(arguments);
        EXPECT_EQ(run.status, 2) << arguments.join(' ').toStdString();
        EXPECT_TRUE(run.err.startsWith(QStringLiteral("lumetra: "))) << run.err.toStdString();
    }
    // Wrong arguments must leave the temporary folder without any file or folder.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
}

}  // namespace
