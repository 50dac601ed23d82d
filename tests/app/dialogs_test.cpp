// The new-standard dialog's input rules and payload; every visible text of the
// main window and the dialogs follows the language module.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include "app/dialogs/about_dialog.h"
#include "app/dialogs/bluetooth_dialog.h"
#include "app/dialogs/calibration_dialog.h"
#include "app/dialogs/connect_dialog.h"
#include "app/dialogs/new_standard_dialog.h"
#include "app/dialogs/upload_dialog.h"
#include "protocol/frame.h"
#include "tests/app/app_fixture.h"
#include "ui/language.h"
#include "ui/prompts.h"
#include "ui/text_ids.h"
#include "ui/ui_text.h"

using namespace lumetra;
using apptest::waitFor;

namespace {

// Chinese is typed through an input method: one committed character at a time.
void typeCommitted(QLineEdit* edit, const QString& text) {
    // Each character goes in as its own committed input-method event, so the edit's length limit
    // is applied character by character, as when typing, rather than to a whole string at once as
    // setText would.
    for (QChar c : text) {
        QInputMethodEvent event;
        event.setCommitString(QString(c));
        QApplication::sendEvent(edit, &event);
    }
}

// All other bytes stay zero, including byte 0; the dialogs read the name from byte 1 and show
// "SMP", so the name ends at the first zero byte.
StandardBuffer suggestedBuffer() {
    StandardBuffer b{};
    b[1] = 'S';
    b[2] = 'M';
    b[3] = 'P';
    return b;
}

// Typing goes through the edits' input rules, while setText skips them; the later cases use
// setText to reach the checks that pressDownload makes.
TEST(NewStandardDialog, InputRules) {
    apptest::useLanguage(LANG_SIMPLIFIED);
    apptest::MessageCatcher messages;
    StandardBuffer buffer = suggestedBuffer();
    NewStandardDialog dlg(buffer, messages, QStringLiteral("TR-380"));
    dlg.show();
    EXPECT_EQ(dlg.nameEdit()->text(), QStringLiteral("SMP"));
    EXPECT_EQ(dlg.valueEdit(0)->text(), QStringLiteral("0.00"));
    // Seven characters cannot be typed.
    dlg.nameEdit()->clear();
    QTest::keyClicks(dlg.nameEdit(), QStringLiteral("ABCDEFG"));
    EXPECT_EQ(dlg.nameEdit()->text(), QStringLiteral("ABCDEF"));
    // Letters into a number edit have no effect; digits, point and backspace do.
    dlg.valueEdit(0)->clear();
    // Trace: '9' and '5' are kept, 'x' and '-' are dropped, '.' is kept, '5' is kept, and 'e' is
    // dropped, leaving "95.5".
    QTest::keyClicks(dlg.valueEdit(0), QStringLiteral("9x5-.5e"));
    EXPECT_EQ(dlg.valueEdit(0)->text(), QStringLiteral("95.5"));
    QTest::keyClick(dlg.valueEdit(0), Qt::Key_Backspace);
    EXPECT_EQ(dlg.valueEdit(0)->text(), QStringLiteral("95."));
    // A Chinese character in the name: string 194, the dialog stays.
    dlg.nameEdit()->setText(QStringLiteral("样1"));
    dlg.pressDownload();
    EXPECT_EQ(messages.last(), uiText(text::kNewStandardInputError));
    EXPECT_TRUE(dlg.isVisible());
    // A result of 0 means the dialog was not accepted; a successful download gives kDownload
    // instead.
    EXPECT_EQ(dlg.result(), 0);
    // A number field that is not a number: the prompt, the dialog stays.
    dlg.nameEdit()->setText(QStringLiteral("A"));
    // The name is now valid, so this refusal can only come from the number check; a lone point
    // passes the typing rules but is not a number.
    dlg.valueEdit(1)->setText(QStringLiteral("."));
    dlg.pressDownload();
    EXPECT_EQ(messages.last(), uiText(text::kEnterNumber));
    EXPECT_TRUE(dlg.isVisible());
}

// The name is shown from its GBK bytes and limited to 6 bytes; the instrument
// takes typed names in ASCII only, so a Chinese name is still refused.
TEST(NewStandardDialog, NamesAreGbkBytes) {
    apptest::useLanguage(LANG_SIMPLIFIED);
    apptest::MessageCatcher messages;
    StandardBuffer buffer{};
    const char raw[] = "\xBA\xEC\xC9\xAB";  // 红色
    // The four bytes go in at offset 1, where the dialog reads the name.
    std::copy(raw, raw + 4, buffer.begin() + 1);
    NewStandardDialog dlg(buffer, messages, QStringLiteral("TR-380"));
    dlg.show();
    EXPECT_EQ(dlg.nameEdit()->text(), QStringLiteral("红色"));
    dlg.pressDownload();
    EXPECT_EQ(messages.last(), uiText(text::kNewStandardInputError));
    EXPECT_EQ(dlg.result(), 0);
    dlg.nameEdit()->clear();
    // Each of these characters takes two GBK bytes, so only three fit in the 6-byte limit and the
    // fourth is refused.
    typeCommitted(dlg.nameEdit(), QStringLiteral("红色标样"));
    EXPECT_EQ(dlg.nameEdit()->text(), QStringLiteral("红色标"));
    dlg.nameEdit()->clear();
    QTest::keyClicks(dlg.nameEdit(), QStringLiteral("AB12"));
    dlg.pressDownload();
    EXPECT_EQ(dlg.result(), NewStandardDialog::kDownload);
    // Seven bytes from offset 1 are checked, so the trailing zeros show that the shorter ASCII
    // name fully replaced the earlier four-byte name in the caller's buffer.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.data() + 1), 7), std::string("AB12\0\0\0", 7));
}

// Outside text (a file path in a message, the instrument's model string in
// the status bar) is shown as it is, never read as markup.
TEST(OutsideText, MessagesAndTheModelAreShownAsPlainText) {
    // The path holds markup tags, so a label reading it as rich text would show something other
    // than the path itself.
    const QString path = QStringLiteral("/home/x/<b>bold</b><img src=x>.vkg");
    Prompts prompts;
    const std::function<void()> shows[] = {
        [&] { prompts.ask(nullptr, QStringLiteral("?"), path, QMessageBox::Yes | QMessageBox::No); },
        [&] { prompts.tell(nullptr, QStringLiteral("!"), path); },
    };
    for (const auto& show : shows) {
        QString shown;
        // The format starts as RichText and shown starts empty, so both checks fail if no message
        // box is ever found.
        Qt::TextFormat format = Qt::RichText;
        QTimer poll;
        // ask and tell block in their own event loop, so a timer started before them is the only
        // way to read the label and close the box; done(0) ends that loop so show() returns.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr)
                return;
            if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
                shown = label->text();
                format = label->textFormat();
            }
            box->done(0);
        });
        poll.start(10);
        show();
        EXPECT_EQ(shown, path);
        EXPECT_EQ(format, Qt::PlainText);
    }

    gloss::sim::SimOptions options;
    options.instrument.model = "<i>TR</i>-380";
    apptest::LinkedWindow w(options);
    w.window->startUp();
    ASSERT_TRUE(w.waitIdentified());
    QLabel* model = w.window->statusPart(2);
    EXPECT_EQ(model->text(), QStringLiteral("<i>TR</i>-380"));
    EXPECT_EQ(model->textFormat(), Qt::PlainText);
}

