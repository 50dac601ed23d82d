// Excel 2007+ workbooks (".xlsx"): written from the same templates and layout
// as ".xls" workbooks, read back with what other programs save (shared and
// inline strings, numbers, formulas, dates typed as dates), and refused
// without harm when damaged or built to exhaust the reader.
#include <gtest/gtest.h>

#include <filesystem>

#include "export/cexcel.h"
#include "export/compound_file.h"
#include "export/workbook_layouts.h"
#include "export/xlsx_workbook.h"
#include "export/zip_archive.h"
#include "tests/export/layout_fixture.h"
#include "tests/export/workbook_builders.h"
#include "tests/export/xlsx_builders.h"

namespace gloss::xls {
namespace {

using namespace testing;

// Every cell of the data sheet's used area as CExcel reads it, row by row, up to column 10.
std::vector<std::vector<std::string>> dataCells(const std::string& path) {
    // Rows are read until getCell on column 0 does not return 1; the other ten columns are filled
    // with whatever getCell leaves in them. A book that fails to open gives no rows.
    CExcel book(path, "Sheet1");
    std::vector<std::vector<std::string>> rows;
    if (book.open() != 1)
        return rows;
    for (int r = 0;; ++r) {
        std::vector<std::string> row(11);
        if (book.getCell(r, 0, row[0]) != 1)
            break;
        for (int c = 1; c < 11; ++c) book.getCell(r, c, row[std::size_t(c)]);
        rows.push_back(row);
    }
    return rows;
}

// The standard's entry is compared only when both books have one, and samples are compared in
// order; the ASSERT inside the loop stops at the first sample that differs and reports its index.
void expectSameContent(const TestWorkbookContent& a, const TestWorkbookContent& b) {
    ASSERT_EQ(a.standard.has_value(), b.standard.has_value());
    if (a.standard) {
        EXPECT_EQ(a.standard->entry(), b.standard->entry());
    }
    EXPECT_EQ(a.fileModel, b.fileModel);
    EXPECT_EQ(a.sampleCounter, b.sampleCounter);
    ASSERT_EQ(a.samples.size(), b.samples.size());
    for (std::size_t k = 0; k < a.samples.size(); ++k)
        ASSERT_EQ(a.samples[k].entry(), b.samples[k].entry()) << k;
}

TEST(XlsxWorkbooks, HoldTheCellsOfTheXlsWorkbookInEachLanguage) {
    TempFolder folder;
    const StandardRecord standard = sampleStandard("标样1");
    const auto records = sampleRecords(30);
    struct Case {
        int language;
        const char* model;
        bool withStandard;
        std::size_t samples;
    };
    // The cases cover all three languages, both models, a book without a standard and a book with
    // no samples at all.
    const Case cases[] = {{0, "TR-380", true, 30},
                          {1, "TR-380", true, 12},
                          {2, "tr300", true, 5},
                          {1, "TR-380", false, 3},
                          {0, "TR-380", true, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.language) + " " + c.model + " " + std::to_string(c.samples));
        const WorkbookWriteContext context = writeContext(c.model, c.language);
        // The span covers the first c.samples of the 30 records made above, and no case asks for
        // more than 30.
        const std::span samples(records.data(), c.samples);
        const StandardRecord* s = c.withStandard ? &standard : nullptr;
        ASSERT_EQ(writeTestWorkbook(folder.file("book.xls"), s, samples, context), 1);
        ASSERT_EQ(writeTestWorkbook(folder.file("book.XLSX"), s, samples, context), 1);
        const auto xls = dataCells(folder.file("book.xls"));
        // Even the case with no samples must give at least five rows, so column 0 of the layout's
        // heading rows must read back.
        ASSERT_GE(xls.size(), 5u);
        EXPECT_EQ(dataCells(folder.file("book.XLSX")), xls);

        TestWorkbookContent fromXls, fromXlsx;
        ASSERT_EQ(readTestWorkbook(folder.file("book.xls"), {}, fromXls, {}), 1);
        ASSERT_EQ(readTestWorkbook(folder.file("book.XLSX"), {}, fromXlsx, {}), 1);
        expectSameContent(fromXlsx, fromXls);
        EXPECT_EQ(fromXlsx.samples.size(), c.samples);
    }
    // Each case writes over the same two file names, so a count of two means that writing left no
    // scratch files behind.
    EXPECT_EQ(folder.fileCount(), 2u);  // nothing left beside them
}

TEST(XlsxWorkbooks, ReadWhatLibreOfficeSaved) {
    struct Case {
        const char* file;
        bool withStandard;
        std::size_t samples;
    };
    // resaved_*: our .xlsx saved again (shared strings); from_xls_*: our .xls saved as .xlsx.
    const Case cases[] = {
        {"resaved_written_zh.xlsx", true, 12},
        {"resaved_written_en_no_standard.xlsx", false, 3},
        {"resaved_written_tw_2000.xlsx", true, 2000},
        {"from_xls_written_zh.xlsx", true, 12},
        {"from_xls_written_en_no_standard.xlsx", false, 3},
        {"from_xls_written_tw_2000.xlsx", true, 2000},
    };
    const StandardRecord standard = sampleStandard("标样1");
    // 2000 records are made because the largest fixtures hold 2000 samples, and sample k in each
    // fixture is checked against records[k].
    const auto records = sampleRecords(2000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        TestWorkbookContent content;
        ASSERT_EQ(readTestWorkbook(fixturePath(c.file), {}, content, {}), 1);
        ASSERT_EQ(content.standard.has_value(), c.withStandard);
        if (c.withStandard) {
            EXPECT_EQ(content.standard->name(), standard.name());
            EXPECT_EQ(content.standard->time(), standard.time());
            EXPECT_FLOAT_EQ(content.standard->reading().gloss85, 97.1f);
            EXPECT_EQ(content.fileModel, "TR-380");
        }
        ASSERT_EQ(content.samples.size(), c.samples);
        for (std::size_t k = 0; k < c.samples; ++k) {
            ASSERT_EQ(content.samples[k].time(), records[k].time()) << k;
            // A tolerance of 0.005 accepts stored values that differ from the records only past
            // the second decimal.
            ASSERT_NEAR(content.samples[k].reading().gloss60, records[k].reading().gloss60, 0.005) << k;
        }
    }
}

TEST(XlsxWorkbooks, ReadWhatAUserTypedComputedAndDated) {
    TestWorkbookContent edited;
    ASSERT_EQ(readTestWorkbook(fixturePath("user_edited.xlsx"), {}, edited, {}), 1);
    ASSERT_TRUE(edited.standard);
    EXPECT_EQ(gloss::gbkToUtf8(edited.standard->name()), "标样9");  // rich text
    EXPECT_EQ(edited.sampleCounter, 42);                            // a typed number
    EXPECT_FLOAT_EQ(edited.standard->reading().gloss85, 97.0f);
    ASSERT_EQ(edited.samples.size(), 3u);
    EXPECT_FLOAT_EQ(edited.samples[0].reading().gloss60, 90.2f);  // a formula's value
    EXPECT_FLOAT_EQ(edited.samples[1].reading().gloss85, 1000000.0f);
    EXPECT_EQ(edited.samples[2].time(), 0);  // month 13
    EXPECT_FLOAT_EQ(edited.samples[2].reading().gloss60, 12.34f);
    // The same fixture's "Long" sheet holds a cell of 9000 characters, which must be read whole.
    CExcel longSheet(fixturePath("user_edited.xlsx"), "Long");
    ASSERT_EQ(longSheet.open(), 1);
    std::string text;
    ASSERT_EQ(longSheet.getCell(0, 0, text), 1);
    EXPECT_EQ(text, std::string(9000, 'L'));

    // Dates typed as dates are numbers in a date format: they read as the date they show.
    TestWorkbookContent dated;
    ASSERT_EQ(readTestWorkbook(fixturePath("user_dates.xlsx"), {}, dated, {}), 1);
    ASSERT_TRUE(dated.standard);
    EXPECT_EQ(dated.standard->time(), toLocalSeconds(2024, 2, 29, 12, 0, 0));
    ASSERT_EQ(dated.samples.size(), 2u);
    EXPECT_EQ(dated.samples[0].time(), toLocalSeconds(2031, 12, 31, 23, 59, 58));
    // A date one second past the 1970 epoch must come back as 1, so the conversion from a date
    // cell keeps whole seconds.
    EXPECT_EQ(dated.samples[1].time(), toLocalSeconds(1970, 1, 1, 0, 0, 1));
    EXPECT_FLOAT_EQ(dated.samples[1].reading().gloss85, 96.0f);
}

TEST(XlsxWorkbooks, ReadEveryKindOfCell) {
    TempFolder folder;
    // cellXfs index 1 uses the built-in format 22 and index 2 uses the custom date format 170.
    // Index 3 uses 171, whose colour and quoted literal keep it from being taken as a date. A
    // cell's s attribute picks one of these by index.
    const std::string styles =
        "<styleSheet><numFmts><numFmt numFmtId=\"170\" formatCode=\"yyyy/mm/dd\\ hh:mm:ss\"/>"
        "<numFmt numFmtId=\"171\" formatCode=\"[Red]0.00&quot;d&quot;\"/></numFmts>"
        "<cellStyleXfs><xf numFmtId=\"22\"/></cellStyleXfs>"
        "<cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"22\"/><xf numFmtId=\"170\"/><xf "
        "numFmtId=\"171\"/></cellXfs>"
        "</styleSheet>";
    // The counts claim four billion strings while only three si elements follow, so the reader
    // must go by the elements. The rPh phonetic run is not part of the text: "ri" + "ch" reads
    // "rich". _x0001_ becomes byte 1.
    const std::string shared =
        "<sst count=\"4000000000\" uniqueCount=\"4000000000\"><si><t>plain</t></si>"
        "<si><r><t>ri</t></r><r><t>ch</t></r><rPh><t>PHONETIC</t></rPh></si><si><t>a_x0001_b</t></si></sst>";
    struct Cell {
        const char* xml;
        const char* text;  // "" for a cell that reads empty
    };
    // K1: serial 45351.5 is 2024-02-29 at noon. L1: 25569 is 1970-01-01 and 0.0000115741 of a day
    // is 1/86400, one second. E1: _x005F_ escapes the underscore, so "_x005F_x" reads "_x".
    const Cell cells[] = {
        {"<c r=\"A1\" t=\"s\"><v>0</v></c>", "plain"},
        {"<c r=\"B1\" t=\"s\"><v>1</v></c>", "rich"},
        {"<c r=\"C1\" t=\"s\"><v>2</v></c>",
         "a\x01"
         "b"},
        {"<c r=\"D1\" t=\"s\"><v>99</v></c>", ""},  // no such shared string
        {"<c r=\"E1\" t=\"inlineStr\"><is><t>标样 &amp; _x005F_x</t></is></c>", "标样 & _x"},
        {"<c r=\"F1\"><v>12.5</v></c>", "12.5"},
        {"<c r=\"G1\" t=\"n\"><v>1E3</v></c>", "1000"},
        {"<c r=\"H1\" t=\"str\"><f>A1</f><v>from a formula</v></c>", "from a formula"},
        {"<c r=\"I1\" t=\"b\"><v>1</v></c>", "TRUE"},
        {"<c r=\"J1\" t=\"e\"><v>#DIV/0!</v></c>", ""},
        {"<c r=\"K1\" s=\"1\"><v>45351.5</v></c>", "2024-02-29 12:00:00"},
        {"<c r=\"L1\" s=\"2\"><v>25569.0000115741</v></c>", "1970-01-01 00:00:01"},
        {"<c r=\"M1\" s=\"3\"><v>45351.5</v></c>", "45351.5"},  // a colour and a quoted d: no date
        {"<c r=\"N1\" t=\"d\"><v>2024-02-29T12:00:00</v></c>", "2024-02-29 12:00:00"},
        {"<c r=\"O1\" s=\"1\"/>", ""},
    };
    std::string row;
    for (const Cell& c : cells) row += c.xml;
    // The second row and its cells carry no references, so they take the next row and the next
    // columns: the <v>7</v> cell is row 1, column 1.
    const std::string xml = sheetXml("<row r=\"1\">" + row + "</row><row><c/><c><v>7</v></c></row>");
    const auto file = zipOf(workbookParts({{"Sheet1", xml}, {"Sheet2", sheetXml("")}}, shared, styles),
                            folder.file("scratch.zip"));
    std::string error;
    const auto book = XlsxWorkbook::parse(file, error);
    ASSERT_TRUE(book) << error;
    for (std::size_t i = 0; i < std::size(cells); ++i) {
        EXPECT_EQ(book->cellText(0, 0, std::uint32_t(i)).value_or(""), cells[i].text) << cells[i].xml;
    }
    // With fifteen cells in row 0 and the bare row below it, the used area ends at column 14 and
    // row 1.
    EXPECT_EQ(book->cellText(0, 1, 1).value_or(""), "7");  // a row and a cell without references
    const CellArea area = book->usedArea(0);
    EXPECT_EQ(area.lastColumn, std::size(cells) - 1);
    EXPECT_EQ(area.lastRow, 1u);
    // Looking up "SHEET2" finds the sheet named "Sheet2", at index 1.
    EXPECT_EQ(book->findSheet("SHEET2"), 1);
}

// The parts of a workbook whose data sheet has the given XML.
std::vector<std::uint8_t> workbookWithSheet(const TempFolder& folder, const std::string& sheet) {
    // Sheet2 is added as an empty sheet, because the data sheet is read only when that sheet is
    // present, as the end of the next test shows.
    return zipOf(workbookParts({{"Sheet1", sheet}, {"Sheet2", sheetXml("")}}), folder.file("scratch.zip"));
}

TEST(XlsxWorkbooks, DamagedAndHostileFilesAreRefused) {
    TempFolder folder;
    ASSERT_EQ(writeTestWorkbook(folder.file("ours.xlsx"), nullptr, sampleRecords(3), writeContext("TR-380")),
              1);
    const auto ours = readWholeFile(folder.file("ours.xlsx"), 1 << 24).bytes;

    // 400 rows of 10,000 empty cells make 4,000,000 cells. At four bytes per "<c/>" that is 16 MB
    // of XML, which deflates to very little.
    std::string many;  // millions of cells in a few kilobytes
    for (int r = 0; r < 400; ++r)
        many += "<row>" + [] {
            std::string cells;
            for (int c = 0; c < 10000; ++c) cells += "<c/>";
            return cells;
        }() + "</row>";
    std::vector<std::pair<std::string, std::string>> tooMany;
    // 1100 sheets are more than the 1,024 the reader takes.
    for (int i = 0; i < 1100; ++i) tooMany.push_back({"S" + std::to_string(i), sheetXml("")});

    struct Case {
        const char* what;
        std::vector<std::uint8_t> file;
    };
    // Dropping the first 10 bytes removes the zip's leading local header signature. Cutting the
    // file in half loses the central directory at the end. 1048577 is one row past the last row,
    // 1,048,576, and XFE is one column past XFD.
    const std::vector<Case> cases = {
        {"not a zip archive", std::vector<std::uint8_t>(ours.begin() + 10, ours.end())},
        {"cut short",
         std::vector<std::uint8_t>(ours.begin(), ours.begin() + std::ptrdiff_t(ours.size() / 2))},
        {"a part inflating to 32 MB", workbookWithSheet(folder, sheetXml(std::string(32 << 20, ' ')))},
        {"millions of cells", workbookWithSheet(folder, sheetXml(many))},
        {"an entity declaration",
         workbookWithSheet(folder,
                           "<?xml version=\"1.0\"?><!DOCTYPE w [<!ENTITY a \"aaaaaaaa\">]><worksheet>"
                           "<sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>&a;</t></is></c>"
                           "</row></sheetData></worksheet>")},
        {"a row past the last", workbookWithSheet(folder, sheetXml("<row r=\"1048577\"><c/></row>"))},
        {"a column past the last", workbookWithSheet(folder, sheetXml("<row r=\"1\"><c r=\"XFE1\"/></row>"))},
        {"a cell reference without a row",
         workbookWithSheet(folder, sheetXml("<row r=\"1\"><c r=\"B\"/></row>"))},
        {"more than 1,024 sheets", zipOf(workbookParts(tooMany), folder.file("scratch.zip"))},
        {"an XML error", workbookWithSheet(folder, sheetXml("<row r=\"1\"><c r=\"A1\"></row>"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A builder that failed would give empty bytes, which would be refused for the wrong
        // reason, so the input is checked first.
        ASSERT_FALSE(c.file.empty());
        std::string error;
        EXPECT_FALSE(XlsxWorkbook::parse(c.file, error));
        EXPECT_FALSE(error.empty());
        // Through the test page's reading: refused with the reason shown once.
        ASSERT_TRUE(replaceFileAtomically(folder.file("hostile.xlsx"), c.file));
        std::vector<std::string> shown;
        TestWorkbookContent content;
        // Through readTestWorkbook a refused file gives 0 and passes its reason to the first
        // callback exactly once. cleared stays false, so the content is left as it was.
        EXPECT_EQ(readTestWorkbook(folder.file("hostile.xlsx"), {}, content,
                                   {[&](const std::string& text) { shown.push_back(text); }, {}, {}}),
                  0);
        EXPECT_EQ(shown.size(), 1u);
        EXPECT_FALSE(content.cleared);
    }

    // A workbook without "Sheet2" opens as -1, as an .xls one does.
    ASSERT_TRUE(
        replaceFileAtomically(folder.file("one.xlsx"),
                              zipOf(workbookParts({{"Sheet1", sheetXml("")}}), folder.file("scratch.zip"))));
    CExcel oneSheet(folder.file("one.xlsx"), "Sheet1");
    // open gives -1 when the book has no "Sheet2", the same as for an .xls book.
    EXPECT_EQ(oneSheet.open(), -1);
}

// The template has a sheet named "Bad[1]", which an .xlsx book cannot hold. save gives 0, and its
// error names the sheet. The old three-byte file stays, and no scratch file is left beside it.
TEST(XlsxWorkbooks, AFailedSaveLeavesThePreviousFile) {
    TempFolder folder;
    const std::string path = folder.file("kept.xlsx");
    ASSERT_TRUE(replaceFileAtomically(path, std::vector<std::uint8_t>{'o', 'l', 'd'}));
    // A template with a sheet name an .xlsx workbook cannot have.
    const Record cell = cellRecord(rec::kLabelSst, 0, 0, kDefaultCellXf, u32le(0));
    std::string error;
    const auto templateFile = makeCompoundFile(
        handMadeStream({simpleSst({"x"})}, {{"Sheet1", {cell}}, {"Sheet2", {}}, {"Bad[1]", {}}}), error);
    ASSERT_TRUE(templateFile) << error;
    CExcel book(path, "Sheet1");
    ASSERT_EQ(book.openFrom(*templateFile), 1);
    ASSERT_EQ(book.setCell(1, 1, "1 standard(s)"), 1);
    EXPECT_EQ(book.save(), 0);
    EXPECT_NE(book.lastError().find("Bad[1]"), std::string::npos) << book.lastError();
    EXPECT_EQ(fileText(path), "old");
    EXPECT_EQ(folder.fileCount(), 1u);
}

// A station whose desktop uses ',' decimals writes '.' in the workbook's XML
// (column widths, row heights) and reads the numbers other programs saved.
TEST(XlsxWorkbooks, DecimalsWhateverTheLocale) {
    TempFolder folder;
    const std::string path = folder.file("book.xlsx");
    TestWorkbookContent edited[2];
    std::string sheet;
    {
        // The comma-decimal locale is in force only inside this block, so the checks after the
        // block run under the usual locale.
        const CommaDecimalLocale locale(folder.file("locales"));
        ASSERT_TRUE(locale.active()) << "localedef could not make de_DE.UTF-8";
        ASSERT_EQ(writeTestWorkbook(path, nullptr, sampleRecords(2), writeContext("TR-380")), 1);
        ASSERT_EQ(readTestWorkbook(fixturePath("user_edited.xls"), {}, edited[0], {}), 1);
        ASSERT_EQ(readTestWorkbook(fixturePath("user_edited.xlsx"), {}, edited[1], {}), 1);
        const auto file = readWholeFile(path, 1 << 24).bytes;
        std::string error;
        // The archive is opened with a 16 MiB inflate budget. read passes the part to the callback
        // piece by piece, and the callback returns true to go on.
        auto zip = ZipArchive::open(file, 1 << 24, error);
        ASSERT_TRUE(zip) << error;
        ASSERT_TRUE(zip->read(
            "xl/worksheets/sheet1.xml",
            [&](std::string_view piece) {
                sheet.append(piece);
                return true;
            },
            error))
            << error;
    }
    EXPECT_NE(sheet.find("width=\"11.7"), std::string::npos) << sheet.substr(0, 600);
    EXPECT_EQ(sheet.find("width=\"11,"), std::string::npos);
    // Two samples give seven used rows in the data sheet.
    EXPECT_EQ(dataCells(path).size(), 7u);
    for (const TestWorkbookContent& content : edited) {
        ASSERT_EQ(content.samples.size(), 3u);
        EXPECT_FLOAT_EQ(content.samples[0].reading().gloss20, 80.1f);  // a number typed in the cell
        EXPECT_FLOAT_EQ(content.samples[0].reading().gloss60, 90.2f);  // a formula's value
        ASSERT_TRUE(content.standard);
        EXPECT_FLOAT_EQ(content.standard->tolerance(), 2.5f);
    }
}

TEST(XlsxWorkbooks, ZipPartsKeepToTheInflateBudget) {
    TempFolder folder;
    const auto file =
        zipOf({{"a", std::string(100000, 'a')}, {"b", std::string(100000, 'b')}}, folder.file("scratch.zip"));
    std::string error;
    // The budget of 150,000 bytes covers the whole archive, not each part. Part "a" (100,000)
    // fits, while "b" would bring the total to 200,000.
    auto zip = ZipArchive::open(file, 150000, error);
    ASSERT_TRUE(zip) << error;
    std::size_t inflated = 0;
    const auto count = [&](std::string_view piece) {
        inflated += piece.size();
        return true;
    };
    EXPECT_TRUE(zip->read("a", count, error)) << error;
    EXPECT_EQ(inflated, 100000u);
    EXPECT_FALSE(zip->read("b", count, error));  // the second part goes over what is left
    // Reading can run past the budget by at most 64 KiB, which allows one more piece to arrive
    // before the read stops.
    EXPECT_LE(inflated, 150000u + (64u << 10));
    // A part the archive does not hold is a failed read.
    EXPECT_FALSE(zip->read("c", count, error));
}

}  // namespace
}  // namespace gloss::xls
