// Workbooks another program saved (LibreOffice, see fixtures/make_fixtures.sh):
// our templates and written workbooks saved again, and a data sheet as a user
// edits it (numbers typed in cells, formulas, rich text, extra sheets, a
// string table split by CONTINUE). They read back, and serve as templates.
#include <gtest/gtest.h>

#include "export/cexcel.h"
#include "tests/export/freexl_reader.h"
#include "tests/export/layout_fixture.h"

namespace gloss::xls {
namespace {

using namespace testing;

// Each case is a file written with the fixture values and saved again by another program; the
// whole write succeeded only if names, times and readings still come back.
TEST(ResavedWorkbooks, ReadBackWhatWeWrote) {
    struct Case {
        const char* file;
        bool withStandard;
        std::size_t samples;
    };
    const Case cases[] = {
        {"resaved_written_zh.xls", true, 12},
        {"resaved_written_en_no_standard.xls", false, 3},
        {"resaved_written_tw_2000.xls", true, 2000},
    };
    // The same standard and samples are built again, so sample k read from any case must match
    // records[k]; 2000 covers the largest case.
    const StandardRecord standard = sampleStandard("标样1");
    const auto records = sampleRecords(2000);
    for (const Case& c : cases) {
        TestWorkbookContent content;
        // An empty instrument and empty messages are passed: nothing is linked, so no model check
        // can refuse the file.
        ASSERT_EQ(readTestWorkbook(fixturePath(c.file), {}, content, {}), 1) << c.file;
        ASSERT_EQ(content.standard.has_value(), c.withStandard) << c.file;
        if (c.withStandard) {
            EXPECT_EQ(content.standard->name(), standard.name()) << c.file;
            EXPECT_EQ(content.standard->time(), standard.time()) << c.file;
            EXPECT_FLOAT_EQ(content.standard->reading().gloss85, 97.1f) << c.file;
            // The model is only expected when a standard was written; without one it reads back
            // empty, as ReadsBackWhatWasWritten shows.
            EXPECT_EQ(content.fileModel, "TR-380");
        }
        ASSERT_EQ(content.samples.size(), c.samples) << c.file;
        for (std::size_t k = 0; k < c.samples; ++k) {
            ASSERT_EQ(content.samples[k].time(), records[k].time()) << c.file << " " << k;
            // 0.005 is half of the last of the two decimals the cells are written with.
            ASSERT_NEAR(content.samples[k].reading().gloss60, records[k].reading().gloss60, 0.005) << k;
        }
    }
}

TEST(ResavedWorkbooks, ReadWhatAUserTypedAndComputed) {
    TestWorkbookContent content;
    // The fixture mixes cells the reader must turn into numbers from text, from typed numbers and
    // from formulas.
    ASSERT_EQ(readTestWorkbook(fixturePath("user_edited.xls"), {}, content, {}), 1);
    ASSERT_TRUE(content.standard);
    const StandardRecord& s = *content.standard;
    EXPECT_EQ(gloss::gbkToUtf8(s.name()), "标样9");  // rich text
    EXPECT_EQ(content.fileModel, "TR-380");
    // 42 sits in the cell that ChecksOfReading edits at row 1, column 9, typed as a number instead
    // of text.
    EXPECT_EQ(content.sampleCounter, 42);  // a typed number
    EXPECT_EQ(s.time(), toLocalSeconds(2024, 2, 29, 12, 0, 0));
    EXPECT_FLOAT_EQ(s.reading().gloss20, 88.4f);
    EXPECT_FLOAT_EQ(s.reading().gloss85, 97.0f);
    EXPECT_FLOAT_EQ(s.tolerance(), 2.5f);
    struct Row {
        LocalSeconds time;
        Reading reading;
    };
    // The third row shows that cells which cannot be read become 0 for that value instead of
    // failing the whole read, which still returns 1.
    const Row rows[] = {
        {toLocalSeconds(2024, 3, 1, 0, 0, 0), {80.1f, 90.2f, 95.25f}},  // 60° from a formula
        {toLocalSeconds(2024, 3, 1, 0, 1, 1), {81.0f, -0.5f, 1000000.0f}},
        {0, {0.0f, 12.34f, 0.0f}},  // month 13, "-", a number kept as text, an empty cell
    };
    ASSERT_EQ(content.samples.size(), 3u);
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(content.samples[k].time(), rows[k].time) << k;
        EXPECT_FLOAT_EQ(content.samples[k].reading().gloss20, rows[k].reading.gloss20) << k;
        EXPECT_FLOAT_EQ(content.samples[k].reading().gloss60, rows[k].reading.gloss60) << k;
        EXPECT_FLOAT_EQ(content.samples[k].reading().gloss85, rows[k].reading.gloss85) << k;
    }

    // The extra sheets and the long string are there too.
    CExcel longSheet(fixturePath("user_edited.xls"), "Long");
    ASSERT_EQ(longSheet.open(), 1);
    std::string text;
    ASSERT_EQ(longSheet.getCell(0, 0, text), 1);
    EXPECT_EQ(text, std::string(9000, 'L'));
}

// Each resaved or user-edited file is used as the template, and the written result is checked with
// FreeXL and read back with readTestWorkbook.
TEST(ResavedWorkbooks, ServeAsTemplates) {
    TempFolder folder;
    const StandardRecord standard = sampleStandard();
    const auto records = sampleRecords(40);
    const char* templates[] = {"resaved_Excel01.xls", "resaved_Excel01_en.xls", "resaved_Excel01_TW.xls",
                               "user_edited.xls"};
    for (const char* name : templates) {
        WorkbookWriteContext context = writeContext("TR-380");
        context.templatePath = fixturePath(name);
        const std::string path = folder.file(std::string("from_") + name);
        ASSERT_EQ(writeTestWorkbook(path, &standard, records, context), 1) << name;
        const auto sheets = readWithFreeXl(path);
        ASSERT_TRUE(sheets) << name;
        // The user added a sheet before the data, so in that file the data sheet is the second
        // one.
        const auto& data = (*sheets)[std::string(name) == "user_edited.xls" ? 1 : 0];
        EXPECT_EQ(data.name, "Sheet1") << name;
        EXPECT_EQ(data.text.at({1, 1}), "1条标准样, 40条测试样") << name;
        // With the standard in row 5, the 40 samples take rows 6 to 45, so the last row index is
        // 45, it holds sample number 40, and the sheet has 46 rows.
        EXPECT_EQ(data.text.at({45, 0}), "40") << name;
        EXPECT_EQ(data.rows, 46u) << name;
        TestWorkbookContent content;
        ASSERT_EQ(readTestWorkbook(path, {}, content, {}), 1) << name;
        EXPECT_EQ(content.samples.size(), 40u) << name;
        if (std::string(name) == "user_edited.xls") {
            // All four sheets of the user's template survive the write, as does the counter typed
            // in it.
            EXPECT_EQ(sheets->size(), 4u);
            EXPECT_EQ((*sheets)[0].text.at({0, 0}), "A sheet the user added before the data.");
            EXPECT_EQ(content.sampleCounter, 42);
        }
    }
}

}  // namespace
}  // namespace gloss::xls