TEST(NewStandardDialog, SingleAngleAndLibraryTexts) {
    apptest::MessageCatcher prompts;
    StandardBuffer buffer = suggestedBuffer();
    const QStringList texts{QStringLiteral("LIB1"), QStringLiteral("1.5"), QStringLiteral("2.5"),
                            QStringLiteral("3.5"), QStringLiteral("0.5")};
    // For the single-angle model only the second value edit is enabled, and the library texts are
    // ignored.
    NewStandardDialog single(buffer, prompts, QStringLiteral("tr300"), QStringLiteral("下载标样"), texts);
    EXPECT_FALSE(single.valueEdit(0)->isEnabled());
    EXPECT_TRUE(single.valueEdit(1)->isEnabled());
    EXPECT_FALSE(single.valueEdit(2)->isEnabled());
    EXPECT_EQ(single.nameEdit()->text(), QStringLiteral("SMP"));  // texts are not used single-angle
    EXPECT_EQ(single.windowTitle(), QStringLiteral("下载标样"));
    NewStandardDialog multi(buffer, prompts, QStringLiteral("TR-380"), {}, texts);
    // The texts map in order: texts[0] goes to the name and texts[1..4] go to value edits 0..3, so
    // the last text, "0.5", lands in edit 3.
    EXPECT_EQ(multi.nameEdit()->text(), QStringLiteral("LIB1"));
    EXPECT_EQ(multi.valueEdit(3)->text(), QStringLiteral("0.5"));
    EXPECT_TRUE(multi.valueEdit(0)->isEnabled());
}

