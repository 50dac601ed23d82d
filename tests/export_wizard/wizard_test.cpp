// The wizard's window: page 1's check boxes with "选择所有" and the count,
// the navigation table with its two ways (page 3 for the folder formats,
// page 5 for the standard file), the layout rules with and without the
// picture, the English button texts, and a screenshot of every page.
#include <QApplication>
#include <QImage>

#include "export/wizard/preview_wnd.h"
#include "tests/common/suite_test_paths.h"
#include "tests/export_wizard/wizard_fixture.h"
#include "ui/language_module.h"
#include "ui/text_ids.h"
#include "ui/ui_text.h"

namespace lumetra::testing {
namespace {

using Button = CExportSheet::Button;

// Each case gives a page and a format, with the expected Next and Back targets. 0 means there is
// none: page 4 is last and page 1 is first. Format 1 (standard file) goes 2→5→4, and from 4 back
// to 5. Formats 0 and 2 go 2→3→4, and from 4 back to 3.
TEST(ExportSheetNavigation, NextAndBackFollowTheTable) {
    const struct {
        int page, format, next, back;
    } cases[] = {
        {1, 0, 2, 0}, {2, 0, 3, 1}, {2, 2, 3, 1}, {2, 1, 5, 1}, {3, 0, 4, 2},
        {4, 0, 0, 3}, {4, 2, 0, 3}, {4, 1, 0, 5}, {5, 1, 4, 2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CExportSheet::nextPage(c.page, c.format), c.next) << c.page << "/" << c.format;
        EXPECT_EQ(CExportSheet::backPage(c.page, c.format), c.back) << c.page << "/" << c.format;
    }
}

TEST_F(WizardTest, SelectAllFollowsTheLinesAndNextNeedsOne) {
    // Only names are given here; the record counts are not needed for page 1.
    fill({{"A"}, {"\xb1\xea\xd7\xbc"}, {"C"}});
    auto s = makeSheet();
    ASSERT_EQ(lines(*s)->count(), 3);
    EXPECT_EQ(lines(*s)->item(1)->text(), QStringLiteral("标准"));
    EXPECT_EQ(s->currentPage(), 1);
    EXPECT_FALSE(s->button(Button::Back)->isEnabled());
    EXPECT_FALSE(on(*s, Button::Next));
    EXPECT_EQ(countText(*s), QStringLiteral("已选择 0 项"));

    check(*s, 0);
    EXPECT_TRUE(on(*s, Button::Next));
    EXPECT_EQ(countText(*s), QStringLiteral("已选择 1 项"));
    check(*s, 1);
    // "选择所有" stays unchecked until every line is checked by hand, and unchecks as soon as one line
    // is cleared.
    EXPECT_FALSE(selectAll(*s)->isChecked());
    check(*s, 2);  // every line by hand
    EXPECT_TRUE(selectAll(*s)->isChecked());
    EXPECT_EQ(countText(*s), QStringLiteral("已选择 3 项"));
    check(*s, 1, false);  // one off again
    EXPECT_FALSE(selectAll(*s)->isChecked());
    EXPECT_EQ(countText(*s), QStringLiteral("已选择 2 项"));

    selectAll(*s)->click();  // on: every line
    for (int i = 0; i < 3; ++i) EXPECT_EQ(lines(*s)->item(i)->checkState(), Qt::Checked);
    EXPECT_EQ(countText(*s), QStringLiteral("已选择 3 项"));
    EXPECT_TRUE(on(*s, Button::Next));
    selectAll(*s)->click();  // off: none
    for (int i = 0; i < 3; ++i) EXPECT_EQ(lines(*s)->item(i)->checkState(), Qt::Unchecked);
    EXPECT_EQ(countText(*s), QStringLiteral("已选择 0 项"));
    EXPECT_FALSE(on(*s, Button::Next));
    s->next();  // refused while nothing is checked
    EXPECT_EQ(s->currentPage(), 1);

    // Leaving with Next takes the checked lines, in list order.
    check(*s, 2);
    check(*s, 0);
    s->next();
    EXPECT_EQ(s->state().selectedIndexes, (std::vector<int>{0, 2}));
}

TEST_F(WizardTest, NoStandardsLeaveOnlyCancel) {
    // With no lines at all, even clicking "选择所有" does not enable Next; only Cancel is left.
    auto s = makeSheet();
    EXPECT_EQ(lines(*s)->count(), 0);
    EXPECT_FALSE(on(*s, Button::Next));
    selectAll(*s)->click();
    EXPECT_FALSE(on(*s, Button::Next));
    EXPECT_TRUE(on(*s, Button::Cancel));
}

TEST_F(WizardTest, TheStandardFileTakesPage5InsteadOf3) {
    fill({{"A"}, {"B"}});
    // The chosen path has no extension; Browse must add ".vkg".
    prompts_.saveFile = temp_.filePath(QStringLiteral("out/chosen"));
    auto s = makeSheet();
    check(*s, 1);
    s->next();
    EXPECT_EQ(s->currentPage(), 2);
    EXPECT_TRUE(on(*s, Button::Back));
    // The StandardFile choice on page 2 is format 1, which routes Next to page 5.
    click(*s, 2, CExportPage2::StandardFile);
    s->next();
    EXPECT_EQ(s->currentPage(), 5);
    EXPECT_FALSE(on(*s, Button::Next));  // no path yet
    click(*s, 5, CExportPage5::Browse);
    EXPECT_EQ(prompts_.lastFilter, QStringLiteral("多角度标样(*.vkg)"));
    EXPECT_EQ(edit(*s, 5, CExportPage5::Path), prompts_.saveFile + QStringLiteral(".vkg"));
    EXPECT_TRUE(on(*s, Button::Next));
    s->next();
    EXPECT_EQ(s->currentPage(), 4);
    EXPECT_TRUE(on(*s, Button::Finish));
    // On the last page Finish is offered and Next is hidden.
    EXPECT_FALSE(s->button(Button::Next)->isVisible());
    // Back retraces the standard-file way: 4→5→2.
    s->back();
    EXPECT_EQ(s->currentPage(), 5);
    s->back();
    EXPECT_EQ(s->currentPage(), 2);
    // Switching to CSV on page 2 moves the way to page 3. Back from 4 then lands on 3, not 5.
    click(*s, 2, CExportPage2::Csv);
    s->next();
    EXPECT_EQ(s->currentPage(), 3);
    s->next();
    s->back();
    EXPECT_EQ(s->currentPage(), 3);
    s->back();
    s->back();
    EXPECT_EQ(s->currentPage(), 1);
    EXPECT_FALSE(s->button(Button::Back)->isEnabled());
    // Going back to page 1 keeps the format last chosen (2, CSV).
    EXPECT_EQ(s->state().format, 2);
}

TEST_F(WizardTest, ChoosingAnExistingStandardFileAsksFirst) {
    fill({{"A"}});
    const QString existing = temp_.filePath(QStringLiteral("old.vkg"));
    // An empty file at the path is enough to make it "existing".
    QFile(existing).open(QIODevice::WriteOnly);
    prompts_.saveFile = existing;
    prompts_.answer = QMessageBox::No;
    auto s = makeSheet();
    check(*s, 0);
    s->next();
    click(*s, 2, CExportPage2::StandardFile);
    s->next();
    click(*s, 5, CExportPage5::Browse);
    ASSERT_EQ(prompts_.asked.size(), 1);
    EXPECT_EQ(prompts_.asked[0], QStringLiteral("文件 %1 已经存在, 是否覆盖?").arg(existing));
    // Answering No leaves the path empty, so the existing file is not taken.
    EXPECT_TRUE(edit(*s, 5, CExportPage5::Path).isEmpty());
    prompts_.answer = QMessageBox::Yes;
    click(*s, 5, CExportPage5::Browse);
    // The path already ends in ".vkg", so Yes keeps it unchanged.
    EXPECT_EQ(edit(*s, 5, CExportPage5::Path), existing);
}

TEST_F(WizardTest, FolderPageStartsInGlossDataAndBrowses) {
    fill({{"A"}});
    auto s = makeSheet();
    check(*s, 0);
    s->next();
    s->next();
    ASSERT_EQ(s->currentPage(), 3);
    EXPECT_EQ(edit(*s, 3, CExportPage3::Folder), program_ + QStringLiteral("/GlossData"));
    // NameRule starts disabled and Skip starts checked.
    EXPECT_FALSE(s->page(3)->control(CExportPage3::NameRule)->isEnabled());
    EXPECT_TRUE(qobject_cast<QRadioButton*>(s->page(3)->control(CExportPage3::Skip))->isChecked());
    click(*s, 3, CExportPage3::Browse);  // cancelled: the folder stays
    EXPECT_EQ(edit(*s, 3, CExportPage3::Folder), program_ + QStringLiteral("/GlossData"));
    // The folder prompt is recorded as caption, title and start folder joined by '|'. The start
    // folder is the current field, GlossData.
    EXPECT_EQ(prompts_.folderCalls.value(0),
              QStringLiteral("浏览|请选择保存位置...|") + program_ + QStringLiteral("/GlossData"));
    // From here on, the folder prompt returns a folder, so the next Browse replaces the field.
    prompts_.folder = temp_.filePath(QStringLiteral("elsewhere"));
    click(*s, 3, CExportPage3::Browse);
    click(*s, 3, CExportPage3::Ask);
    s->next();
    EXPECT_EQ(s->state().folder, prompts_.folder);
    // The Ask button maps to policy 2 in the state.
    EXPECT_EQ(s->state().policy, 2);
    // Back and Next again keep the chosen folder.
    s->back();
    EXPECT_EQ(edit(*s, 3, CExportPage3::Folder), prompts_.folder);
}

TEST_F(WizardTest, DefaultFolderFallsBackToDocumentsWhenTheProgramFolderTakesNoFiles) {
    const QString documents = context_.documentsDir;
    EXPECT_EQ(defaultExportFolder(program_, documents), program_ + QStringLiteral("/GlossData"));
    // A program folder we cannot write in (here: it is not a folder at all).
    const QString notAFolder = temp_.filePath(QStringLiteral("program/Template/Excel01.xls"));
    // The "program folder" here is an existing file, so GlossData cannot be made inside it. The
    // default moves to the documents folder.
    EXPECT_EQ(defaultExportFolder(notAFolder, documents), documents + QStringLiteral("/GlossData"));
    // A file named GlossData in the program folder: not usable either.
    QFile(program_ + QStringLiteral("/GlossData")).open(QIODevice::WriteOnly);
    EXPECT_EQ(defaultExportFolder(program_, documents), documents + QStringLiteral("/GlossData"));
}

// W is the picture's width: 150 with res/ExportWizard.BMP, 0 without it.
TEST_F(WizardTest, LayoutMakesRoomForThePicture) {
    fill({{"A"}});
    for (const bool withPicture : {true, false}) {
        SCOPED_TRACE(withPicture ? "picture" : "no picture");
        if (!withPicture)
            QFile::remove(program_ + QStringLiteral("/res/ExportWizard.BMP"));
        // grow is the picture width minus 72. With the picture, 150 − 72 = 78 and the sheet widens
        // by 78. Without it, 0 − 72 = −72 and the sheet narrows by 72. Every right-aligned button
        // shifts by the same amount.
        const int w = withPicture ? 150 : 0;
        const int grow = w - 72;
        auto s = makeSheet();
        EXPECT_EQ(s->picture()->pictureWidth(), w);
        EXPECT_EQ(s->size(), QSize(CExportSheet::kBaseWidth + grow, CExportSheet::kSheetHeight));
        EXPECT_EQ(s->picture()->geometry(),
                  QRect(QPoint(10, 10), QPoint(w + 10, CExportSheet::kSheetHeight)));
        EXPECT_EQ(s->separator()->width(), CExportSheet::kBaseWidth - 20 + grow);
        EXPECT_EQ(s->button(Button::Cancel)->x(), CExportSheet::kBaseWidth - 85 + grow);
        EXPECT_EQ(s->button(Button::Next)->x(), CExportSheet::kBaseWidth - 168 + grow);
        // Finish takes exactly Next's place.
        EXPECT_EQ(s->button(Button::Finish)->geometry(), s->button(Button::Next)->geometry());
        EXPECT_EQ(s->button(Button::Back)->x(), CExportSheet::kBaseWidth - 243 + grow);
        if (!withPicture) {
            QDir().mkpath(QString::fromStdString(suite_paths::wizardScreenshotDir()));
            EXPECT_TRUE(s->grab().save(
                QString::fromStdString(suite_paths::wizardScreenshotDir() + "/no_picture.png")));
        }
        for (int page = 1; page <= 4; ++page) {
            // Each page starts 20 pixels right of where the picture ends (w + 20), so without the
            // picture it sits at x = 20.
            EXPECT_EQ(s->page(page)->pos(), QPoint(w + 20, 10)) << page;
            EXPECT_TRUE(s->page(page)->isVisible());
            // Nothing of the page reaches under the buttons or off the sheet.
            EXPECT_LE(s->page(page)->geometry().right(), s->width() - 10);
            EXPECT_LT(s->page(page)->geometry().bottom(), s->separator()->y());
            // Page 1 needs one checked line before Next will leave it.
            if (page == 1)
                check(*s, 0);
            if (page < 4)
                s->next();
        }
    }
}

TEST_F(WizardTest, ButtonTextsByLanguage) {
    // Index 0 gives the English upper-case button texts and index 1 gives Chinese.
    context_.languageIndex = 0;
    auto s = makeSheet();
    EXPECT_EQ(s->button(Button::Cancel)->text(), QStringLiteral("CANCEL"));
    EXPECT_EQ(s->button(Button::Back)->text(), QStringLiteral("BACK"));
    EXPECT_EQ(s->button(Button::Next)->text(), QStringLiteral("NEXT"));
    EXPECT_EQ(s->button(Button::Finish)->text(), QStringLiteral("FINISH"));
    context_.languageIndex = 1;
    auto chinese = makeSheet();
    EXPECT_EQ(chinese->button(Button::Finish)->text(), QStringLiteral("完成"));
    EXPECT_EQ(chinese->windowTitle(), QStringLiteral("保存仪器数据"));
}

// Every page as the user sees it, in Simplified Chinese and in English
// (language module): the page reached shows, in the language chosen, the
// names decoded as the meter's bytes mean them; a picture of each is kept for
// looking at.
TEST_F(WizardTest, EveryPageInBothLanguages) {
    // The names mix non-ASCII bytes with path characters, to show how they are decoded and
    // displayed on page 1.
    fill({{"\xb1\xea\xd7\xbc"
           "A1"},
          {"../x"},
          {"\xff"
           "b"},
          {"GLOSS1"},
          {"\xd6\xd0/.."}});
    QDir().mkpath(QString::fromStdString(suite_paths::wizardScreenshotDir()));
    // Chinese runs first. The English module is loaded only before the second pass and unloaded
    // after both.
    for (const int language : {1, 0}) {
        if (language == 0) {
            ASSERT_TRUE(
                loadLanguageModule(QString::fromStdString(suite_paths::languageDir() + "/ResEN.dll")));
        }
        context_.languageIndex = language;
        prompts_.saveFile = temp_.filePath(QStringLiteral("instrument.vkg"));
        auto s = makeSheet();
        // Each shot checks the current page, its visibility and the Finish text for the language.
        // It then saves the grab as page<page>_<language>.png.
        auto shot = [&](int page) {
            // Pending events are processed first so the grab shows the page as laid out.
            QApplication::processEvents();
            EXPECT_EQ(s->currentPage(), page);
            EXPECT_TRUE(s->page(page)->isVisible()) << "page " << page;
            EXPECT_EQ(s->button(Button::Finish)->text(),
                      language == 0 ? QStringLiteral("FINISH") : QStringLiteral("完成"));
            const QString file = QString::fromStdString(suite_paths::wizardScreenshotDir() + "/page%1_%2.png")
                                     .arg(page)
                                     .arg(language);
            EXPECT_TRUE(s->grab().save(file)) << file.toStdString();
        };
        ASSERT_EQ(lines(*s)->count(), 5);
        EXPECT_EQ(lines(*s)->item(0)->text(), QStringLiteral("标准A1"));
        EXPECT_EQ(lines(*s)->item(1)->text(), QStringLiteral("../x"));
        EXPECT_EQ(lines(*s)->item(3)->text(), QStringLiteral("GLOSS1"));
        EXPECT_EQ(lines(*s)->item(4)->text(), QStringLiteral("中/.."));
        check(*s, 0);
        check(*s, 2);
        shot(1);
        s->next();
        shot(2);
        s->next();
        click(*s, 3, CExportPage3::Ask);
        shot(3);
        s->next();
        shot(4);
        // Going back twice from page 4 reaches page 2, where the way is switched to the standard
        // file for page 5.
        s->back();
        s->back();
        click(*s, 2, CExportPage2::StandardFile);
        s->next();
        // Browse fills the path so page 5 is captured with a file chosen.
        click(*s, 5, CExportPage5::Browse);
        shot(5);
    }
    unloadLanguageModule();
}

}  // namespace
}  // namespace lumetra::testing
