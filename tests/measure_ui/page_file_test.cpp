// The test page's file commands: save and reopen, the questions around them,
// failures that must be reported as failures, and the choice of a standard.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>

#include "export/cexcel.h"
#include "export/workbook_layouts.h"
#include "measure/chart/graph_ctrl.h"
#include "measure/test_data_file.h"
#include "measure/ui/test_tool.h"
#include "tests/common/suite_test_paths.h"
#include "tests/measure_ui/page_fixture.h"
#include "ui/text_ids.h"
#include "ui/ui_text.h"

namespace {

using lumetra::CPageGloss;
using lumetra::GlossListModel;
using pagetest::PageTest;

// Each file test runs in its own temporary folder, on a page that is shown and linked and already
// has the workbook template set, so saves to .XLS or .xlsx can be written.
class FilePageTest : public PageTest {
protected:
    void SetUp() override {
        PageTest::SetUp();
        // Checked before any path() is used, because a folder that was not created would send
        // every file in the test nowhere.
        ASSERT_TRUE(dir.isValid());
        page->show();
        page->onLinked();
        page->setWorkbookTemplate(QString::fromStdString(suite_paths::templateDir() + "/Excel01.xls"));
    }
    // Only joins the name onto the temporary folder; nothing is created on disk.
    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    // Leaves four rows: row 0 is collected in Collect mode and becomes the standard "std", and
    // rows 1 to 3 are measured in Manual mode. The 60° values are 60, 61, 63.5 and 60.5, so row 2
    // differs by 63.5 - 60 = 3.5, the value later tests read from Diff60.
    void fill() {
        page->modeCommand(CPageGloss::CmdCollect);
        measure({50.0f, 60.0f, 70.0f});
        page->modeCommand(CPageGloss::CmdManual);
        measure({51.0f, 61.0f, 71.0f});
        measure({52.0f, 63.5f, 72.0f});
        measure({53.0f, 60.5f, 73.0f});
    }
    // Writes a file with the given standards, each with `records` test records.
    QString writeFile(const char* name, std::initializer_list<const char*> standards, int records,
                      const std::string& version = "V8.01") {
        gloss::StandardList list;
        int i = 0;
        for (const char* standardName : standards) {
            // Standard i gets 10·(i+1) as its first value, so A, B and C read 10, 20 and 30 and
            // can be told apart.
            auto s = gloss::makeStandard({10.0f * (i + 1), 20.0f, 30.0f}, 0);
            s.setName(standardName);
            list.append(s.entry());
            for (int j = 0; j < records; ++j) {
                // Records go to standard index i, so i has to advance in step with list.append;
                // record j takes j as its first value.
                list.appendRecord(i, gloss::makeTest({float(j), 20.0f, 30.0f}, 0).entry());
            }
            ++i;
        }
        gloss::TestFileSource source;
        // Defaults to the same version text as the link, so these files open; passing "V7.10"
        // makes a file from another generation.
        source.version = version;
        source.model = "TR-380";
        // Uses the same two numbers as the link's default standards and records capacities.
        source.capacity = {100, 1000};
        const QString p = path(name);
        // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a
        // value; on failure the path is still returned.
        EXPECT_TRUE(gloss::writeTestFile(p.toStdString(), list, source).ok());
        return p;
    }
    QTemporaryDir dir;
};

TEST_F(FilePageTest, SaveReopenAndCompare) {
    fill();
    prompts.savePath = path("session");  // typed without extension: the chosen type's is added
    ASSERT_TRUE(page->saveFile());
    // The ending comes from the filter the prompts report as chosen.
    EXPECT_EQ(page->filePath(), path("session.vkg"));
    EXPECT_FALSE(page->isChanged());
    EXPECT_EQ(page->windowTitleText(), QStringLiteral("Kavelo - [%1]").arg(path("session.vkg")));
    // Copied by value, so it can still be compared after newPage has cleared the rows.
    const gloss::StandardRecord saved = *page->currentStandard();
    std::vector<gloss::Reading> readings;
    // Starts at row 1 because row 0 holds the standard.
    for (int row = 1; row < page->listModel().count(); ++row) {
        readings.push_back(gloss::readingOf(page->listModel().sample(row)));
    }

    // newPage empties the list, the title's file name, the status line and the statistics line.
    page->newPage();
    EXPECT_EQ(page->listModel().count(), 0);
    EXPECT_EQ(page->windowTitleText(), QStringLiteral("Kavelo - []"));
    EXPECT_EQ(page->statusLineText(),
              lumetra::dialogText(lumetra::text::kTestPageDialog, lumetra::text::kNoToleranceGloss));
    EXPECT_EQ(page->statisticsLineText(0), QString());

    ASSERT_TRUE(page->openPath(path("session.vkg")));
    ASSERT_EQ(page->listModel().count(), 4);
    const gloss::StandardRecord* reopened = page->currentStandard();
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(reopened->name(), "std");
    EXPECT_EQ(reopened->flag(), 1);
    EXPECT_EQ(reopened->reading(), saved.reading());
    EXPECT_EQ(reopened->time(), saved.time());
    // Test rows come back named "1" to "3" in order, with flag 1 and the readings taken before the
    // save.
    for (int row = 1; row < 4; ++row) {
        const auto& test = std::get<gloss::TestRecord>(page->listModel().sample(row));
        EXPECT_EQ(test.name(), std::to_string(row));
        EXPECT_EQ(test.flag(), 1);
        EXPECT_EQ(test.reading(), readings[std::size_t(row - 1)]);
    }
    // 63.5 - 60 = 3.5 is recomputed from the reopened rows, not stored, and it comes back marked.
    EXPECT_EQ(cell(2, GlossListModel::Diff60), QStringLiteral("3.5"));
    EXPECT_TRUE(marked(2, GlossListModel::Diff60));
    EXPECT_EQ(page->graph().itemCount(), 4);
    EXPECT_FALSE(page->isChanged());
    EXPECT_EQ(page->viewState(), 1);
}

// The folder does not exist, so writing fails. The page stays changed and nameless, the one
// message names the attempted path and is not the "saved" text, and the title keeps its " *]"
// ending.
TEST_F(FilePageTest, AFailingSaveIsReportedAsFailed) {
    fill();
    prompts.savePath = dir.filePath(QStringLiteral("missing/folder/x.vkg"));
    EXPECT_FALSE(page->saveFile());
    EXPECT_TRUE(page->isChanged());
    EXPECT_EQ(page->filePath(), QString());
    ASSERT_EQ(prompts.told.size(), 1u);
    EXPECT_TRUE(prompts.told[0].text.contains(prompts.savePath));
    EXPECT_NE(prompts.told[0].text, lumetra::uiText(lumetra::text::kSaved));
    EXPECT_TRUE(page->windowTitleText().endsWith(QStringLiteral(" *]")));
}

// The ending is refused before anything is written: one message, and no file appears.
TEST_F(FilePageTest, StrayEndingsAreRefusedWithAMessage) {
    fill();
    prompts.savePath = path("notes.txt");
    EXPECT_FALSE(page->saveFile());
    EXPECT_EQ(prompts.told.size(), 1u);
    EXPECT_FALSE(QFile::exists(path("notes.txt")));
}

TEST_F(FilePageTest, SaveAndReopenThroughAWorkbook) {
    fill();
    // Collects reading and time for every row, the standard included, so the round trip is checked
    // for times as well.
    const auto rowsOf = [this] {
        std::vector<std::pair<gloss::Reading, gloss::LocalSeconds>> rows;
        for (int row = 0; row < page->listModel().count(); ++row) {
            rows.emplace_back(gloss::readingOf(page->listModel().sample(row)),
                              gloss::timeOf(page->listModel().sample(row)));
        }
        return rows;
    };
    const auto before = rowsOf();
    // The upper-case .XLS shows that the ending is matched regardless of case.
    for (const char* name : {"session.XLS", "session.xlsx"}) {
        SCOPED_TRACE(name);
        // Set to 4 before each save; reopening gives 0 because no save writes that cell.
        page->setSampleCounter(4);
        prompts.savePath = path(name);
        ASSERT_TRUE(page->saveFileAs());
        // A successful save tells nothing; the same check after opening shows a clean read.
        EXPECT_TRUE(prompts.told.empty());
        EXPECT_EQ(page->filePath(), path(name));
        EXPECT_FALSE(page->isChanged());

        page->newPage();
        ASSERT_TRUE(page->openPath(path(name)));
        EXPECT_TRUE(prompts.told.empty());
        ASSERT_TRUE(page->firstRowIsStandard());
        EXPECT_EQ(page->currentStandard()->name(), "std");
        // The reopened standard carries a tolerance of 2.0.
        EXPECT_FLOAT_EQ(page->currentStandard()->tolerance(), 2.0f);
        EXPECT_EQ(rowsOf(), before);
        EXPECT_EQ(cell(2, GlossListModel::Diff60), QStringLiteral("3.5"));
        EXPECT_EQ(page->graph().itemCount(), 4);
        EXPECT_EQ(page->sampleCounter(), 0);  // cell (1, 9), which no save writes
        EXPECT_EQ(page->filePath(), path(name));
        EXPECT_FALSE(page->isChanged());
    }
}

// A 4-byte file already sits at the target. Answering No keeps it untouched, and answering Yes
// overwrites it. The test checks only that the new size is a multiple of 256.
TEST_F(FilePageTest, OverwriteQuestionAndSaveAs) {
    fill();
    QFile existing(path("old.vkg"));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("keep");
    existing.close();
    prompts.savePath = path("old.vkg");
    prompts.answers = {QMessageBox::No};
    EXPECT_FALSE(page->saveFileAs());
    ASSERT_EQ(prompts.asked.size(), 1u);
    // The overwrite question begins with the full path of the file.
    EXPECT_TRUE(prompts.asked[0].startsWith(path("old.vkg")));
    EXPECT_EQ(QFileInfo(path("old.vkg")).size(), 4) << "the file was kept";
    prompts.answers = {QMessageBox::Yes};
    EXPECT_TRUE(page->saveFileAs());
    EXPECT_EQ(QFileInfo(path("old.vkg")).size() % 256, 0);
    // Save As to a new name, cancelled: the page keeps its file.
    prompts.savePath.clear();
    // A cleared path means the dialog was cancelled, so Save As fails and the page keeps naming
    // old.vkg.
    EXPECT_FALSE(page->saveFileAs());
    EXPECT_EQ(page->filePath(), path("old.vkg"));
}

// askSaveIfChanged returns whether closing may go on. Cancel gives false. No gives true without
// saving. Yes with a cancelled save dialog gives false. Yes with a path saves close.vkg and gives
// true, after which the page is unchanged and the next call gives true without asking.
TEST_F(FilePageTest, UnsavedChangesAreOfferedForSaving) {
    fill();
    prompts.answers = {QMessageBox::Cancel};
    EXPECT_FALSE(page->askSaveIfChanged());
    prompts.answers = {QMessageBox::No};
    EXPECT_TRUE(page->askSaveIfChanged());
    EXPECT_TRUE(prompts.asked.back().startsWith(QStringLiteral("是否要保存当前的测试数据")));
    prompts.answers = {QMessageBox::Yes};
    prompts.savePath.clear();  // the save dialog is cancelled
    EXPECT_FALSE(page->askSaveIfChanged());
    prompts.answers = {QMessageBox::Yes};
    prompts.savePath = path("close.vkg");
    EXPECT_TRUE(page->askSaveIfChanged());
    EXPECT_TRUE(QFile::exists(path("close.vkg")));
    EXPECT_TRUE(page->askSaveIfChanged()) << "nothing left unsaved";
}

TEST_F(FilePageTest, ChoosingAmongSeveralStandards) {
    // Three standards with two records each, written to file before fill() changes the page.
    const QString file = writeFile("three.vkg", {"A", "B", "C"}, 2);
    fill();
    // One No for each openFile below, since the filled page asks about its unsaved rows every
    // time.
    prompts.answers = {QMessageBox::No, QMessageBox::No, QMessageBox::No};
    prompts.openPath = file;
    // Closed without OK, or OK with nothing chosen: the page stays as it was.
    prompts.onDialog = [](QDialog&) { return false; };
    EXPECT_FALSE(page->openFile());
    prompts.onDialog = [](QDialog& d) {
        d.accept();
        return true;
    };
    // Accepting with no row chosen fails like closing the dialog: the four rows, the changed flag
    // and the empty path all stay.
    EXPECT_FALSE(page->openFile());
    EXPECT_EQ(page->listModel().count(), 4);
    EXPECT_TRUE(page->isChanged());
    EXPECT_EQ(page->filePath(), QString());

    prompts.onDialog = [](QDialog& d) {
        auto& choice = dynamic_cast<lumetra::CSelDlg&>(d);
        EXPECT_EQ(choice.listBox()->count(), 3);
        // Row 1 is "B". Opening it gives three rows, the standard and its two records, and the
        // page names the file and is unchanged.
        choice.listBox()->setCurrentRow(1);
        choice.accept();
        return true;
    };
    ASSERT_TRUE(page->openFile());
    EXPECT_EQ(page->currentStandard()->name(), "B");
    EXPECT_EQ(page->listModel().count(), 3);
    EXPECT_EQ(page->filePath(), file);
    EXPECT_FALSE(page->isChanged());
}

// Names in the file are GBK bytes: shown decoded in the choice and the list,
// and saved again byte for byte, undecodable bytes too.
TEST_F(FilePageTest, ChineseAndUndecodableNamesAreShownAndSavedUnchanged) {
    const std::string chinese = "\xBA\xEC\xC9\xAB\xB1\xEA";  // 红色标
    const std::string broken =
        "\xFF"
        "AB\xC9";
    const QString file = writeFile("names.vkg", {chinese.c_str(), broken.c_str()}, 2);
    // Each case picks one row of the choice and gives the text the list should show and the bytes
    // a save should write back.
    const struct {
        int row;
        QString shown;
        std::string bytes;
    } cases[] = {{0, QStringLiteral("红色标"), chinese}, {1, QStringLiteral("\uFFFDAB\uFFFD"), broken}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        // Each case starts from an empty page.
        page->newPage();
        prompts.openPath = file;
        QStringList offered;
        prompts.onDialog = [&](QDialog& d) {
            auto& choice = dynamic_cast<lumetra::CSelDlg&>(d);
            for (int i = 0; i < choice.listBox()->count(); ++i) offered << choice.listBox()->item(i)->text();
            choice.listBox()->setCurrentRow(c.row);
            choice.accept();
            return true;
        };
        ASSERT_TRUE(page->openFile());
        EXPECT_EQ(offered, (QStringList{QStringLiteral("红色标"), QStringLiteral("\uFFFDAB\uFFFD")}));
        EXPECT_EQ(cell(0, 0), c.shown);
        prompts.savePath = path("again.vkg");
        // Covers the overwrite question in the second pass, when again.vkg already exists.
        prompts.answers = {QMessageBox::Yes};
        ASSERT_TRUE(page->saveFileAs());
        gloss::StandardList saved;
        ASSERT_TRUE(gloss::readTestFile(path("again.vkg").toStdString(), nullptr, saved, nullptr).ok());
        // Only the standard that was opened is saved, so the file holds one standard.
        ASSERT_EQ(saved.count(), 1);
        EXPECT_EQ(gloss::StandardEntry::decode(std::span(saved.item(0)->entry, 32)).name, c.bytes);
    }
}

TEST_F(FilePageTest, MissingAndMismatchedFilesLeaveThePageAlone) {
    fill();
    // One No for each openFile, answering the question about the filled page's unsaved rows.
    prompts.answers = {QMessageBox::No, QMessageBox::No};
    prompts.openPath = path("nothing.vkg");
    EXPECT_FALSE(page->openFile());
    EXPECT_TRUE(prompts.toldContains(lumetra::uiText(lumetra::text::kNoSuchFile)));

    // Written as "V8.01" while the link now reports "V7.10", so opening is refused as a mismatch
    // and the four rows stay.
    const QString v8 = writeFile("v8.vkg", {"A"}, 3);
    link.versionText = QStringLiteral("V7.10");
    prompts.openPath = v8;
    EXPECT_FALSE(page->openFile());
    EXPECT_TRUE(prompts.toldContains(lumetra::uiText(lumetra::text::kModelMismatch)));
    EXPECT_EQ(page->listModel().count(), 4);
}

// A file named from outside the page (the desktop, a second start) goes
// through the same question about unsaved rows as Open; a file the page cannot
// open is named in a message, and the unsaved rows stay.
TEST_F(FilePageTest, AFileNamedFromOutsideAsksFirstAndSaysWhatItCannotOpen) {
    // Three targets cannot be opened as test files: a name with no file behind it, a plain text
    // file, and a folder whose name ends in .vkg.
    const QString other = writeFile("other.vkg", {"B"}, 2);
    QFile text(path("notes.txt"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a test file");
    text.close();
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder.vkg")));
    fill();
    // Cancel stops openFileAt at the question, before the file is read, so the rows and the
    // changed flag stay.
    prompts.answers = {QMessageBox::Cancel};
    EXPECT_FALSE(page->openFileAt(other));
    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_TRUE(prompts.asked.back().startsWith(QStringLiteral("是否要保存当前的测试数据")));
    EXPECT_EQ(page->listModel().count(), 4);
    EXPECT_TRUE(page->isChanged());

    const QString cannotOpen[] = {path("nothing.vkg"), path("notes.txt"), path("folder.vkg")};
    for (const QString& p : cannotOpen) {
        prompts.answers = {QMessageBox::No};
        prompts.told.clear();
        EXPECT_FALSE(page->openFileAt(p)) << p.toStdString();
        ASSERT_EQ(prompts.told.size(), 1u) << p.toStdString();
        EXPECT_EQ(prompts.told[0].text,
                  lumetra::uiText(lumetra::text::kOpenUnreadable).replace(QStringLiteral("<%title%>"), p));
        EXPECT_EQ(page->listModel().count(), 4) << p.toStdString();
        EXPECT_TRUE(page->isChanged()) << p.toStdString();
    }

    prompts.answers = {QMessageBox::No};
    ASSERT_TRUE(page->openFileAt(other));
    EXPECT_EQ(page->filePath(), other);
    EXPECT_EQ(page->listModel().count(), 3);
    EXPECT_EQ(page->currentStandard()->name(), "B");
    EXPECT_FALSE(page->isChanged());
    const std::size_t asked = prompts.asked.size();
    // After the successful open the page is unchanged, so opening again asks no question.
    ASSERT_TRUE(page->openFileAt(other));  // nothing unsaved: no question
    EXPECT_EQ(prompts.asked.size(), asked);
}

// Gives an empty array when the file cannot be opened. Because the saved bytes are asserted
// non-empty, a deleted A.vkg also fails the comparison.
QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A file that fails to open after the page held A.vkg: A.vkg is never
// replaced by what was read of the failed file. A workbook the page was given
// up for leaves the page empty and naming no file, so Save asks for a name; a
// test data file that cannot be read leaves the page as it was.
TEST_F(FilePageTest, AFailedOpenNeverAimsSaveAtThePreviousFile) {
    // B: a standard and 20 records, as the page's workbooks hold them.
    std::vector<gloss::TestRecord> records;
    // Twenty records with first values 0 to 19, under one standard.
    for (int j = 0; j < 20; ++j) {
        records.push_back(gloss::makeTest({float(j), 20.0f, 30.0f}, 0));
    }
    const gloss::StandardRecord standard = gloss::makeStandard({10.0f, 20.0f, 30.0f}, 0);
    gloss::xls::WorkbookWriteContext context;
    context.templatePath = suite_paths::templateDir() + "/Excel01.xls";
    context.model = "TR-380";
    // writeTestWorkbook returns 1 on success.
    ASSERT_EQ(gloss::xls::writeTestWorkbook(path("B.xls").toStdString(), &standard, records, context), 1);
    // Copies B.xls and changes one cell, so each broken workbook differs from a readable one in a
    // single place: cell (1, 1) for the summary and cell (2, 2) for the model.
    const auto workbookWith = [&](const char* name, int r, int c, const char* text) {
        const QString p = path(name);
        EXPECT_TRUE(QFile::copy(path("B.xls"), p));
        gloss::xls::CExcel book(p.toStdString(), "Sheet1");
        EXPECT_EQ(book.open(), 1);
        EXPECT_EQ(book.setCell(r, c, text), 1);
        EXPECT_EQ(book.save(), 1);
        return p;
    };
    // 100 zero bytes, too short to be a test data file.
    QFile cut(path("cut.vkg"));
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    cut.write(QByteArray(100, '\0'));
    cut.close();

    const struct {
        const char* name;
        QString file;
        bool pageGivenUp;
    } cases[] = {
        {"more records claimed than held", workbookWith("claims50.xls", 1, 1, "1条标准样, 50条测试样"), true},
        {"a summary without \", \"", workbookWith("nocomma.xls", 1, 1, "1条标准样 20条测试样"), true},
        {"more records than the meter keeps", workbookWith("over.xls", 1, 1, "1条标准样, 5000条测试样"),
         true},
        {"another model", workbookWith("model.xls", 2, 2, "TR-300"), true},
        {"a test data file cut short", path("cut.vkg"), false},
        {"a test data file of another generation", writeFile("v7.vkg", {"X"}, 2, "V7.10"), false},
    };
    fill();
    prompts.savePath = path("A.vkg");
    ASSERT_TRUE(page->saveFile());
    // The saved A.vkg bytes every case is compared against.
    const QByteArray a = fileBytes(path("A.vkg"));
    ASSERT_FALSE(a.isEmpty());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts by reopening A.vkg, so the page holds A's four rows and names A.vkg
        // when the failing open begins.
        ASSERT_TRUE(page->openPath(path("A.vkg")));
        prompts.told.clear();
        EXPECT_FALSE(page->openPath(c.file));
        EXPECT_FALSE(prompts.told.empty()) << "the failure is told";
        EXPECT_FALSE(page->isChanged());
        // A rejected workbook leaves the page empty and nameless. A test data file that cannot be
        // read leaves A's rows and path in place.
        if (c.pageGivenUp) {
            EXPECT_EQ(page->listModel().count(), 0);
            EXPECT_EQ(page->filePath(), QString());
        } else {
            EXPECT_EQ(page->listModel().count(), 4);
            EXPECT_EQ(page->filePath(), path("A.vkg"));
        }
        // Closing asks nothing: nothing of the failed file is there to save.
        prompts.asked.clear();
        // True with no question in both kinds of case, since the page is unchanged either way.
        EXPECT_TRUE(page->askSaveIfChanged());
        EXPECT_TRUE(prompts.asked.empty());
        if (c.pageGivenUp) {
            prompts.savePath.clear();  // Save asks for a name; the user cancels
            const int dialogs = prompts.saveDialogs;
            // Save has no file name, so it opens the save dialog once; the cancelled dialog makes
            // it fail instead of writing to A.vkg.
            EXPECT_FALSE(page->saveFile());
            EXPECT_EQ(prompts.saveDialogs, dialogs + 1);
        }
        // A.vkg must be byte for byte what was first saved after every case.
        EXPECT_EQ(fileBytes(path("A.vkg")), a);
    }
}

// onLinked is never called here. The file allows 10000 records and holds 1000, and all of them
// load.
TEST_F(PageTest, OpeningUnlinkedLoadsUpToTenThousandRowsAndShowsTheControls) {
    QTemporaryDir dir;
    gloss::StandardList list;
    list.append(gloss::makeStandard({10, 20, 30}, 0).entry());
    for (int j = 0; j < 1000; ++j) {
        // j % 90 keeps the first value between 0 and 89.
        list.appendRecord(0, gloss::makeTest({float(j % 90), 20.0f, 30.0f}, 0).entry());
    }
    gloss::TestFileSource source;
    source.version = "V8.01";
    source.capacity = {100, 10000};
    const std::string file = dir.filePath(QStringLiteral("big.vkg")).toStdString();
    ASSERT_TRUE(gloss::writeTestFile(file, list, source).ok());
    page->show();
    ASSERT_EQ(page->viewState(), 0);
    ASSERT_TRUE(page->openPath(QString::fromStdString(file)));
    EXPECT_EQ(page->listModel().testRowCount(), 1000);
    // Loading that many rows moves the view from 0 to 2 and hides the hint and the test tool.
    EXPECT_EQ(page->viewState(), 2);
    EXPECT_FALSE(page->hintVisible());
    EXPECT_FALSE(page->testTool().isVisible());
    // The graph opens scrolled to its end, where the first visible item equals itemCount minus
    // visibleCount.
    const int lastPage = page->graph().itemCount() - page->graph().visibleCount();
    EXPECT_EQ(page->graph().firstVisible(), lastPage);
    EXPECT_TRUE(page->button(1084)->isEnabled());
    EXPECT_FALSE(page->button(1085)->isEnabled());
    // Button 1084 steps one item back and enables 1085, and 1085 steps forward again. At the end
    // 1085 is disabled once more.
    page->button(1084)->click();
    EXPECT_EQ(page->graph().firstVisible(), lastPage - 1);
    EXPECT_TRUE(page->button(1085)->isEnabled());
    page->button(1085)->click();
    EXPECT_EQ(page->graph().firstVisible(), lastPage);
    EXPECT_FALSE(page->button(1085)->isEnabled());
    EXPECT_TRUE(prompts.told.empty());
}

}  // namespace

namespace {

// Opens 150 test rows while no instrument is linked and the version text is "v6.0". Save As then
// refuses, with a message containing 100, writes no file and keeps the opened path. Once rows are
// cut to 100, the same save succeeds.
TEST_F(PageTest, RowsBeyondWhatTheFileLayoutKeepsAreNotSavedSilently) {
    QTemporaryDir dir;
    gloss::StandardList list;
    list.append(gloss::makeStandard({10, 20, 30}, 0).entry());
    for (int j = 0; j < 150; ++j) {
        list.appendRecord(0, gloss::makeTest({float(j % 90), 20.0f, 30.0f}, 0).entry());
    }
    gloss::TestFileSource source;
    source.version = "V8.01";
    source.capacity = {100, 1000};
    const QString file = dir.filePath(QStringLiteral("v8.vkg"));
    ASSERT_TRUE(gloss::writeTestFile(file.toStdString(), list, source).ok());
    // No instrument has answered yet: the file would get the V6/V7 layout of "v6.0".
    link.linked = false;
    link.versionText = QStringLiteral("v6.0");
    ASSERT_TRUE(page->openPath(file));
    ASSERT_EQ(page->listModel().testRowCount(), 150);
    prompts.savePath = dir.filePath(QStringLiteral("copy.vkg"));
    EXPECT_FALSE(page->saveFileAs());
    EXPECT_FALSE(QFile::exists(prompts.savePath));
    ASSERT_EQ(prompts.told.size(), 1u);
    EXPECT_TRUE(prompts.told[0].text.contains(QStringLiteral("100")));
    EXPECT_EQ(page->filePath(), file);
    // With 100 rows the same save goes through.
    for (int row = page->listModel().count() - 1; row > 100; --row) {
        page->selectRow(row);
        page->deleteSelected();
    }
    EXPECT_TRUE(page->saveFileAs());
    EXPECT_TRUE(QFile::exists(prompts.savePath));
}

}  // namespace