// Command 32816 end to end: the exact payload, the instrument's answer shown.
TEST(NewStandardDialog, SendsTheTypedStandardAndShowsTheResult) {
    apptest::LinkedWindow w;
    MainWindow& win = *w.window;
    win.startUp();
    ASSERT_TRUE(w.waitIdentified());
    // Identification may open the calibration dialog; skipping it first keeps it from standing in
    // front of the new-standard dialog.
    if (CalibrationDialog* c = win.calibrationDialog())
        c->skipButton()->click();
    apptest::SentFrames sent;
    win.runCommand(CMD_NEW_STANDARD);
    NewStandardDialog* dlg = nullptr;
    ASSERT_TRUE(waitFor([&] {
        dlg = win.findChild<NewStandardDialog*>();
        return dlg && dlg->isVisible();
    }));
    EXPECT_EQ(dlg->nameEdit()->text(), QStringLiteral("SMP"));
    dlg->nameEdit()->setText(QStringLiteral("ABC"));
    const char* values[4] = {"95.5", "90.1", "99.0", "1.5"};
    for (int i = 0; i < 4; ++i) dlg->valueEdit(i)->setText(QLatin1String(values[i]));
    dlg->pressDownload();
    ASSERT_TRUE(waitFor([&] { return !w.messages.texts.isEmpty(); }));
    EXPECT_EQ(w.messages.last(), QStringLiteral("成功"));
    std::vector<std::uint8_t> frame;
    // Only 38-byte frames carrying the new-standard command at byte 1 are kept, and the last such
    // frame wins.
    for (const auto& f : sent.frames())
        if (f.size() == 38 && f[1] == gloss::CMD_NEW_STANDARD)
            frame = f;
    ASSERT_EQ(frame.size(), 38u) << "no new-standard frame sent";
    // The expected bytes cover frame bytes 4 to 32: a leading 0x01, the name zero-padded to seven
    // bytes, four floats in host byte order, then four zero bytes, for 8 + 16 + 4 = 28 bytes.
    std::vector<std::uint8_t> expected{0x01, 'A', 'B', 'C', 0, 0, 0, 0};
    for (float v : {95.5f, 90.1f, 99.0f, 1.5f}) {
        std::uint8_t b[4];
        std::memcpy(b, &v, 4);
        expected.insert(expected.end(), b, b + 4);
    }
    expected.insert(expected.end(), 4, 0);
    EXPECT_EQ(std::vector<std::uint8_t>(frame.begin() + 4, frame.begin() + 32), expected);
    // The same name again: the instrument refuses it.
    win.runCommand(CMD_NEW_STANDARD);
    ASSERT_TRUE(waitFor([&] {
        dlg = win.findChild<NewStandardDialog*>();
        return dlg && dlg->isVisible();
    }));
    dlg->nameEdit()->setText(QStringLiteral("ABC"));
    // The messages are cleared so that the wait below sees only the answer to this download.
    w.messages.texts.clear();
    dlg->pressDownload();
    ASSERT_TRUE(waitFor([&] { return !w.messages.texts.isEmpty(); }));
    EXPECT_EQ(w.messages.last(), QStringLiteral("标样名冲突"));
}

// ------------------------------------------------------------ languages

