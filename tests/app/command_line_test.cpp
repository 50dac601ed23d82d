// lumetra --convert: the real program converts test data files and workbooks
// both ways without a window, in the chosen language, and says why it fails.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "export/cexcel.h"
#include "export/compound_file.h"
#include "export/instrument_export.h"
#include "export/workbook_layouts.h"
#include "measure/local_time.h"
#include "measure/test_data_file.h"
#include "tests/app/program_run.h"
#include "tests/common/suite_test_paths.h"
#include "tests/export/hostile_workbooks.h"

namespace {

using apptest::ProgramRun;

ProgramRun lumetra(const QStringList& arguments) {
    // Every run of the real program here gets up to 60 s.
    return apptest::runLumetra(arguments, 60000);
}

// Reads cell (r, c) of Sheet1; a book that does not open or a cell that cannot be read gives
// "<unreadable>", so the comparison fails showing that text instead of stopping the test.
std::string cellText(const QString& path, int r, int c) {
    gloss::xls::CExcel book(path.toStdString(), "Sheet1");
    std::string text;
    if (book.open() != 1 || book.getCell(r, c, text) != 1)
        return "<unreadable>";
    return text;
}

class ConvertTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // One standard A1 with seven tests whose 20° readings run 80 to 86 and whose times are 0,
        // 1000, … 6000. Tests below add to list, which each test gets afresh with its own fixture.
        auto standard =
            gloss::makeStandard({88.4f, 92.5f, 97.1f}, gloss::toLocalSeconds(2024, 2, 29, 12, 0, 0));
        standard.setName("A1");
        list.append(standard.entry());
        for (int k = 0; k < 7; ++k)
            list.appendRecord(
                0, gloss::makeTest({80.0f + float(k), 90.5f, 95.25f}, 1000u * unsigned(k)).entry());
        gloss::TestFileSource source;
        source.version = "V8.01";
        source.model = "TR-380";
        source.capacity = {100, 1000};
        // ok() is asserted: without in.vkg every test would fail for the wrong reason.
        ASSERT_TRUE(gloss::writeTestFile(path("in.vkg").toStdString(), list, source).ok());
    }
    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    QTemporaryDir dir;
    gloss::StandardList list;
};

TEST_F(ConvertTest, ConvertsBothWaysWithoutLosingRows) {
    // --language 1 picks the Simplified Chinese template.
    ProgramRun run = lumetra({"--convert", path("in.vkg"), path("book.xls"), "--language", "1"});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_TRUE(run.err.isEmpty());
    // Cell (1, 1) states the counts of the file read, one standard and seven tests, in Simplified
    // Chinese.
    EXPECT_EQ(cellText(path("book.xls"), 1, 1), "1条标准样, 7条测试样");
    EXPECT_EQ(cellText(path("book.xls"), 2, 2), "TR-380");  // the model of the file read

    // The way back needs no --language; the standard and all seven tests must come through
    // unchanged.
    run = lumetra({"--convert", path("book.xls"), path("back.vkg")});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    gloss::StandardList back;
    ASSERT_TRUE(gloss::readTestFile(path("back.vkg").toStdString(), nullptr, back, nullptr).ok());
    ASSERT_EQ(back.count(), 1);
    const auto original = gloss::StandardRecord::fromEntry(list.item(0)->entry);
    const auto again = gloss::StandardRecord::fromEntry(back.item(0)->entry);
    EXPECT_EQ(again.name(), "A1");
    EXPECT_EQ(again.reading(), original.reading());
    EXPECT_EQ(again.time(), original.time());
    ASSERT_EQ(back.recordCount(0), 7);
    for (int k = 0; k < 7; ++k) {
        // Each test record is a 32-byte entry starting at list.record(0, k).
        const auto a = gloss::TestRecord::fromEntry(std::span(list.record(0, k), 32));
        const auto b = gloss::TestRecord::fromEntry(std::span(back.record(0, k), 32));
        EXPECT_EQ(b.reading(), a.reading()) << k;
        EXPECT_EQ(b.time(), a.time()) << k;
        // Test names come back numbered 1 to 7 in their order.
        EXPECT_EQ(b.name(), std::to_string(k + 1)) << k;
    }
}

