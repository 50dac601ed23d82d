// The layouts of writeTestWorkbook, writeInstrumentWorkbook and
// readTestWorkbook: what lands in which cell (checked with FreeXL), what reads
// back, and the checks and limits of reading.
#include <gtest/gtest.h>

#include <cmath>

#include "export/cexcel.h"
#include "tests/export/freexl_reader.h"
#include "tests/export/layout_fixture.h"

namespace gloss::xls {
namespace {

using namespace testing;
using Cells = std::map<std::pair<unsigned, unsigned>, std::string>;

// Fails the calling test unless FreeXL reads the file with sheets named Sheet1 and Sheet2; it
// returns only the first sheet's text, keyed by (row, column).
Cells cellsOf(const std::string& path) {
    const auto sheets = readWithFreeXl(path);
    EXPECT_TRUE(sheets);
    if (!sheets)
        return {};
    EXPECT_EQ((*sheets)[0].name, "Sheet1");
    EXPECT_EQ((*sheets)[1].name, "Sheet2");
    return (*sheets)[0].text;
}

// Missing cells become "", so a row compares equal to a fixed-width vector whatever the writer
// left empty.
std::vector<std::string> rowOf(const Cells& cells, unsigned row, unsigned columns) {
    std::vector<std::string> out;
    for (unsigned c = 0; c < columns; ++c) {
        auto it = cells.find({row, c});
        out.push_back(it == cells.end() ? "" : it->second);
    }
    return out;
}

TEST(TestWorkbookLayout, PutsEveryValueInItsCell) {
    TempFolder folder;
    const StandardRecord standard = sampleStandard("标样1");
    const auto records = sampleRecords(12);
    struct Case {
        const char* what;
        bool withStandard;
        std::string model;
        std::string summary;
        std::vector<std::string> standardRow;  // row 5 when a standard is written
        std::vector<std::string> firstRecord;  // row 5 or 6
    };
    // The differences follow from the standard: 80.10 - 88.40 = -8.30, 90.20 - 92.50 = -2.30 and
    // 95.30 - 97.10 = -1.80. For tr300 only 60° is written, and without a standard there is
    // nothing to subtract, so both give "-".
    const std::vector<Case> cases = {
        {"standard",
         true,
         "TR-380",
         "1条标准样, 12条测试样",
         {"标样1", "2024-02-29 12:00:00", "88.40", "-", "92.50", "-", "97.10", "-", "2.50"},
         {"1", "2024-03-01 00:00:00", "80.10", "-8.30", "90.20", "-2.30", "95.30", "-1.80"}},
        {"single angle",
         true,
         "tr300",
         "1条标准样, 12条测试样",
         {"标样1", "2024-02-29 12:00:00", "-", "-", "92.50", "-", "-", "-", "2.50"},
         {"1", "2024-03-01 00:00:00", "-", "-", "90.20", "-2.30", "-", "-"}},
        {"no standard",
         false,
         "TR-380",
         "0条标准样, 12条测试样",
         {},
         {"1", "2024-03-01 00:00:00", "80.10", "-", "90.20", "-", "95.30", "-"}},
    };
    for (const Case& c : cases) {
        const std::string path = folder.file(std::string(c.what) + ".xls");
        ASSERT_EQ(
            writeTestWorkbook(path, c.withStandard ? &standard : nullptr, records, writeContext(c.model)), 1)
            << c.what;
        const Cells cells = cellsOf(path);
        EXPECT_EQ(cells.at({1, 1}), c.summary) << c.what;
        EXPECT_EQ(rowOf(cells, 2, 3), (std::vector<std::string>{"", "型号", c.model})) << c.what;
        EXPECT_EQ(rowOf(cells, 3, 3), (std::vector<std::string>{"", "记录数", "12"})) << c.what;
        // Row 1, column 9 is where ChecksOfReading types a sample counter; a fresh write leaves it
        // empty.
        EXPECT_EQ(cells.count({1, 9}), 0u) << c.what;
        EXPECT_EQ(cells.at({4, 2}), "20度") << c.what;  // the template's column titles stay
        // The standard takes row 5 when it is written, which pushes the first record down by one.
        const unsigned first = c.withStandard ? 6 : 5;
        if (c.withStandard) {
            EXPECT_EQ(rowOf(cells, 5, 9), c.standardRow) << c.what;
        }
        EXPECT_EQ(rowOf(cells, first, 8), c.firstRecord) << c.what;
        // Record 12 is k = 11 of sampleRecords, 671 s after midnight, and nothing follows it.
        EXPECT_EQ(rowOf(cells, first + 11, 2), (std::vector<std::string>{"12", "2024-03-01 00:11:11"}))
            << c.what;
        EXPECT_EQ(cells.count({first + 12, 0}), 0u) << c.what;
    }
}

TEST(TestWorkbookLayout, ReadsBackWhatWasWritten) {
    TempFolder folder;
    const StandardRecord standard = sampleStandard("标样1");
    struct Case {
        const char* what;
        bool withStandard;
        std::string model;
        int count;
        WorkbookInstrument instrument;
    };
    // A linked instrument of the file's own model and an unlinked one of any model both read
    // without a mismatch; the last two cases take the reader to 10,000 rows and to none.
    const std::vector<Case> cases = {
        {"standard, not linked", true, "TR-380", 12, {}},
        {"no standard", false, "TR-380", 3, {}},
        {"single angle", true, "tr300", 2, {}},
        {"same model linked", true, "TR-380", 5, {true, "TR-380", "V8.01", 1000}},
        {"10,000 samples of any model, not linked", true, "XY-1", 10000, {}},
        {"no samples", true, "TR-380", 0, {}},
    };
    for (const Case& c : cases) {
        const auto records = sampleRecords(c.count);
        // The same path is written again for every case, and its upper-case ending is still taken
        // as .xls.
        const std::string path = folder.file("book.XLS");
        ASSERT_EQ(
            writeTestWorkbook(path, c.withStandard ? &standard : nullptr, records, writeContext(c.model)), 1)
            << c.what;
        TestWorkbookContent content;
        ASSERT_EQ(readTestWorkbook(path, c.instrument, content, {}), 1) << c.what;
        EXPECT_TRUE(content.cleared);
        EXPECT_FALSE(content.modelMismatch);
        // Without a written standard the file gives no model back.
        EXPECT_EQ(content.fileModel, c.withStandard ? c.model : "") << c.what;
        EXPECT_EQ(content.sampleCounter, 0);
        ASSERT_EQ(content.standard.has_value(), c.withStandard) << c.what;
        const bool single = c.model == "tr300";
        if (c.withStandard) {
            const StandardRecord& s = *content.standard;
            EXPECT_EQ(s.name(), standard.name()) << c.what;
            EXPECT_EQ(s.time(), standard.time()) << c.what;
            // A single-angle file holds "-" at 20° and 85°, which reads back as 0.
            EXPECT_FLOAT_EQ(s.reading().gloss20, single ? 0.0f : 88.4f) << c.what;
            EXPECT_FLOAT_EQ(s.reading().gloss60, 92.5f) << c.what;
            EXPECT_FLOAT_EQ(s.reading().gloss85, single ? 0.0f : 97.1f) << c.what;
            EXPECT_FLOAT_EQ(s.tolerance(), 2.5f) << c.what;
        }
        ASSERT_EQ(content.samples.size(), records.size()) << c.what;
        for (std::size_t k = 0; k < records.size(); ++k) {
            const Reading want = records[k].reading(), got = content.samples[k].reading();
            ASSERT_EQ(content.samples[k].time(), records[k].time()) << c.what << " " << k;
            // 0.005 is half of the second decimal the cells keep.
            ASSERT_NEAR(got.gloss20, single ? 0.0f : want.gloss20, 0.005) << c.what << " " << k;
            ASSERT_NEAR(got.gloss60, want.gloss60, 0.005) << c.what << " " << k;
            ASSERT_NEAR(got.gloss85, single ? 0.0f : want.gloss85, 0.005) << c.what << " " << k;
        }
    }
}

// A station whose desktop runs in a ',' locale (Qt puts it in force at start)
// reads the '.' decimals of its own workbooks, and of any spreadsheet program's.
TEST(TestWorkbookLayout, ReadsDecimalsWhateverTheLocale) {
    TempFolder folder;
    const StandardRecord standard = sampleStandard("标样1");
    const auto records = sampleRecords(3);
    const std::string path = folder.file("book.xls");
    ASSERT_EQ(writeTestWorkbook(path, &standard, records, writeContext("TR-380")), 1);
    TestWorkbookContent content;
    {
        // The locale only lives for the read inside this block; ASSERT_TRUE stops the test when
        // localedef cannot build it, since the read would then not be tested in a ',' locale.
        const CommaDecimalLocale locale(folder.file("locales"));
        ASSERT_TRUE(locale.active()) << "localedef could not make de_DE.UTF-8";
        ASSERT_EQ(readTestWorkbook(path, {}, content, {}), 1);
    }
    ASSERT_TRUE(content.standard.has_value());
    EXPECT_FLOAT_EQ(content.standard->reading().gloss60, 92.5f);
    EXPECT_FLOAT_EQ(content.standard->tolerance(), 2.5f);
    ASSERT_EQ(content.samples.size(), records.size());
    for (std::size_t k = 0; k < records.size(); ++k)
        EXPECT_NEAR(content.samples[k].reading().gloss60, records[k].reading().gloss60, 0.005) << k;
}

// Rewrites cells of a written workbook, as a user would in a spreadsheet program.
void editCells(const std::string& path, const std::vector<std::tuple<int, int, std::string>>& edits) {
    // A failing ASSERT here returns only from editCells, so the test then goes on to read a file
    // that may not hold the edits.
    CExcel excel(path, "Sheet1");
    ASSERT_EQ(excel.open(), 1);
    for (const auto& [r, c, text] : edits) ASSERT_EQ(excel.setCell(r, c, text), 1);
    ASSERT_EQ(excel.save(), 1);
}

// Each case writes with the TR-380 model, may edit cells, then reads with the given instrument and
// checks the result, whether a mismatch was flagged and shown once, what of the standard and
// samples came back, and the counter.
TEST(TestWorkbookLayout, ChecksOfReading) {
    TempFolder folder;
    const StandardRecord standard = sampleStandard();
    const WorkbookInstrument notLinked;
    const WorkbookInstrument otherModel{true, "TR-300", "V8.01", 1000};
    const WorkbookInstrument v7{true, "TR-380", "V7.02", 0};
    struct Case {
        const char* what;
        bool withStandard;
        int count;
        std::vector<std::tuple<int, int, std::string>> edits;
        WorkbookInstrument instrument;
        int result;
        bool mismatch;
        bool standardRead;  // a non-zero standard
        std::size_t samples;
        int counter;
    };
    // Another linked model gives 0 and a zeroed standard unless there are no records; more than
    // 100 records give 0 for a V7 instrument, flagged as a mismatch only when a standard is
    // written; a summary without a comma, or one announcing 9 rows where 3 exist, gives 0; a
    // summary of another language still gives counts; "1, 2" reads only 2 of the 3 rows.
    const std::vector<Case> cases = {
        {"another model linked", true, 4, {}, otherModel, 0, true, false, 0, 0},
        {"another model linked, no records", true, 0, {}, otherModel, 1, true, false, 0, 0},
        {"record count over a V7 instrument's 100", true, 101, {}, v7, 0, true, false, 0, 0},
        {"samples over the limit without a standard", false, 101, {}, v7, 0, false, false, 0, 0},
        {"summary without a comma", true, 3, {{1, 1, "1条标准样"}}, notLinked, 0, false, true, 0, 0},
        {"sample counter", true, 3, {{1, 9, "37"}}, notLinked, 1, false, true, 3, 37},
        {"more records announced than rows",
         true,
         3,
         {{1, 1, "1条标准样, 9条测试样"}},
         notLinked,
         0,
         false,
         true,
         3,
         0},
        {"summary of another language",
         true,
         2,
         {{1, 1, "1 standard(s), 2 test sample(s)"}},
         notLinked,
         1,
         false,
         true,
         2,
         0},
        {"records cut short", true, 3, {{1, 1, "1, 2"}}, notLinked, 1, false, true, 2, 0},
    };
    for (const Case& c : cases) {
        const std::string path = folder.file("check.xls");
        ASSERT_EQ(writeTestWorkbook(path, c.withStandard ? &standard : nullptr, sampleRecords(c.count),
                                    writeContext("TR-380")),
                  1)
            << c.what;
        if (!c.edits.empty())
            editCells(path, c.edits);
        // Counts calls of the modelMismatch message, so each read must show it exactly once when
        // it sets modelMismatch, and never otherwise.
        int mismatchShown = 0;
        WorkbookMessages messages;
        messages.modelMismatch = [&] { ++mismatchShown; };
        TestWorkbookContent content;
        EXPECT_EQ(readTestWorkbook(path, c.instrument, content, messages), c.result) << c.what;
        EXPECT_EQ(content.modelMismatch, c.mismatch) << c.what;
        EXPECT_EQ(mismatchShown, c.mismatch ? 1 : 0) << c.what;
        EXPECT_EQ(content.standard.has_value(), c.withStandard) << c.what;
        if (content.standard) {
            // A standard that was found but not read compares equal to a default StandardRecord.
            EXPECT_EQ(*content.standard == StandardRecord{}, !c.standardRead) << c.what;
        }
        EXPECT_EQ(content.samples.size(), c.samples) << c.what;
        EXPECT_EQ(content.sampleCounter, c.counter) << c.what;
    }
}

TEST(TestWorkbookLayout, AFailedWriteLeavesThePreviousFile) {
    TempFolder folder;
    const std::string path = folder.file("previous.xls");
    const StandardRecord standard = sampleStandard();
    ASSERT_EQ(writeTestWorkbook(path, &standard, sampleRecords(2), writeContext("TR-380")), 1);
    // The bytes of the good file, to see that neither failed write below touches it.
    const std::string before = fileText(path);

    int missingShown = 0;
    std::vector<std::string> errors;
    WorkbookWriteContext noTemplate = writeContext("TR-380");
    // The template sits in a folder that does not exist, so the write gives 0 and the
    // templateMissing message is shown once.
    noTemplate.templatePath = folder.file("Template/none.xls");
    noTemplate.messages.templateMissing = [&] { ++missingShown; };
    EXPECT_EQ(writeTestWorkbook(path, &standard, sampleRecords(5), noTemplate), 0);
    EXPECT_EQ(missingShown, 1);

    // More rows than a worksheet holds: the write stops at the first cell that does not fit.
    WorkbookWriteContext context = writeContext("TR-380");
    context.messages.engineError = [&](const std::string& text) { errors.push_back(text); };
    // With the standard in row 5, record k lands in row 6 + k, so the last of 65531 records wants
    // row 65536, one past the last row index a BIFF8 sheet has (65535); the engine error is
    // reported once and the write gives 0.
    EXPECT_EQ(writeTestWorkbook(path, &standard, sampleRecords(65531), context), 0);
    EXPECT_EQ(errors.size(), 1u);

    EXPECT_EQ(fileText(path), before);
    // Only the first file is in the folder, so neither failed write left a partial or temporary
    // file behind.
    EXPECT_EQ(folder.fileCount(), 1u);
    // A path of another ending is refused before anything is written.
    EXPECT_EQ(writeTestWorkbook(folder.file("previous.ods"), &standard, sampleRecords(1), context), 0);
    EXPECT_EQ(folder.fileCount(), 1u);
}

// Writes one standard of a downloaded list, picked by index, with the records the list keeps for
// it, in the English template.
TEST(InstrumentWorkbookLayout, WritesOneDownloadedStandardWithItsRecords) {
    TempFolder folder;
    StandardList list;
    list.append(sampleStandard("A1").entry());
    StandardRecord second = sampleStandard("面板");
    list.append(second.entry());
    // All seven records belong to the standard at index 1, "面板".
    for (const TestRecord& r : sampleRecords(7)) list.appendRecord(1, r.entry());

    const std::string path = folder.file("instrument.xls");
    int missingShown = 0;
    WorkbookWriteContext context = writeContext("TR-380", 0);
    context.messages.templateMissing = [&] { ++missingShown; };
    // With two standards, -1 and 2 are out of range: both give 0 without creating a file or
    // showing templateMissing.
    for (int bad : {-1, 2}) EXPECT_EQ(writeInstrumentWorkbook(list, bad, path, context), 0) << bad;
    EXPECT_EQ(folder.fileCount(), 0u);

    ASSERT_EQ(writeInstrumentWorkbook(list, 1, path, context), 1);
    const Cells cells = cellsOf(path);
    EXPECT_EQ(cells.at({0, 0}), "Gloss Test Data");
    EXPECT_EQ(cells.at({1, 1}), "1 standard(s), 7 test sample(s)");
    EXPECT_EQ(rowOf(cells, 2, 3), (std::vector<std::string>{"", "Model", "TR-380"}));
    EXPECT_EQ(rowOf(cells, 3, 3), (std::vector<std::string>{"", "Records", "7"}));
    EXPECT_EQ(cells.at({5, 0}), "面板");
    // Record 7 is k = 6: 20° is 86.10, which is 2.30 under the standard's 88.40, and its time is 6
    // × 61 = 366 s, that is 00:06:06.
    EXPECT_EQ(rowOf(cells, 12, 4), (std::vector<std::string>{"7", "2024-03-01 00:06:06", "86.10", "-2.30"}));

    TestWorkbookContent content;
    ASSERT_EQ(readTestWorkbook(path, {}, content, {}), 1);
    EXPECT_EQ(content.standard->name(), second.name());
    EXPECT_EQ(content.samples.size(), 7u);

    // A missing template fails an otherwise valid index; this is the only time templateMissing is
    // shown in this test.
    context.templatePath = folder.file("missing.xls");
    EXPECT_EQ(writeInstrumentWorkbook(list, 0, path, context), 0);
    EXPECT_EQ(missingShown, 1);
}

// Each language has its own template, and the summary comes out in the template's language; the
// reader takes each of them back.
TEST(TestWorkbookLayout, EachLanguageHasItsTemplate) {
    TempFolder folder;
    const StandardRecord standard = sampleStandard();
    struct Case {
        int language;
        std::string title, model, firstColumn, summary;
    };
    const Case cases[] = {
        {0, "Gloss Test Data", "Model", "Name / No.", "1 standard(s), 1 test sample(s)"},
        {1, "光泽度测试数据", "型号", "名称/序号", "1条标准样, 1条测试样"},
        {2, "光澤度測試資料", "型號", "名稱/序號", "1條標準樣, 1條測試樣"},
    };
    for (const Case& c : cases) {
        const std::string path = folder.file("lang" + std::to_string(c.language) + ".xls");
        ASSERT_EQ(writeTestWorkbook(path, &standard, sampleRecords(1), writeContext("TR-380", c.language)),
                  1);
        const Cells cells = cellsOf(path);
        EXPECT_EQ(cells.at({0, 0}), c.title);
        EXPECT_EQ(cells.at({2, 1}), c.model);
        EXPECT_EQ(cells.at({4, 0}), c.firstColumn);
        EXPECT_EQ(cells.at({1, 1}), c.summary);
        TestWorkbookContent content;
        EXPECT_EQ(readTestWorkbook(path, {}, content, {}), 1);
        EXPECT_EQ(content.samples.size(), 1u);
    }
}

// Every text that is not a date in range gives 0, the same value as 1970-01-01 00:00:00. Fields
// without leading zeros are accepted, and a date without a time means midnight.
TEST(WorkbookDates, ParseTheLocalDateAndTime) {
    struct Case {
        const char* text;
        LocalSeconds want;
    };
    const Case cases[] = {
        {"2024-02-29 12:00:00", toLocalSeconds(2024, 2, 29, 12, 0, 0)},
        {"1970-01-01 00:00:00", 0},
        {"2099-12-31 23:59:59", kLastSupportedSeconds},
        {"2024-05-06", toLocalSeconds(2024, 5, 6, 0, 0, 0)},
        {"2024-5-6 7:8:9", toLocalSeconds(2024, 5, 6, 7, 8, 9)},
        {"", 0},
        {"-", 0},
        {"45123.5", 0},              // a date a spreadsheet stored as a number
        {"2024-13-01 00:00:00", 0},  // month 13
        {"2023-02-29 00:00:00", 0},  // no such day
        {"1969-12-31 23:59:59", 0},  // before 1970
        {"2100-01-01 00:00:00", 0},  // past the calendar
        {"2024-01-01 24:00:00", 0},
        {"2024-01-01 99999999999:00:00", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(parseWorkbookDate(c.text), c.want) << c.text;
}

// The names are cut to 6 GBK bytes without splitting a two-byte character: "abcdefgh" keeps 6
// bytes, "a面板面" keeps 1 + 2 + 2 = 5, because the third character would end at byte 7. A character
// GBK lacks becomes '?'. Turning the bytes back into UTF-8 and in again must give the same bytes.
TEST(WorkbookNames, KeepGbkNamesThroughTheWorkbook) {
    struct Case {
        std::string utf8;
        std::string gbkBytes;
    };
    const Case cases[] = {
        {"标样1",
         "\xB1\xEA\xD1\xF9"
         "1"},
        {"abcdefgh", "abcdef"},
        {"面板面板", "\xC3\xE6\xB0\xE5\xC3\xE6"},  // cut to whole characters
        {"a面板面", "a\xC3\xE6\xB0\xE5"},
        {"😀x", "?x"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(workbookNameBytes(c.utf8), c.gbkBytes) << c.utf8;
        EXPECT_EQ(workbookNameBytes(gloss::gbkToUtf8(c.gbkBytes)), c.gbkBytes) << c.utf8;
    }
    EXPECT_EQ(gloss::gbkToUtf8("\xB1\xEA\xD1\xF9"), "标样");
    // A byte that is not valid GBK becomes the Unicode replacement character and does not stop the
    // conversion.
    EXPECT_EQ(gloss::gbkToUtf8("a\xFF"), "a\xEF\xBF\xBD");
}

}  // namespace
}  // namespace gloss::xls
