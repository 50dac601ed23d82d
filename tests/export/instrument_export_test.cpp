// Saving downloaded standards into a folder: the safe file names, the plan
// with its numbered duplicates, the existing-file policies, failures that do
// not stop the others, the CSV format read back by Python's csv module, the
// workbooks read back by FreeXL, and the standard file read back by the test
// data reader.
#include <gtest/gtest.h>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>

#include "export/instrument_export.h"
#include "tests/export/freexl_reader.h"
#include "tests/export/instrument_list_fixture.h"
#include "tests/export/test_files.h"

namespace gloss::xls::testing {
namespace {

namespace fs = std::filesystem;

const DataRow kHeadings = {"名称/序号", "测试时间", "20度",     "20度差值", "60度",
                           "60度差值",  "85度",     "85度差值", "容差"};

TEST(SafeFileStem, ReplacesOnlyUnsafeCharacters) {
    const struct {
        std::string gbk;
        std::string stem;
    } cases[] = {
        {"\xb1\xea\xd7\xbc"
         "A1",
         "标准A1"},  // an ordinary name stays as it is
        {"a b.c", "a b.c"},
        {"../x", "_._x"},
        {"..", "_."},
        {".hid", "_hid"},
        {"/etc", "_etc"},
        {"a\\b", "a_b"},
        {"-rf", "_rf"},
        {"a-b", "a-b"},  // only a leading '-'
        {"\x01\x1f"
         "a",
         "__a"},
        {"\xff"
         "b",
         "_b"},  // a byte that starts no character
        {"\x81"
         "/",
         "__"},  // a lead byte does not swallow the '/' after it
        {"a:b*", "a_b_"},
        {"<|>?\"", "_____"},
        {"CON", "CON_"},
        {"lpt1", "lpt1_"},
        {"COM10", "COM10"},
        {"", "_"},
        {"\xd6\xd0/..", "中_.."},
    };
    for (const auto& c : cases) EXPECT_EQ(safeFileStem(c.gbk), c.stem) << "name bytes: " << c.gbk;
}

TEST(PlanExportFiles, EveryFileStaysInTheFolderAndSameNamesAreNumbered) {
    StandardList list;
    std::vector<StandardToMake> wanted;
    for (const std::string& name : hostileNames()) wanted.push_back({name});
    for (const char* name : {"A", "a", "A", "a/b", "a:b", "A (2)"}) wanted.push_back({name});
    fillList(list, wanted);
    std::vector<int> all;
    for (int i = 0; i < list.count(); ++i) all.push_back(i);
    all.push_back(list.count());  // cannot be fetched: left out

    const auto plan = planExportFiles(list, all, "/data/out", ExportFormat::Csv);
    ASSERT_EQ(int(plan.size()), list.count());
    std::set<std::string> paths;
    for (const PlannedFile& file : plan) {
        const fs::path path(file.path);
        EXPECT_EQ(path.parent_path(), fs::path("/data/out")) << file.path;
        EXPECT_EQ(path.lexically_normal().parent_path(), fs::path("/data/out")) << file.path;
        EXPECT_EQ(path.extension(), ".csv");
        EXPECT_NE(path.filename().string()[0], '.');
        EXPECT_NE(path.filename().string()[0], '-');
        EXPECT_TRUE(paths.insert(file.path).second) << "two standards share " << file.path;
    }
    const std::size_t n = hostileNames().size();
    EXPECT_EQ(plan[n + 0].path, "/data/out/A.csv");
    EXPECT_EQ(plan[n + 1].path, "/data/out/a (2).csv");  // only case differs
    EXPECT_EQ(plan[n + 2].path, "/data/out/A (3).csv");
    // "a\\b" of the hostile names took "a_b" already.
    EXPECT_EQ(plan[n + 3].path, "/data/out/a_b (2).csv");
    EXPECT_EQ(plan[n + 4].path, "/data/out/a_b (3).csv");
    EXPECT_EQ(plan[n + 5].path, "/data/out/A (2) (2).csv");
}

class FolderExportTest : public ::testing::Test {
protected:
    FolderExportSettings settings(ExportFormat format, ExistingFilePolicy policy) const {
        FolderExportSettings s;
        s.format = format;
        s.folder = out_;
        s.policy = policy;
        s.model = "TR-380";
        s.templatePath = templatePath(templateFileName(1));
        s.csvHeadings = kHeadings;
        return s;
    }
    std::vector<FileReport> run(const StandardList& list, const std::vector<int>& indexes,
                                const FolderExportSettings& s) {
        FolderExport job(list, indexes, s, [this](const std::string& path) {
            asked_.push_back(path);
            return answer_;
        });
        while (!job.finished()) job.saveNext();
        return job.reports();
    }
    static void put(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

    TempFolder temp_;
    std::string out_ = temp_.file("GlossData/2024");  // does not exist yet
    std::vector<std::string> asked_;
    bool answer_ = true;
};

// Two standards named "A" and a file "A.xls" from before the save, or none.
TEST_F(FolderExportTest, TwoStandardsOfOneNameUnderEachPolicy) {
    StandardList list;
    fillList(list, {{"A", 1, 40.0f}, {"A", 3, 60.0f}});
    const struct {
        ExistingFilePolicy policy;
        bool fileBefore;
        bool answer;
        FileOutcome first;
        bool asked;
    } cases[] = {
        {ExistingFilePolicy::Skip, false, true, FileOutcome::Written, false},
        {ExistingFilePolicy::Skip, true, true, FileOutcome::Skipped, false},
        {ExistingFilePolicy::Overwrite, false, true, FileOutcome::Written, false},
        {ExistingFilePolicy::Overwrite, true, true, FileOutcome::Written, false},
        {ExistingFilePolicy::Ask, false, true, FileOutcome::Written, false},
        {ExistingFilePolicy::Ask, true, true, FileOutcome::Written, true},
        {ExistingFilePolicy::Ask, true, false, FileOutcome::Skipped, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "policy " << int(c.policy) << " file before " << c.fileBefore
                                          << " answer " << c.answer);
        fs::remove_all(out_);
        fs::create_directories(out_);
        if (c.fileBefore)
            put(out_ + "/A.xls", "older");
        asked_.clear();
        answer_ = c.answer;
        const auto reports = run(list, {0, 1}, settings(ExportFormat::Workbook, c.policy));
        ASSERT_EQ(reports.size(), 2u);
        EXPECT_EQ(reports[0].path, out_ + "/A.xls");
        EXPECT_EQ(reports[0].outcome, c.first);
        // The second "A" has a file of its own, whatever the policy.
        EXPECT_EQ(reports[1].path, out_ + "/A (2).xls");
        EXPECT_EQ(reports[1].outcome, FileOutcome::Written);
        EXPECT_EQ(asked_, c.asked ? std::vector<std::string>{out_ + "/A.xls"} : std::vector<std::string>{});
        EXPECT_EQ(fileText(out_ + "/A.xls") == "older", c.first == FileOutcome::Skipped);
        // Each file holds its own standard: 1 and 3 records.
        const std::pair<std::string, std::string> files[] = {{out_ + "/A.xls", "1"},
                                                             {out_ + "/A (2).xls", "3"}};
        for (const auto& [path, records] : files) {
            if (fileText(path) == "older")
                continue;
            const auto sheets = readWithFreeXl(path);
            ASSERT_TRUE(sheets) << path;
            EXPECT_EQ(sheets->at(0).text.at({3, 2}), records) << path;
        }
        // Saving the same selection again meets the same two names.
        asked_.clear();
        const auto again = run(list, {0, 1}, settings(ExportFormat::Workbook, ExistingFilePolicy::Skip));
        EXPECT_EQ(again[0].outcome, FileOutcome::Skipped);
        EXPECT_EQ(again[1].outcome, FileOutcome::Skipped);
        EXPECT_EQ(temp_.fileCount(), 1u);
    }
}

TEST_F(FolderExportTest, HostileNamesWriteOnlyInsideTheFolder) {
    StandardList list;
    std::vector<StandardToMake> wanted;
    for (const std::string& name : hostileNames()) wanted.push_back({name, 1});
    fillList(list, wanted);
    std::vector<int> all;
    for (int i = 0; i < list.count(); ++i) all.push_back(i);
    for (ExportFormat format : {ExportFormat::Workbook, ExportFormat::Csv}) {
        const auto reports = run(list, all, settings(format, ExistingFilePolicy::Overwrite));
        for (const FileReport& r : reports) EXPECT_EQ(r.outcome, FileOutcome::Written) << r.path << r.detail;
    }
    // The temporary folder holds only the export folder, and that only files.
    std::vector<std::string> outside;
    for (const auto& entry : fs::recursive_directory_iterator(temp_.file(""))) {
        if (entry.path().parent_path() != fs::path(out_) && entry.path() != fs::path(out_) &&
            entry.path() != fs::path(temp_.file("GlossData"))) {
            outside.push_back(entry.path().string());
        } else if (entry.path().parent_path() == fs::path(out_)) {
            EXPECT_TRUE(entry.is_regular_file()) << entry.path();
        }
    }
    EXPECT_TRUE(outside.empty()) << outside.front();
    EXPECT_EQ(std::distance(fs::directory_iterator(out_), {}), 2 * list.count());
    EXPECT_TRUE(fs::exists(out_ + "/_._x.xls"));
    EXPECT_TRUE(fs::exists(out_ + "/中_...csv"));
}

TEST_F(FolderExportTest, OneFailedFileDoesNotStopTheOthers) {
    StandardList list;
    fillList(list, {{"A"}, {"B"}, {"C"}});
    fs::create_directories(out_ + "/B.xls");  // a folder where B's file goes
    auto reports = run(list, {0, 1, 2}, settings(ExportFormat::Workbook, ExistingFilePolicy::Overwrite));
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[0].outcome, FileOutcome::Written);
    EXPECT_EQ(reports[1].outcome, FileOutcome::Failed);
    EXPECT_EQ(reports[1].failure, FileFailure::NotAFile);
    EXPECT_EQ(reports[2].outcome, FileOutcome::Written);