QStringList visibleTexts(QWidget* root) {
    // Texts are collected in findChildren order, so lists from two languages can be compared index
    // by index only while the widgets are built in the same order; buttons inside menus are left
    // out.
    QStringList texts;
    if (!root->windowTitle().isEmpty())
        texts << root->windowTitle();
    for (QLabel* l : root->findChildren<QLabel*>())
        if (!l->text().isEmpty())
            texts << l->text();
    for (QAbstractButton* b : root->findChildren<QAbstractButton*>())
        if (!b->text().isEmpty() && !qobject_cast<QMenu*>(b->parent()))
            texts << b->text();
    return texts;
}

// Every menu bar action is taken to have a menu; the list holds menu titles and their
// non-separator items, tool bar tooltips, tab titles, and the non-empty texts of status parts 0 to
// 3.
QStringList mainWindowTexts(MainWindow& win) {
    QStringList texts;
    for (QAction* menu : win.menuBar()->actions()) {
        texts << menu->text();
        for (QAction* a : menu->menu()->actions())
            if (!a->isSeparator())
                texts << a->text();
    }
    for (int id : win.toolBarCommands()) texts << win.toolAction(id)->toolTip();
    for (int i = 0; i < win.tabs()->count(); ++i) texts << win.tabs()->tabText(i);
    for (int i = 0; i < 4; ++i)
        if (!win.statusPart(i)->text().isEmpty())
            texts << win.statusPart(i)->text();
    return texts;
}

// Switching the language changes every visible text of the main window and
// of each dialog (only the version line of the about box is the same).
TEST(Languages, SwitchChangesEveryVisibleText) {
    apptest::ProgramDir dir;
    InstrumentLink link;
    // The finder returns an empty string, so no instrument is found and the window stays unlinked
    // throughout.
    link.setDeviceFinder([] { return QString(); });
    apptest::useLanguage(LANG_SIMPLIFIED);
    MainWindow win(AppPaths::forProgram(dir.program()), link);
    win.startUp();
    int calibrationState = 0;
    gloss::StandardList list;
    StandardBuffer buffer = suggestedBuffer();
    apptest::MessageCatcher prompts;
    // The dialogs are rebuilt on each call so that they take their texts from the language in
    // effect, while the main window is updated through retranslate.
    auto dialogs = [&]() {
        std::vector<std::unique_ptr<QWidget>> d;
        d.push_back(std::make_unique<ConnectDialog>(link, QStringList{QStringLiteral("/dev/ttyS0")}));
        d.push_back(std::make_unique<BluetoothDialog>(link, QStringList{}));
        d.push_back(std::make_unique<CalibrationDialog>(link, calibrationState, prompts));
        d.push_back(std::make_unique<UploadDialog>(link, list, UploadMode::Standards, 3));
        d.push_back(std::make_unique<NewStandardDialog>(buffer, prompts, QString()));
        d.push_back(std::make_unique<AboutDialog>(QPixmap()));
        return d;
    };
    const QStringList zhWindow = mainWindowTexts(win);
    std::vector<QStringList> zhDialogs;
    for (auto& d : dialogs()) zhDialogs.push_back(visibleTexts(d.get()));
    // The pixmap's cache key changes when a different logo is set, which is how the logo change is
    // detected below.
    const qint64 zhLogo = win.logoBar()->pixmap().cacheKey();

    for (int language : {LANG_ENGLISH, LANG_TRADITIONAL}) {
        apptest::useLanguage(language);
        win.retranslate();
        const QStringList texts = mainWindowTexts(win);
        // Equal sizes keep the index-wise comparison aligned, and the lower bound stops an empty
        // or near-empty list from passing trivially.
        ASSERT_EQ(texts.size(), zhWindow.size());
        ASSERT_GT(texts.size(), 30);
        for (qsizetype i = 0; i < texts.size(); ++i) {
            // Traditional and Simplified Chinese share a few words (提示, 完成, 新建).
            if (language == LANG_TRADITIONAL && texts[i] == zhWindow[i])
                continue;
            EXPECT_NE(texts[i], zhWindow[i]) << language << ": " << texts[i].toStdString();
        }
        EXPECT_NE(win.logoBar()->pixmap().cacheKey(), zhLogo);
        auto now = dialogs();
        for (std::size_t n = 0; n < now.size(); ++n) {
            QStringList t = visibleTexts(now[n].get());
            ASSERT_EQ(t.size(), zhDialogs[n].size()) << now[n]->objectName().toStdString();
            int changed = 0;
            for (qsizetype i = 0; i < t.size(); ++i) {
                // In English every dialog text must differ from the Simplified one except the
                // version line; in Traditional, equal texts are allowed, but each dialog must
                // change at least one.
                if (t[i] != zhDialogs[n][i])
                    ++changed;
                else if (language == LANG_ENGLISH && !t[i].startsWith(QLatin1String("Kavelo V")))
                    ADD_FAILURE() << now[n]->objectName().toStdString() << " keeps " << t[i].toStdString();
            }
            EXPECT_GT(changed, 0) << now[n]->objectName().toStdString();
        }
    }
    // English texts are English.
    apptest::useLanguage(LANG_ENGLISH);
    win.retranslate();
    EXPECT_EQ(win.tabs()->tabText(0), QStringLiteral("Test"));
    EXPECT_EQ(win.statusPart(3)->text(), QStringLiteral("Not connected"));
    apptest::useLanguage(LANG_SIMPLIFIED);
    win.retranslate();
    // After switching back, the window shows exactly the Simplified texts again, in the same
    // order.
    EXPECT_EQ(mainWindowTexts(win), zhWindow);
}

}  // namespace

