// lumetra --capability: the real program writes a file's capability as CSV or
// JSON without a window, and its exit status says what went wrong.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include "measure/local_time.h"
#include "measure/samples.h"
#include "measure/test_data_file.h"
#include "tests/app/program_run.h"

namespace {

using apptest::ProgramRun;

ProgramRun lumetra(const QStringList& arguments) {
    // Every run of the real program here gets up to 60 s.
    return apptest::runLumetra(arguments, 60000);
}

// Standard 90 / 52 / 98 GU with tolerance 6; at 60° the test rows are 50, 52
// and 54 (mean 52, s 2, Cp = Cpk = 1); at 20° they do not spread.
class CapabilityCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // Both files hold the same readings; only the model differs, and the TR-300 file's figures
        // come out for 60° alone.
        writeFile("in.vkg", "TR-380");
        writeFile("single.vkg", "TR-300");
    }
    void writeFile(const char* name, const char* model) {
        gloss::StandardList list;
        auto standard =
            gloss::makeStandard({90.0f, 52.0f, 98.0f}, gloss::toLocalSeconds(2026, 3, 2, 9, 0, 0));
        standard.setName("W-01");
        standard.setTolerance(6.0f);
        list.append(standard.entry());
        // Each test is {20°, 60°, 85°} = {90, v, v + 46}: at 85° that is 96, 98 and 100, mean 98
        // and s 2, while 20° stays 90 in all three.
        for (float v : {50.0f, 52.0f, 54.0f})
            list.appendRecord(0, gloss::makeTest({90.0f, v, v + 46.0f}, 1000u).entry());
        gloss::TestFileSource source;
        source.version = "V7.02";
        source.model = model;
        // ok() is asserted, so a failed write stops the fixture before any run.
        ASSERT_TRUE(gloss::writeTestFile(path(name).toStdString(), list, source).ok());
    }
    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    QTemporaryDir dir;
};

// Limits are the standard's value ± tolerance 6: 90 gives 84 to 96, 52 gives 46 to 58 and 98 gives
// 92 to 104. Cp = (usl − lsl) / (6 s) = 12 / 12 = 1 at 60° and 85°; at 20° s is 0, so cp and cpk
// stay empty.
const char* const kThreeAngles =
    "angle,n,mean,sd,min,max,lsl,usl,cp,cpk\n"
    "20,3,90.0000,0.0000,90.0000,90.0000,84.0000,96.0000,,\n"
    "60,3,52.0000,2.0000,50.0000,54.0000,46.0000,58.0000,1.0000,1.0000\n"
    "85,3,98.0000,2.0000,96.0000,100.0000,92.0000,104.0000,1.0000,1.0000\n";

TEST_F(CapabilityCommandTest, WritesTheFiguresOfATestFileAndOfAWorkbook) {
    ProgramRun run = lumetra({"--capability", path("in.vkg")});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    // CSV is written when no --format is given.
    EXPECT_EQ(run.out.toStdString(), kThreeAngles);
    EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();

    // The workbook of the same file holds the same rows (the standard is not one of them).
    for (const char* workbook : {"in.xls", "in.XLSX"}) {
        // An .xls and an .xlsx, the latter with an upper-case extension, are both made by
        // --convert from the same file.
        ASSERT_EQ(lumetra({"--convert", path("in.vkg"), path(workbook)}).status, 0) << workbook;
        run = lumetra({"--capability", path(workbook), "--format", "csv"});
        ASSERT_EQ(run.status, 0) << workbook << ": " << run.err.toStdString();
        EXPECT_EQ(run.out.toStdString(), kThreeAngles) << workbook;
    }

    run = lumetra({"--capability", path("single.vkg")});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_EQ(run.out.toStdString(),
              "angle,n,mean,sd,min,max,lsl,usl,cp,cpk\n"
              "60,3,52.0000,2.0000,50.0000,54.0000,46.0000,58.0000,1.0000,1.0000\n");
}

TEST_F(CapabilityCommandTest, WritesJsonWithNullForUndefinedFigures) {
    // --standard counts from 1, and the file has one standard.
    const ProgramRun run = lumetra({"--capability", path("in.vkg"), "--format", "json", "--standard", "1"});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.startsWith(QStringLiteral(
        "{\"standard\": {\"name\": \"W-01\", \"value\": {\"20\": 90.0000, \"60\": 52.0000, \"85\": 98.0000}, "
        "\"tolerance\": 6.0000},")))
        << run.out.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral(
        "{\"angle\": 20, \"n\": 3, \"mean\": 90.0000, \"sd\": 0.0000, \"min\": 90.0000, \"max\": 90.0000, "
        "\"lsl\": 84.0000, \"usl\": 96.0000, \"cp\": null, \"cpk\": null}")))
        << run.out.toStdString();
    // The object closes with guidance, which is null for this file.
    EXPECT_TRUE(run.out.endsWith(QStringLiteral("\"guidance\": null}\n"))) << run.out.toStdString();
}

TEST_F(CapabilityCommandTest, ExitStatusSaysWhatWentWrong) {
    QFile junk(path("junk.vkg"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a test data file");
    junk.close();
    struct Case {
        QStringList arguments;
        int status;
    };
    // Status 1 marks an input that cannot be read or lacks the chosen standard, as in.vkg has only
    // one; status 2 marks a wrong command line: an unknown format, standard 0, no file or two, a
    // .txt input, --station given with a file, an impossible --from date, an unknown option.
    const std::vector<Case> cases = {
        {{"--capability", path("missing.vkg")}, 1},
        {{"--capability", path("junk.vkg")}, 1},
        {{"--capability", path("in.vkg"), "--standard", "2"}, 1},
        {{"--capability", path("in.vkg"), "--format", "xml"}, 2},
        {{"--capability", path("in.vkg"), "--standard", "0"}, 2},
        {{"--capability"}, 2},
        {{"--capability", path("in.vkg"), path("single.vkg")}, 2},
        {{"--capability", path("in.txt")}, 2},
        {{"--capability", path("in.vkg"), "--station", "A"}, 2},
        {{"--capability", "--archive", "--from", "2026-02-30"}, 2},
        {{"--capability", path("in.vkg"), "--bogus"}, 2},
    };
    for (const Case& c : cases) {
        const ProgramRun run = lumetra(c.arguments);
        EXPECT_EQ(run.status, c.status) << c.arguments.join(' ').toStdString();
        // Whatever the failure, nothing reaches standard output and the message carries the
        // program's prefix.
        EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
        EXPECT_TRUE(run.err.startsWith(QStringLiteral("lumetra: "))) << run.err.toStdString();
    }
}

// An option Lumetra does not know ends with the usage, not with the window.
TEST(CommandLineOptions, AnUnknownOptionPrintsTheUsage) {
    // A shorter limit of 20 s, since an unknown option must end the program at once.
    const ProgramRun run = apptest::runLumetra({"--no-such-option"}, 20000);
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(run.err.contains(QStringLiteral("unknown option --no-such-option"))) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("Usage: lumetra"))) << run.err.toStdString();
}

}  // namespace

// The program is run through QProcess, which wants an application object.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
