// Open on the device data page: a test data file's standards shown as a group
// headed by the file's name, without an instrument or beside the instrument's
// group; its errors as the test page shows them; which list Save hands on.
#include <QFile>
#include <QListWidget>
#include <QRadioButton>

#include "export/wizard/export_pages.h"
#include "export/wizard/export_sheet.h"
#include "tests/browser/browser_fixture.h"
#include "ui/text_ids.h"
#include "ui/ui_text.h"

namespace {

using browsertest::BrowserSimTest;
using browsertest::waitUntil;
using lumetra::CPageBrowser;
using namespace lumetra;  // record columns

TEST_F(BrowserSimTest, OpenAFileWithoutAnInstrument) {
    makePage();
    const QString path = dir.filePath(QStringLiteral("line 3.vkg"));
    browsertest::writeThreeStandards(path);
    prompts.openPath = path;
    page->openFile();
    ASSERT_TRUE(prompts.told.empty()) << prompts.told[0].toStdString();
    EXPECT_EQ(page->state(), CPageBrowser::ShowingData);
    ASSERT_EQ(page->standardsList().count(), 4);
    EXPECT_EQ(entryText(0), QStringLiteral("line 3.vkg"));
    EXPECT_EQ(entryText(1), QStringLiteral("  A1"));
    EXPECT_EQ(page->standardsList().currentRow(), 0);
    EXPECT_EQ(rows(), 0);
    EXPECT_EQ(page->standardCount(), 3);
    select(1);
    ASSERT_EQ(rows(), 3);
    EXPECT_EQ(cell(1, kColumn60), QStringLiteral("51.3"));
    EXPECT_EQ(cell(1, kColumnDiff60), QStringLiteral("1.3"));

    EXPECT_TRUE(page->saveFile());
    EXPECT_EQ(exported, page->fileStandards());

    // A second Open replaces the file's group.
    const QString other = dir.filePath(QStringLiteral("other.vkg"));
    browsertest::writeThreeStandards(other, "V7.10");
    prompts.openPath = other;
    page->openFile();
    ASSERT_EQ(page->standardsList().count(), 4);
    EXPECT_EQ(entryText(0), QStringLiteral("other.vkg"));

    // Losing a link that never was keeps the file's group.
    hooks->linkDown();
    EXPECT_EQ(page->standardsList().count(), 4);
    EXPECT_EQ(page->state(), CPageBrowser::ShowingData);
}

// Each refusal tells the user as the test page does and keeps what is shown.
TEST_F(BrowserSimTest, OpenErrorsAreToldAndChangeNothing) {
    makePage();
    const QString garbage = dir.filePath(QStringLiteral("short.vkg"));
    {
        QFile f(garbage);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a test file");
    }
    const QString empty = dir.filePath(QStringLiteral("empty.vkg"));
    {
        gloss::StandardList none;
        gloss::TestFileSource source;
        source.version = "V8.01";
        source.capacity = {4, 10};
        ASSERT_TRUE(gloss::writeTestFile(empty.toStdString(), none, source).ok());
    }
    const QString text = dir.filePath(QStringLiteral("notes.txt"));
    {
        QFile f(text);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    struct Case {
        QString path;
        QString told;  // empty: nothing told
    };
    const Case cases[] = {
        {dir.filePath(QStringLiteral("missing.vkg")), uiText(text::kNoSuchFile)},
        {garbage, uiText(text::kOpenUnreadable).replace(QStringLiteral("<%title%>"), garbage)},
        {empty, uiText(text::kOpenFailed)},
        {text, QString()},
    };
    for (const Case& c : cases) {
        prompts.told.clear();
        prompts.openPath = c.path;
        page->openFile();
        if (c.told.isEmpty())
            EXPECT_TRUE(prompts.told.empty()) << c.path.toStdString();
        else
            EXPECT_EQ(prompts.told, std::vector<QString>{c.told}) << c.path.toStdString();
        EXPECT_EQ(page->standardsList().count(), 0) << c.path.toStdString();
        EXPECT_TRUE(page->hintVisible());
    }
}

// Beside the instrument: two groups, each counted from its own header; a
// lost link leaves the file's group; the next read puts the instrument's
// group back in front. Save hands on the group of the selected entry.
TEST_F(BrowserSimTest, AFileGroupBesideTheInstrumentGroup) {
    start(threeStandards());
    readMemory();
    const QString path = dir.filePath(QStringLiteral("saved.vkg"));
    browsertest::writeThreeStandards(path);
    prompts.openPath = path;
    page->openFile();
    ASSERT_TRUE(prompts.told.empty()) << prompts.told[0].toStdString();
    ASSERT_EQ(page->standardsList().count(), 8);
    EXPECT_EQ(entryText(0), QStringLiteral("仪器"));
    EXPECT_EQ(entryText(4), QStringLiteral("saved.vkg"));
    EXPECT_EQ(page->standardsList().currentRow(), 4);
    EXPECT_EQ(page->listIndex(3), 2);
    EXPECT_EQ(page->listIndex(5), 0);
    EXPECT_EQ(page->listIndex(7), 2);
    EXPECT_TRUE(page->saveFile());
    EXPECT_EQ(exported, page->fileStandards());
    select(1);
    EXPECT_TRUE(page->saveFile());
    EXPECT_EQ(exported, &link->standards());

    // Deleting from the file's group changes its list only.
    select(6);
    menus.choose = CPageBrowser::CmdDelete;
    page->standardsMenu();
    EXPECT_EQ(page->fileStandards()->count(), 2);
    EXPECT_EQ(link->standards().count(), 3);
    EXPECT_EQ(page->standardsList().count(), 7);
    select(6);
    EXPECT_EQ(cell(0, kColumnName), QStringLiteral("C3"));

    // A file of another model is refused while this meter is linked.
    const QString foreign = dir.filePath(QStringLiteral("foreign.vkg"));
    {
        gloss::StandardList list;
        list.append(browsertest::standardBytes({"Z", 1.0f, 2.0f, 3.0f}, 1.0f, 0));
        gloss::TestFileSource source;
        source.version = "V8.01";
        source.model = "TR-999";
        source.capacity = {4, 10};
        ASSERT_TRUE(gloss::writeTestFile(foreign.toStdString(), list, source).ok());
    }
    prompts.openPath = foreign;
    page->openFile();
    EXPECT_EQ(prompts.told, std::vector<QString>{uiText(text::kModelMismatch)});
    EXPECT_EQ(page->standardsList().count(), 7);

    link->disconnectLink();
    ASSERT_TRUE(waitUntil([&] { return page->standardsList().count() == 3; }));
    EXPECT_EQ(entryText(0), QStringLiteral("saved.vkg"));
    EXPECT_EQ(page->state(), CPageBrowser::ShowingData);
    EXPECT_EQ(rows(), 0);

    connectLink();
    readMemory();
    ASSERT_EQ(page->standardsList().count(), 7);
    EXPECT_EQ(entryText(0), QStringLiteral("仪器"));
    EXPECT_EQ(entryText(4), QStringLiteral("saved.vkg"));
    EXPECT_EQ(page->standardsList().currentRow(), 0);
}

// Save goes to the export wizard the shell links in; closing it without
// Finish saves nothing.
TEST_F(BrowserSimTest, SaveRunsTheExportWizard) {
    useWizard = true;
    start(threeStandards());
    readMemory();
    int wizards = 0;
    prompts.onDialog = [&](QDialog& d) {
        ++wizards;
        d.reject();
        return false;
    };
    EXPECT_FALSE(hooks->saveFile());
    EXPECT_EQ(wizards, 1);
}

// A file's group is saved as the instrument that wrote the file keeps it
// (version, model, capacity from its header), not as whatever meter is
// linked, or was last, or none: with no meter ever linked the standard file
// is written in the file's own layout.
TEST_F(BrowserSimTest, AFilesGroupIsSavedWithTheFilesOwnInstrument) {
    useWizard = true;
    makePage();
    const QString path = dir.filePath(QStringLiteral("line 3.vkg"));
    browsertest::writeThreeStandards(path, "V8.01");  // "TR-380", capacity 4 x 10
    prompts.openPath = path;
    page->openFile();
    ASSERT_EQ(page->standardCount(), 3);
    prompts.savePath = dir.filePath(QStringLiteral("copy.vkg"));
    prompts.onDialog = [](QDialog& d) {
        auto* sheet = qobject_cast<lumetra::CExportSheet*>(&d);
        if (sheet == nullptr)
            return false;
        sheet->show();
        auto* first = static_cast<lumetra::CExportPage1*>(sheet->page(1));
        first->list()->item(1)->setCheckState(Qt::Checked);
        sheet->next();
        qobject_cast<QAbstractButton*>(sheet->page(2)->control(lumetra::CExportPage2::StandardFile))->click();
        sheet->next();
        qobject_cast<QAbstractButton*>(sheet->page(5)->control(lumetra::CExportPage5::Browse))->click();
        sheet->next();
        sheet->finish();
        return sheet->result() == QDialog::Accepted;
    };
    EXPECT_TRUE(hooks->saveFile());
    EXPECT_TRUE(prompts.told.empty()) << prompts.told[0].toStdString();
    gloss::StandardList back;
    gloss::TestFileSource written;
    ASSERT_TRUE(gloss::readTestFile(prompts.savePath.toStdString(), nullptr, back, nullptr, &written).ok());
    EXPECT_EQ(written.version, "V8.01");
    EXPECT_EQ(written.model, "TR-380");
    EXPECT_EQ(written.capacity, (gloss::Capacity{4, 10}));
    ASSERT_EQ(back.count(), 1);
    EXPECT_EQ(back.recordCount(0), 3);
}

}  // namespace