namespace {

// Not a check: pictures of the window and the dialogs in each language, for a
// person to look at (run with --gtest_also_run_disabled_tests; into a fresh
// folder whose name is printed).
TEST(Languages, DISABLED_Screenshots) {
    // The XXXXXX is replaced by a unique suffix, and auto-removal is turned off so the pictures
    // remain after the test ends.
    QTemporaryDir shots(QDir::tempPath() + QStringLiteral("/lumetra-shots-XXXXXX"));
    shots.setAutoRemove(false);
    ASSERT_TRUE(shots.isValid());
    const QString out = shots.path() + u'/';
    std::printf("screenshots in %s\n", qPrintable(out));
    for (int language : {LANG_SIMPLIFIED, LANG_ENGLISH, LANG_TRADITIONAL}) {
        // Each language gets a fresh linked window, and its language is set before startUp so that
        // the start-up texts already follow it.
        apptest::LinkedWindow w;
        apptest::useLanguage(language);
        w.window->retranslate();
        w.window->startUp();
        ASSERT_TRUE(w.waitIdentified());
        // The calibration dialog opens only after identification, so the test waits for it in
        // order to capture it before skipping it.
        ASSERT_TRUE(waitFor([&] { return w.window->calibrationDialog() != nullptr; }));
        const QString tag = QString::number(language);
        w.window->calibrationDialog()->grab().save(out + QStringLiteral("calibration_") + tag + ".png");
        w.window->calibrationDialog()->skipButton()->click();
        w.window->grab().save(out + QStringLiteral("main_") + tag + ".png");
        gloss::StandardList list;
        StandardBuffer buffer = suggestedBuffer();
        int state = 0;
        ConnectDialog(w.link, {w.sim.path()}).grab().save(out + "connect_" + tag + ".png");
        BluetoothDialog(w.link, {}).grab().save(out + "bluetooth_" + tag + ".png");
        UploadDialog(w.link, list, UploadMode::Standards, 40).grab().save(out + "upload_" + tag + ".png");
        NewStandardDialog(buffer, w.messages, QStringLiteral("TR-380"))
            .grab()
            .save(out + "newstandard_" + tag + ".png");
        AboutDialog(w.window->windowIcon().pixmap(32, 32)).grab().save(out + "about_" + tag + ".png");
        (void)state;
        for (QMenu* m : w.window->menuBar()->findChildren<QMenu*>()) {
            // The menu is popped up so that it is laid out before grab, then hidden again before
            // the next menu is captured.
            m->popup(QPoint(0, 0));
            m->grab().save(out + "menu_" + m->objectName() + "_" + tag + ".png");
            m->hide();
        }
    }
    // The loop leaves Traditional Chinese in effect, so Simplified Chinese is set back afterwards.
    apptest::useLanguage(LANG_SIMPLIFIED);
}

}  // namespace