    // A missing template fails every workbook with its own reason.
    FolderExportSettings noTemplate = settings(ExportFormat::Workbook, ExistingFilePolicy::Overwrite);
    noTemplate.templatePath = temp_.file("missing.xls");
    reports = run(list, {0, 2}, noTemplate);
    for (const FileReport& r : reports) EXPECT_EQ(r.failure, FileFailure::TemplateMissing);

    // A folder that cannot be made (a file stands in its way) fails each file, saying why.
    put(temp_.file("blocked"), "a file");
    FolderExportSettings blocked = settings(ExportFormat::Csv, ExistingFilePolicy::Overwrite);
    blocked.folder = temp_.file("blocked/sub");
    reports = run(list, {0, 1}, blocked);
    for (const FileReport& r : reports) {
        EXPECT_EQ(r.outcome, FileOutcome::Failed);
        EXPECT_EQ(r.failure, FileFailure::FolderNotMade);
        EXPECT_FALSE(r.detail.empty());
    }
}

// Python's csv module reads the file back: the BOM is taken as UTF-8's, the
// Chinese headings and name arrive whole, the decimals carry '.', and a name
// with a comma and a quote stays one cell.
TEST_F(FolderExportTest, CsvReadsBackWithPythonsCsvModuleAndDecimalsIgnoreTheLocale) {
    auto locale = std::make_unique<CommaDecimalLocale>(temp_.file("locales"));
    ASSERT_TRUE(locale->active()) << "localedef could not make de_DE.UTF-8";
    char probe[16];
    std::snprintf(probe, sizeof probe, "%1.2f", 1.5);
    EXPECT_STREQ(probe, "1,50");  // the locale is in force
    StandardList list;
    fillList(list, {{"\xb1\xea,\"A", 2, 50.0f}});  // 标,"A
    const auto reports = run(list, {0}, settings(ExportFormat::Csv, ExistingFilePolicy::Skip));
    const auto workbook = run(list, {0}, settings(ExportFormat::Workbook, ExistingFilePolicy::Skip));
    // The locale goes before the checks: FreeXL and Python must not run under it.
    locale.reset();
    ASSERT_EQ(reports.at(0).outcome, FileOutcome::Written);
    const std::string path = reports[0].path;
    EXPECT_EQ(fileText(path).substr(0, 3), "\xEF\xBB\xBF");
    // The workbook written meanwhile has '.' decimals too.
    const auto sheets = readWithFreeXl(workbook.at(0).path);
    ASSERT_TRUE(sheets);
    EXPECT_EQ(sheets->at(0).text.at({6, 4}), "51.26");

    const std::string script = temp_.file("read.py");
    put(script,
        "import csv, sys\n"
        "with open(sys.argv[1], newline='', encoding='utf-8-sig') as f:\n"
        "    rows = list(csv.reader(f))\n"
        "with open(sys.argv[2], 'w', encoding='utf-8') as out:\n"
        "    for row in rows: out.write('|'.join(row) + '\\n')\n");
    const std::string dump = temp_.file("rows.txt");
    ASSERT_EQ(std::system(("python3 " + script + " '" + path + "' " + dump).c_str()), 0);
    EXPECT_EQ(fileText(dump),
              "名称/序号|测试时间|20度|20度差值|60度|60度差值|85度|85度差值|容差\n"
              "标,\"A|2024-05-06 07:08:09|10.25|-|50.00|-|80.50|-|1.50\n"
              "1|2024-05-06 07:09:09|11.00|0.75|51.26|1.26|79.00|-1.50|\n"
              "2|2024-05-06 07:10:09|11.00|0.75|52.26|2.26|79.00|-1.50|\n");
    // The single-angle model leaves only 60°, as the workbook does.
    FolderExportSettings single = settings(ExportFormat::Csv, ExistingFilePolicy::Overwrite);
    single.model = "tr300";
    run(list, {0}, single);
    ASSERT_EQ(std::system(("python3 " + script + " '" + path + "' " + dump).c_str()), 0);
    EXPECT_NE(fileText(dump).find("\n1|2024-05-06 07:09:09|-|-|51.26|1.26|-|-|\n"), std::string::npos);
}

// A name that starts like a formula would run as one in a spreadsheet
// program: it arrives as text behind an apostrophe. Negative numbers, the
// lone "-" of an empty difference and names with the sign inside stay whole.
TEST(InstrumentCsv, NamesThatStartLikeAFormulaStayText) {
    const struct {
        std::string name;
        std::string cell;  // as it stands in the file
    } cases[] = {
        {"=1+2", "'=1+2"},     {"+A1", "'+A1"},       {"-A1", "'-A1"}, {"@SUM", "'@SUM"}, {"\tA1", "'\tA1"},
        {"\rA1", "\"'\rA1\""}, {"=A,B", "\"'=A,B\""}, {"-", "-"},      {"-1.5", "-1.5"},  {"+2", "+2"},
        {"A=1", "A=1"},        {"1-2", "1-2"},        {"--1", "'--1"}, {"-.", "'-."},     {"=", "'="},
    };
    for (const auto& c : cases) {
        StandardList list;
        fillList(list, {{c.name, 1, 50.0f}});
        const std::string csv = instrumentCsv(list, 0, kHeadings, "TR-380");
        // The standard's row follows the heading line; its name is its first cell.
        const std::size_t row = csv.find("\r\n") + 2;
        EXPECT_EQ(csv.substr(row, c.cell.size() + 1), c.cell + ",") << c.name;
        // Record rows keep their negative differences as numbers.
        EXPECT_NE(csv.find("\r\n1,2024-05-06 07:09:09,11.00,0.75,51.26,1.26,79.00,-1.50,\r\n"),
                  std::string::npos)
            << c.name;
    }
}

TEST(StandardFile, ChosenStandardsReadBackWithTheirRecords) {
    TempFolder temp;
    StandardList list;
    fillList(list, {{"S0", 1}, {"\xb1\xea", 3, 70.0f}, {"S2", 0}});
    const std::string path = temp.file("chosen.vkg");
    const std::vector<int> chosen = {1, 2, 7};  // 7 cannot be fetched and is left out
    for (const char* version : {"V7.02", "V8.10"}) {
        SCOPED_TRACE(version);
        TestFileSource source;
        source.version = version;
        source.model = "TR-380";
        source.capacity = {314, 127};
        ASSERT_TRUE(writeStandardFile(list, chosen, path, source).ok());
        StandardList back;
        ASSERT_TRUE(readTestFile(path, nullptr, back, nullptr).ok());
        ASSERT_EQ(back.count(), 2);
        EXPECT_EQ(StandardEntry::decode(std::span(back.item(0)->entry, 28)).name, "\xb1\xea");
        EXPECT_EQ(back.recordCount(0), 3);
        EXPECT_FLOAT_EQ(RecordEntry::decode(std::span(back.record(0, 2), 28)).gloss60, 73.26f);
        EXPECT_EQ(StandardEntry::decode(std::span(back.item(1)->entry, 28)).name, "S2");
        EXPECT_EQ(back.recordCount(1), 0);
    }
    // A standard longer than the layout keeps is found before writing.
    StandardList longer;
    fillList(longer, {{"S", 3}, {"L", 101}});
    EXPECT_FALSE(recordCapExcess(longer, std::vector<int>{0}, "V7.02"));
    const auto excess = recordCapExcess(longer, std::vector<int>{0, 1}, "V7.02");
    ASSERT_TRUE(excess);
    EXPECT_EQ(excess->index, 1);
    EXPECT_EQ(excess->records, 101);
    EXPECT_EQ(excess->cap, 100);
    EXPECT_FALSE(recordCapExcess(longer, std::vector<int>{0, 1}, "V8.10"));

    // The file counts its standards in one byte: more are refused, nothing is written.
    StandardList many;
    fillList(many, std::vector<StandardToMake>(256, {"M", 0}));
    std::vector<int> all(256);
    for (int i = 0; i < 256; ++i) all[i] = i;
    const std::string big = temp.file("many.vkg");
    EXPECT_EQ(writeStandardFile(many, all, big, {}).status, TestFileStatus::TooManyStandards);
    EXPECT_FALSE(fs::exists(big));
}

}  // namespace
}  // namespace gloss::xls::testing