TEST_F(ConvertTest, WritesTheTemplateOfTheChosenLanguage) {
    // Indexes 0, 1 and 2 pick English, Simplified and Traditional Chinese; the title in cell (0,
    // 0) shows which template was used.
    const std::pair<const char*, const char*> cases[] = {
        {"0", "Gloss Test Data"}, {"1", "光泽度测试数据"}, {"2", "光澤度測試資料"}};
    for (const auto& [language, title] : cases) {
        const ProgramRun run =
            lumetra({"--convert", path("in.vkg"), path("lang.xls"), "--language", language});
        ASSERT_EQ(run.status, 0) << language << run.err.toStdString();
        EXPECT_EQ(cellText(path("lang.xls"), 0, 0), title) << language;
    }
}

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    // An unreadable file gives empty bytes, which then fail the comparison.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// OUT.csv is the export wizard's CSV file of the standard, in the chosen
// language's headings: from a test data file (the chosen standard of several)
// and from a workbook (its one standard) alike.
TEST_F(ConvertTest, WritesTheExportWizardsCsvFile) {
    // two.vkg gets a second standard B2 with one test; in.vkg, written in SetUp, still holds A1
    // alone.
    auto second = gloss::makeStandard({10.0f, 20.5f, 30.25f}, gloss::toLocalSeconds(2025, 1, 2, 3, 4, 5));
    second.setName("B2");
    list.append(second.entry());
    list.appendRecord(1, gloss::makeTest({11.0f, 21.0f, 31.0f}, 5000u).entry());
    gloss::TestFileSource source;
    source.version = "V8.01";
    source.model = "TR-380";
    source.capacity = {100, 1000};
    ASSERT_TRUE(gloss::writeTestFile(path("two.vkg").toStdString(), list, source).ok());

    const gloss::xls::DataRow english = {"Name / No.", "Test time", "20°",       "20° diff.", "60°",
                                         "60° diff.",  "85°",       "85° diff.", "Tolerance"};
    const gloss::xls::DataRow chinese = {"名称/序号", "测试时间", "20度",     "20度差值", "60度",
                                         "60度差值",  "85度",     "85度差值", "容差"};
    // --standard counts from 1, so 2 is B2, list index 1 in the expected bytes.
    ProgramRun run =
        lumetra({"--convert", path("two.vkg"), path("second.csv"), "--standard", "2", "--language", "0"});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
    // The expected bytes come from the export library itself, so the program must write the
    // wizard's file byte for byte.
    EXPECT_EQ(fileBytes(path("second.csv")).toStdString(),
              gloss::xls::instrumentCsv(list, 1, english, "TR-380"));

    // A workbook holds one standard, so book.CSV made from book.xls matches list index 0; the
    // upper-case extension is accepted too.
    run = lumetra({"--convert", path("in.vkg"), path("book.xls")});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    run = lumetra({"--convert", path("book.xls"), path("book.CSV"), "--language", "1"});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_EQ(fileBytes(path("book.CSV")).toStdString(),
              gloss::xls::instrumentCsv(list, 0, chinese, "TR-380"));
}

