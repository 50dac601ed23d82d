// Qt's own texts (standard buttons, edit context menus) follow the chosen
// language once its translations are loaded.
#include <gtest/gtest.h>

#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>

#include "ui/language.h"

using namespace lumetra;

namespace {

// Returns an empty string when the box has no button of that kind, so the comparison fails instead
// of dereferencing null.
QString buttonText(QMessageBox& box, QMessageBox::StandardButton which) {
    QAbstractButton* b = box.button(which);
    return b ? b->text() : QString();
}

// A new line edit is made on each call, so the menu texts come from whatever translation is loaded
// at that moment; separators are skipped because the test expects the undo action first.
QStringList contextMenuTexts() {
    QLineEdit edit;
    // The caller owns the menu returned by createStandardContextMenu; the unique_ptr deletes it
    // before the edit is destroyed.
    std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    QStringList texts;
    for (QAction* a : menu->actions())
        if (!a->isSeparator())
            texts << a->text();
    return texts;
}

class QtTranslations : public ::testing::Test {
protected:
    // Restores English after each test, so later tests do not start with a Chinese translation
    // still loaded.
    void TearDown() override { loadQtTranslations(LANG_ENGLISH); }
};

TEST_F(QtTranslations, MessageBoxButtonsAndEditMenusSpeakTheChosenLanguage) {
    struct Case {
        int index;
        const char* yes;
        const char* no;
        const char* cancel;
        const char* undo;  // first item of a line edit's context menu
    } cases[] = {
        {LANG_SIMPLIFIED, "是(&Y)", "否(&N)", "取消", "撤消(&U)"},
        {LANG_TRADITIONAL, "是(&Y)", "否(&N)", "取消", "復原(&U)"},
        {LANG_ENGLISH, "&Yes", "&No", "Cancel", "&Undo"},
        // Back to Chinese after English: the language can change while running.
        {LANG_SIMPLIFIED, "是(&Y)", "否(&N)", "取消", "撤消(&U)"},
    };
    // Each case loads its translation before it builds the message box and the menu, so both are
    // made under that language.
    for (const Case& c : cases) {
        ASSERT_TRUE(loadQtTranslations(c.index)) << c.index;
        QMessageBox box(QMessageBox::Question, QStringLiteral("提示"), QStringLiteral("是否保存?"),
                        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        EXPECT_EQ(buttonText(box, QMessageBox::Yes), QString::fromUtf8(c.yes)) << c.index;
        EXPECT_EQ(buttonText(box, QMessageBox::No), QString::fromUtf8(c.no)) << c.index;
        EXPECT_EQ(buttonText(box, QMessageBox::Cancel), QString::fromUtf8(c.cancel)) << c.index;
        const QStringList menu = contextMenuTexts();
        ASSERT_FALSE(menu.isEmpty());
        // Checked with startsWith because more can follow the undo label in the menu text, such as
        // its shortcut.
        EXPECT_TRUE(menu.first().startsWith(QString::fromUtf8(c.undo))) << menu.first().toStdString();
    }
}

TEST_F(QtTranslations, MissingTranslationsLeaveQtsEnglish) {
    // Built before any Chinese is loaded, so its Ok text is the untranslated reference.
    QMessageBox english(QMessageBox::Question, QString(), QString(), QMessageBox::Ok);
    ASSERT_TRUE(loadQtTranslations(LANG_SIMPLIFIED));
    QTemporaryDir empty;
    // Loading from an empty folder fails, and the check below expects the Chinese translation
    // loaded just before to be removed as well.
    EXPECT_FALSE(loadQtTranslations(LANG_SIMPLIFIED, empty.path()));
    QMessageBox box(QMessageBox::Question, QString(), QString(), QMessageBox::Ok);
    EXPECT_EQ(buttonText(box, QMessageBox::Ok), buttonText(english, QMessageBox::Ok))
        << "the earlier Chinese translation is gone, not left half in use";
}

// Not a check: a Chinese message box for a person to look at (run with
// --gtest_also_run_disabled_tests; the picture goes to $LUMETRA_SHOT_DIR).
TEST_F(QtTranslations, DISABLED_ChineseMessageBoxPicture) {
    const QString dir = qEnvironmentVariable("LUMETRA_SHOT_DIR");
    // The picture needs a target folder; without one the test stops rather than writing somewhere
    // else.
    ASSERT_FALSE(dir.isEmpty()) << "set LUMETRA_SHOT_DIR";
    ASSERT_TRUE(loadQtTranslations(LANG_SIMPLIFIED));
    QMessageBox box(QMessageBox::Question, QStringLiteral("提示"),
                    QStringLiteral("是否要保存当前的测试数据 ?"),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    box.show();
    // grab renders the shown box into a pixmap; save returns false when the file cannot be
    // written.
    EXPECT_TRUE(box.grab().save(QDir(dir).filePath(QStringLiteral("message_box_zh_CN.png"))));
}

}  // namespace
