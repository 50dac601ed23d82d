// CExcel's contract: which paths it opens, which sheets it needs, how cells
// are addressed and extended, and that saving replaces a file only whole.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include <gsf/gsf.h>

#include "export/cexcel.h"
#include "export/compound_file.h"
#include "tests/export/freexl_reader.h"
#include "tests/export/test_files.h"
#include "tests/export/workbook_builders.h"

namespace gloss::xls {
namespace {

using namespace testing;

// The template workbook, read whole with a cap of 1 << 24 bytes.
Bytes templateBytes() {
    return readWholeFile(templatePath("Excel01_en.xls"), 1 << 24).bytes;
}

// Collects each message CExcel passes to its Tell callback, so tests can check whether it reported
// and how often.
struct Told {
    std::vector<std::string> texts;
    CExcel::Tell sink() {
        // The lambda holds `this`, so the Told must outlive the CExcel that keeps the sink.
        return [this](const std::string& t) { texts.push_back(t); };
    }
};

TEST(CExcelOpen, OpensOnlyXlsPathsOfWorkbooksWithBothSheets) {
    TempFolder folder;
    const Bytes book = templateBytes();
    replaceFileAtomically(folder.file("plain.xls"), book);
    replaceFileAtomically(folder.file("upper.XLS"), book);
    replaceFileAtomically(folder.file("mixed.xLs"), book);
    replaceFileAtomically(folder.file("book.xlsx"), book);  // an .xls workbook under the other ending
    replaceFileAtomically(folder.file("book.ods"), book);
    // Five bytes that are no workbook at all, under an .xls ending.
    replaceFileAtomically(folder.file("notes.xls"), Bytes{'h', 'e', 'l', 'l', 'o'});
    std::string error;
    // Valid workbooks that lack a needed sheet: this one has only Sheet1, the next has Sheet2 but
    // no Sheet1.
    const auto oneSheet =
        makeCompoundFile(handMadeStream({}, {{"Sheet1", {cellRecord(rec::kBlank, 0, 0, 15, {})}}}), error);
    replaceFileAtomically(folder.file("one_sheet.xls"), *oneSheet);
    const auto noData = makeCompoundFile(handMadeStream({}, {{"Data", {}}, {"Sheet2", {}}}), error);
    replaceFileAtomically(folder.file("no_data.xls"), *noData);

    struct Case {
        const char* name;
        int result;
        bool told;
    };
    // open returns 1 when the workbook opened, 0 when the path or file is refused and -1 when a
    // needed sheet is missing. Endings match regardless of case. A bare "xls" with no dot and an
    // .ods path are refused silently, while .xlsx, a missing file and a damaged one get a message.
    const Case cases[] = {
        {"plain.xls", 1, false}, {"upper.XLS", 1, false},     {"mixed.xLs", 1, false},
        {"book.xlsx", 0, true},  {"book.ods", 0, false},      {"missing.xls", 0, true},
        {"notes.xls", 0, true},  {"one_sheet.xls", -1, true}, {"no_data.xls", -1, true},
        {"xls", 0, false},
    };
    for (const Case& c : cases) {
        Told told;
        CExcel excel(folder.file(c.name), "Sheet1", told.sink());
        EXPECT_EQ(excel.open(), c.result) << c.name;
        EXPECT_EQ(!told.texts.empty(), c.told) << c.name;
        // Whenever open does not return 1, lastError must hold text.
        EXPECT_FALSE(excel.lastError().empty() && c.result != 1) << c.name;
        std::string text = "unchanged";
        // getCell works only after a successful open; otherwise it returns 0 and leaves the text
        // alone.
        EXPECT_EQ(excel.getCell(0, 0, text), c.result == 1 ? 1 : 0) << c.name;
    }
}

TEST(CExcelCells, AddressFromTheUsedAreaAndExtendItWhenWriting) {
    TempFolder folder;
    // A used area that starts at C3: cell (0, 0) is C3.
    const std::vector<Record> cells = {
        cellRecord(rec::kLabelSst, 2, 2, 15, u32le(0)),
        cellRecord(rec::kBlank, 4, 3, 15, {}),
    };
    std::string error;
    // The used area spans rows 2 to 4 and columns 2 to 3, and the SST holds only "corner".
    const auto file =
        makeCompoundFile(handMadeStream({simpleSst({"corner"})}, {{"Sheet1", cells}, {"Sheet2", {}}}), error);
    ASSERT_TRUE(file);
    const std::string path = folder.file("area.xls");
    ASSERT_TRUE(replaceFileAtomically(path, *file));

    Told told;
    CExcel excel(path, "Sheet1", told.sink());
    ASSERT_EQ(excel.open(), 1);
    std::string text = "before";
    EXPECT_EQ(excel.getCell(0, 0, text), 1);
    EXPECT_EQ(text, "corner");
    text = "before";
    EXPECT_EQ(excel.getCell(2, 1, text), 1);  // a blank cell leaves the text as it was
    EXPECT_EQ(text, "before");
    EXPECT_EQ(excel.getCell(1, 40, text), 1);  // past the used columns: empty
    EXPECT_EQ(excel.getCell(3, 0, text), 0);   // past the last used row
    // Negative rows are refused.
    EXPECT_EQ(excel.getCell(-1, 0, text), 0);

    // Writing far below the template extends the sheet.
    ASSERT_EQ(excel.setCell(10000, 5, "far"), 1);
    EXPECT_EQ(excel.getCell(10000, 5, text), 1);
    EXPECT_EQ(text, "far");
    // Rows between the old area and the new cell now lie inside the used area and can be read.
    EXPECT_EQ(excel.getCell(5000, 0, text), 1);
    // Neither the write nor the reads reported anything.
    EXPECT_TRUE(told.texts.empty());
    EXPECT_EQ(excel.setCell(65536 - 2, 0, "beyond"), 0);  // row 65,536 of the sheet
    EXPECT_EQ(excel.setCell(0, 254, "beyond"), 0);        // column 257
    // Each refused write reports exactly one message.
    EXPECT_EQ(told.texts.size(), 2u);
    ASSERT_EQ(excel.save(), 1);
    excel.close();
    // After close, no cell can be read.
    EXPECT_EQ(excel.getCell(0, 0, text), 0);

    const auto sheets = readWithFreeXl(path);
    ASSERT_TRUE(sheets);
    ASSERT_EQ(sheets->size(), 2u);
    // The last used row, 10002, gives 10003 rows.
    EXPECT_EQ((*sheets)[0].rows, 10003u);
    EXPECT_EQ((*sheets)[0].text.at({2, 2}), "corner");
    EXPECT_EQ((*sheets)[0].text.at({10002, 7}), "far");
}

TEST(CExcelSave, ReplacesTheFileOnlyWhenComplete) {
    TempFolder folder;
    const std::string path = folder.file("kept.xls");
    ASSERT_TRUE(replaceFileAtomically(path, Bytes{'o', 'l', 'd'}));
    {
        // No Tell sink is given here.
        CExcel excel(path, "Sheet1");
        // openFrom takes workbook bytes, so the target path need not hold a workbook; here it
        // holds "old".
        ASSERT_EQ(excel.openFrom(templateBytes()), 1);
        ASSERT_EQ(excel.setCell(6, 0, "new"), 1);
        // Closed without saving: the file on disk is the previous one.
    }
    // Only save writes to disk, so destroying an unsaved CExcel leaves the old content.
    EXPECT_EQ(fileText(path), "old");

    Told told;
    CExcel missingFolder(folder.file("no/such/folder/book.xls"), "Sheet1", told.sink());
    ASSERT_EQ(missingFolder.openFrom(templateBytes()), 1);
    // The folder does not exist, so save fails with one message.
    EXPECT_EQ(missingFolder.save(), 0);
    EXPECT_EQ(told.texts.size(), 1u);
    // Only kept.xls is in the folder, so the failed save left nothing else there.
    EXPECT_EQ(folder.fileCount(), 1u);  // no temporary file left behind

    CExcel excel(path, "Sheet1");
    ASSERT_EQ(excel.openFrom(templateBytes()), 1);
    ASSERT_EQ(excel.setCell(6, 0, "new"), 1);
    ASSERT_EQ(excel.save(), 1);
    // A successful save replaces kept.xls in place and still leaves one file.
    EXPECT_EQ(folder.fileCount(), 1u);
    CExcel reread(path, "Sheet1");
    ASSERT_EQ(reread.open(), 1);
    std::string text;
    EXPECT_EQ(reread.getCell(6, 0, text), 1);
    EXPECT_EQ(text, "new");
    EXPECT_EQ(reread.getCell(0, 0, text), 1);
    // The template's own first used cell is kept next to the new one.
    EXPECT_EQ(text, "Gloss Test Data");
}

TEST(CompoundFile, KeepsEveryOtherStreamAndTheClassId) {
    // A compound file with summary streams, a storage and a class id, as Excel writes them.
    TempFolder folder;
    const std::string source = folder.file("source.xls");
    {
        // gsf_init must run before any other libgsf call.
        gsf_init();
        GError* error = nullptr;
        GsfOutput* sink = gsf_output_stdio_new(source.c_str(), &error);
        ASSERT_NE(sink, nullptr);
        GsfOutfile* root = gsf_outfile_msole_new(sink);
        // The copy must keep this class id; its first and last bytes are checked after saving.
        const std::uint8_t clsid[16] = {0x20, 0x08, 0x02, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46};
        gsf_outfile_msole_set_class_id(GSF_OUTFILE_MSOLE(root), clsid);
        const Bytes workbook =
            handMadeStream({}, {{"Sheet1", {cellRecord(rec::kBlank, 0, 0, 15, {})}}, {"Sheet2", {}}});
        // At 5000 bytes, the stream is above the compound file's 4096-byte mini-stream cutoff and
        // goes in regular sectors.
        const std::string summary(5000, 'S');
        // Each stream is written, closed and released in turn; the \005 and \001 prefixes are
        // control characters that belong to the names.
        for (const auto& [name, bytes] :
             {std::pair<const char*, std::string>{"Workbook", std::string(workbook.begin(), workbook.end())},
              {"\005SummaryInformation", summary},
              {"\001CompObj", "compobj"}}) {
            GsfOutput* child = gsf_outfile_new_child(root, name, FALSE);
            gsf_output_write(child, bytes.size(), reinterpret_cast<const guint8*>(bytes.data()));
            gsf_output_close(child);
            g_object_unref(child);
        }
        // A storage with one stream inside, so the copy has to carry nested entries as well as
        // top-level ones.
        GsfOutput* storage = gsf_outfile_new_child(root, "MsoDataStore", TRUE);
        GsfOutput* inner = gsf_outfile_new_child(GSF_OUTFILE(storage), "PROJECT", FALSE);
        gsf_output_write(inner, 3, reinterpret_cast<const guint8*>("vba"));
        gsf_output_close(inner);
        g_object_unref(inner);
        gsf_output_close(storage);
        g_object_unref(storage);
        // Closing the root after its children writes the directory and finishes the file; the sink
        // is released last.
        gsf_output_close(GSF_OUTPUT(root));
        g_object_unref(root);
        g_object_unref(sink);
    }
    const std::string copy = folder.file("copy.xls");
    CExcel excel(copy, "Sheet1");
    // The workbook comes from the libgsf file and is saved under another path, so everything
    // checked below has to pass through CExcel's save.
    ASSERT_EQ(excel.openFrom(readWholeFile(source, 1 << 20).bytes), 1);
    ASSERT_EQ(excel.setCell(0, 0, "filled"), 1);
    ASSERT_EQ(excel.save(), 1);

    GError* error = nullptr;
    GsfInput* input = gsf_input_stdio_new(copy.c_str(), &error);
    ASSERT_NE(input, nullptr);
    GsfInfile* root = gsf_infile_msole_new(input, &error);
    ASSERT_NE(root, nullptr);
    std::uint8_t clsid[16] = {};
    ASSERT_TRUE(gsf_infile_msole_get_class_id(GSF_INFILE_MSOLE(root), clsid));
    EXPECT_EQ(clsid[0], 0x20);
    EXPECT_EQ(clsid[15], 0x46);
    // Reads a whole stream into a string of the size libgsf reports.
    auto streamText = [](GsfInput* in) {
        std::string s(std::size_t(gsf_input_size(in)), '\0');
        gsf_input_read(in, s.size(), reinterpret_cast<guint8*>(s.data()));
        return s;
    };
    GsfInput* summary = gsf_infile_child_by_name(root, "\005SummaryInformation");
    ASSERT_NE(summary, nullptr);
    EXPECT_EQ(streamText(summary), std::string(5000, 'S'));
    // Finds PROJECT inside the MsoDataStore storage; the name list ends with nullptr.
    GsfInput* project = gsf_infile_child_by_vname(root, "MsoDataStore", "PROJECT", nullptr);
    ASSERT_NE(project, nullptr);
    EXPECT_EQ(streamText(project), "vba");
    // The children are released before the root and the input they came from.
    for (GsfInput* p : {summary, project}) g_object_unref(p);
    g_object_unref(root);
    g_object_unref(input);

    // (FreeXL 1.0.6 cannot find the workbook in a compound file with a
    // storage like this one; LibreOffice reads it. Our reader checks it.)
    CExcel reread(copy, "Sheet1");
    // Our own reader must find the workbook stream beside the storage, holding the cell written
    // before saving.
    ASSERT_EQ(reread.open(), 1);
    std::string text;
    EXPECT_EQ(reread.getCell(0, 0, text), 1);
    EXPECT_EQ(text, "filled");
}

}  // namespace
}  // namespace gloss::xls