// The text of a PDF file, its pages split at form feeds.
QStringList pdfPages(const QString& pdf) {
    QProcess process;
    // -layout keeps the columns in place and "-" sends the text to standard output.
    process.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    // A missing pdftotext, a run over 60 s or a failed exit all give an empty list, which the
    // caller's ASSERT turns into a failure.
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return {};
    QStringList pages = QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\f'));
    // pdftotext ends each page with a form feed, so the split leaves a blank last part that is no
    // page.
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

// The lines on standard error, each of them the program's own: Qt's notes on
// the offscreen platform or the environment ("This plugin does not support
// propagateSizeHints()", "XDG_RUNTIME_DIR not set") would reach a script's log.
QStringList programLines(const QString& err) {
    QStringList lines = err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Every line is checked here, so a stray line fails the calling test; the lines are returned
    // for counting.
    for (const QString& line : lines)
        EXPECT_TRUE(line.startsWith(QStringLiteral("lumetra: ")))
            << "not the program's: " << line.toStdString();
    return lines;
}

TEST_F(ConvertTest, WritesTheReportOfTestFilesAndWorkbooksAsPdf) {
    // A second file with enough samples to break over several pages.
    gloss::StandardList many;
    auto standard = gloss::makeStandard({50.0f, 60.0f, 70.0f}, gloss::toLocalSeconds(2025, 1, 2, 3, 4, 5));
    standard.setName("B2");
    many.append(standard.entry());
    for (int k = 0; k < 90; ++k)
        many.appendRecord(0,
                          gloss::makeTest({50.0f, 60.0f + float(k % 7), 70.0f}, 100u * unsigned(k)).entry());
    gloss::TestFileSource source;
    source.version = "V8.01";
    source.model = "TR-380";
    source.capacity = {100, 1000};
    ASSERT_TRUE(gloss::writeTestFile(path("many.vkg").toStdString(), many, source).ok());
    auto second = gloss::makeStandard({10.0f, 20.0f, 30.0f}, gloss::toLocalSeconds(2025, 6, 7, 8, 9, 10));
    second.setName("C3");
    // two.vkg is many.vkg plus C3 with one test, so the --standard 2 case reports C3 alone.
    many.append(second.entry());
    many.appendRecord(1, gloss::makeTest({11.0f, 21.0f, 31.0f}, 0u).entry());
    ASSERT_TRUE(gloss::writeTestFile(path("two.vkg").toStdString(), many, source).ok());
    // in.xls is the workbook input of the second case.
    ASSERT_EQ(lumetra({"--convert", path("in.vkg"), path("in.xls")}).status, 0);

    const struct {
        const char* input;
        const char* language;
        bool severalPages;
        const char* text;  // a cell the report must show
        // The first standard unless a case names another; only the two.vkg case does.
        const char* standard = "1";
    } cases[] = {{"in.vkg", "0", false, "A1"},
                 {"in.xls", "1", false, "A1"},
                 {"many.vkg", "0", true, "B2"},
                 {"many.vkg", "2", true, "90"},
                 {"two.vkg", "0", false, "C3", "2"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.input) + " language " + c.language);
        const QString pdf = path("report.pdf");
        // Removing the old report keeps a stale PDF from passing for a run that wrote none.
        QFile::remove(pdf);
        const ProgramRun run =
            lumetra({"--convert", path(c.input), pdf, "--language", c.language, "--standard", c.standard});
        ASSERT_EQ(run.status, 0) << run.err.toStdString();
        // Standard error may carry only the program's lines, and on success none at all.
        EXPECT_TRUE(programLines(run.err).isEmpty()) << run.err.toStdString();
        const QStringList pages = pdfPages(pdf);
        ASSERT_FALSE(pages.isEmpty());
        // Seven tests fit on one page; the 90 of many.vkg need more.
        EXPECT_EQ(pages.size() > 1, c.severalPages) << pages.size();
        // Every page must read "Page p, Total n", counting pages from 1.
        for (int p = 0; p < pages.size(); ++p) {
            // pdftotext closes up the footer's double space.
            EXPECT_TRUE(pages[p].simplified().contains(
                QStringLiteral("-- Page %1 , Total %2 --").arg(p + 1).arg(pages.size())))
                << pages[p].toStdString();
        }
        EXPECT_TRUE(pages.join(QString()).contains(QLatin1String(c.text)));
    }

    // An input it cannot read, or a standard the file lacks: a reason and no PDF.
    QFile junk(path("junk.vkg"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a test data file");
    junk.close();
    // junk.vkg cannot be read; in.vkg has one standard, so 2 is missing; two.vkg has two, so 3 is
    // missing.
    const QStringList failing[] = {{"--convert", path("junk.vkg"), path("bad.pdf")},
                                   {"--convert", path("in.vkg"), path("bad.pdf"), "--standard", "2"},
                                   {"--convert", path("two.vkg"), path("bad.pdf"), "--standard", "3"}};
    for (const QStringList& arguments : failing) {
        const ProgramRun run = lumetra(arguments);
        EXPECT_EQ(run.status, 1) << arguments.join(' ').toStdString();
        // Exactly one line, the reason with the program's prefix.
        EXPECT_EQ(programLines(run.err).size(), 1) << run.err.toStdString();
        // All cases share this output path, so it must stay absent after each failure.
        EXPECT_FALSE(QFile::exists(path("bad.pdf")));
    }
}

TEST_F(ConvertTest, FailuresSayWhyAndKeepTheOutput) {
    // A workbook without a standard cannot become a test data file.
    gloss::xls::WorkbookWriteContext context;
    context.templatePath = suite_paths::binDir() + "/Template/Excel01.xls";
    context.model = "TR-380";
    const std::vector<gloss::TestRecord> samples = {gloss::makeTest({1, 2, 3}, 0)};
    // A null standard gives a workbook with one sample and no standard; writeTestWorkbook returns
    // 1 when it wrote the file.
    ASSERT_EQ(gloss::xls::writeTestWorkbook(path("nostd.xls").toStdString(), nullptr, samples, context), 1);
    QFile kept(path("kept.vkg"));
    ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
    // kept.vkg holds known bytes that a failed conversion into it must leave in place.
    kept.write("previous");
    kept.close();

    struct Case {
        QStringList arguments;
        int status;
    };
    // Status 1: the input is missing, has no standard, or lacks standard 2. Status 2: an output
    // extension the program does not write, a language index 7 beyond the 0 to 2 used above, or no
    // output argument.
    const std::vector<Case> cases = {
        {{"--convert", path("missing.vkg"), path("x.xls")}, 1},
        {{"--convert", path("nostd.xls"), path("kept.vkg")}, 1},
        {{"--convert", path("in.vkg"), path("x.txt")}, 2},
        {{"--convert", path("in.vkg"), path("x.xls"), "--standard", "2"}, 1},
        {{"--convert", path("in.vkg"), path("x.xls"), "--language", "7"}, 2},
        {{"--convert", path("in.vkg")}, 2},
        {{"--convert", path("nostd.xls"), path("x.csv")}, 1},
        {{"--convert", path("in.vkg"), path("x.csv"), "--standard", "2"}, 1},
    };
    for (const Case& c : cases) {
        const ProgramRun run = lumetra(c.arguments);
        EXPECT_EQ(run.status, c.status) << c.arguments.join(' ').toStdString();
        EXPECT_TRUE(run.err.startsWith(QStringLiteral("lumetra: "))) << run.err.toStdString();
    }
    // Failed conversions leave no new output file behind.
    EXPECT_FALSE(QFile::exists(path("x.xls")));
    EXPECT_FALSE(QFile::exists(path("x.csv")));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("previous"));

    // --help is no failure: status 0, with the usage on standard output.
    const ProgramRun help = lumetra({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.contains(QStringLiteral("--convert IN OUT")));
}

// Workbooks whose sheet lists would exhaust memory end the conversion with a
// message and status 1, not with an abort.
TEST_F(ConvertTest, HostileWorkbooksAreRefusedWithAMessage) {
    using gloss::xls::testing::HostileSheetList;
    // Each of the three hostile sheet lists is wrapped in a compound file and written as bad.xls,
    // replacing the one before.
    for (HostileSheetList kind : {HostileSheetList::OneWorksheetForAll, HostileSheetList::WorksheetEach,
                                  HostileSheetList::AtTheGlobals}) {
        const char* name = gloss::xls::testing::hostileName(kind);
        std::string error;
        const auto file =
            gloss::xls::makeCompoundFile(gloss::xls::testing::hostileWorkbookStream(kind, 4000), error);
        ASSERT_TRUE(file) << error;
        QFile bad(path("bad.xls"));
        ASSERT_TRUE(bad.open(QIODevice::WriteOnly | QIODevice::Truncate));
        bad.write(reinterpret_cast<const char*>(file->data()), qint64(file->size()));
        bad.close();
        const ProgramRun run = lumetra({"--convert", path("bad.xls"), path("out.vkg")});
        EXPECT_EQ(run.status, 1) << name << run.err.toStdString();
        // The message must call the workbook damaged, and no out.vkg may be left.
        EXPECT_TRUE(run.err.contains(QStringLiteral("damaged"))) << name << run.err.toStdString();
        EXPECT_FALSE(QFile::exists(path("out.vkg"))) << name;
    }
}

// .vkg -> .xlsx -> .vkg, one standard at a time, keeps every standard and
// record of a file with several, in each language's template.
TEST_F(ConvertTest, XlsxKeepsEveryStandardAndRecord) {
    gloss::StandardList several;
    // Standard i gets 40·i + 1 tests, so 1, 41 and 81, tolerances 1.5, 2.5 and 3.5, and test times
    // one second apart.
    for (int i = 0; i < 3; ++i) {
        auto standard = gloss::makeStandard({10.0f * float(i + 1), 55.5f, 90.25f},
                                            gloss::toLocalSeconds(2025, 1 + i, 2, 3, 4, 5));
        standard.setName("S" + std::to_string(i));
        standard.setTolerance(1.5f + float(i));
        several.append(standard.entry());
        for (int k = 0; k < 40 * i + 1; ++k)
            several.appendRecord(i,
                                 gloss::makeTest({float(k) / 4, 60.0f - float(k), 99.9f},
                                                 gloss::toLocalSeconds(2026, 12, 17, 1, 2, 3) + unsigned(k))
                                     .entry());
    }
    gloss::TestFileSource source;
    source.version = "V7.02";
    source.model = "TR-380";
    source.capacity = {100, 100};
    ASSERT_TRUE(gloss::writeTestFile(path("several.vkg").toStdString(), several, source).ok());

    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // Standard i + 1 goes out in language i, so each template carries one standard once.
        const QString number = QString::number(i + 1), language = QString::number(i);
        ProgramRun run = lumetra({"--convert", path("several.vkg"), path("one.xlsx"), "--standard", number,
                                  "--language", language});
        ASSERT_EQ(run.status, 0) << run.err.toStdString();
        run = lumetra({"--convert", path("one.xlsx"), path("one.vkg")});
        ASSERT_EQ(run.status, 0) << run.err.toStdString();
        gloss::StandardList back;
        ASSERT_TRUE(gloss::readTestFile(path("one.vkg").toStdString(), nullptr, back, nullptr).ok());
        // A workbook keeps a single standard, so the file read back holds exactly one.
        ASSERT_EQ(back.count(), 1);
        const auto original = gloss::StandardRecord::fromEntry(several.item(i)->entry);
        const auto again = gloss::StandardRecord::fromEntry(back.item(0)->entry);
        EXPECT_EQ(again.name(), original.name());
        EXPECT_EQ(again.reading(), original.reading());
        EXPECT_EQ(again.tolerance(), original.tolerance());
        EXPECT_EQ(again.time(), original.time());
        ASSERT_EQ(back.recordCount(0), several.recordCount(i));
        for (int k = 0; k < several.recordCount(i); ++k) {
            const auto a = gloss::TestRecord::fromEntry(std::span(several.record(i, k), 32));
            const auto b = gloss::TestRecord::fromEntry(std::span(back.record(0, k), 32));
            // ASSERT stops at the first record that differs rather than reporting up to 81 of
            // them.
            ASSERT_EQ(b.reading(), a.reading()) << k;
            ASSERT_EQ(b.time(), a.time()) << k;
        }
    }
}

// A conversion never writes a part of the records it read: what would lose
// some fails with a message and writes nothing.
TEST_F(ConvertTest, ConversionsThatWouldDropRecordsFail) {
    // A workbook with more samples than a test data file holds per standard.
    gloss::xls::WorkbookWriteContext context;
    context.templatePath = suite_paths::binDir() + "/Template/Excel01.xls";
    context.model = "TR-380";
    const auto standard = gloss::StandardRecord::fromEntry(list.item(0)->entry);
    // One sample beyond kV8FileRecordCap, all of them the same test.
    const std::vector<gloss::TestRecord> many(gloss::kV8FileRecordCap + 1, gloss::makeTest({1, 2, 3}, 0));
    ASSERT_EQ(gloss::xls::writeTestWorkbook(path("many.xls").toStdString(), &standard, many, context), 1);
    // A test data file that ends inside the records of its standard.
    QFile whole(path("in.vkg"));
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();
    QFile cut(path("cut.vkg"));
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    cut.write(bytes.left(int(2 * gloss::kTestFileBlockSize)));  // the header and the first of two blocks
    cut.close();

    // many.xls into .vkg would drop the sample past the cap; cut.vkg into .xls would write only
    // the records before the cut.
    const std::pair<const char*, const char*> cases[] = {{"many.xls", "many.vkg"}, {"cut.vkg", "cut.xls"}};
    for (const auto& [in, out] : cases) {
        // Both conversions must fail with status 1, exactly one program line and no output file.
        const ProgramRun run = lumetra({"--convert", path(in), path(out)});
        EXPECT_EQ(run.status, 1) << in << run.err.toStdString();
        EXPECT_EQ(programLines(run.err).size(), 1) << in << run.err.toStdString();
        EXPECT_FALSE(QFile::exists(path(out))) << in;
    }
}

}  // namespace
