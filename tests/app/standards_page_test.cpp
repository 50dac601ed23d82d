// The standards library inside the main window: the page in tab 2 on the
// library beside the program, a row made the test page's standard, the
// current standard added with command 32796, and a row written into the
// simulated instrument through the new-standard dialog and read back.
#include <gtest/gtest.h>

#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>

#include "app/dialogs/calibration_dialog.h"
#include "app/dialogs/new_standard_dialog.h"
#include "app/pages/page_factory.h"
#include "app/shell/main_window.h"
#include "measure/local_time.h"
#include "measure/test_data_file.h"
#include "protocol/standard_list.h"
#include "standards/page/page_standbase.h"
#include "tests/app/app_fixture.h"
#include "ui/name_text.h"

namespace lumetra {
namespace {

using apptest::waitFor;

TEST(StandardsPageInTheWindow, RowsGoToTheTestPageAndTheInstrument) {
    PageFactory pages = builtInPages();
    ASSERT_TRUE(pages.standardsPage && pages.testPage) << "the standards and test pages are always built";
    apptest::LinkedWindow w({}, pages);
    {
        StandardsStore store;
        ASSERT_TRUE(store.open({}, w.dir.path() + QStringLiteral("Standbase.db")));
        QString error;
        for (const char* name : {"LIB1", "LIB2"}) {
            gloss::StandardEntry e;
            e.name = name;
            e.gloss20 = 85.5f;
            e.gloss60 = 91.2f;
            e.gloss85 = 96.0f;
            e.tolerance = 1.5f;
            ASSERT_EQ(store.insertStandard(e, {}, error), 1) << error.toStdString();
        }
    }
    MainWindow& win = *w.window;
    win.startUp();
    ASSERT_TRUE(w.waitIdentified());
    if (CalibrationDialog* c = win.calibrationDialog())
        c->skipButton()->click();
    auto* page = win.findChild<CPageStandbase*>();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(waitFor([&] { return page->lineCount() == 2; }));
    EXPECT_TRUE(w.messages.texts.isEmpty()) << w.messages.texts.join(u'|').toStdString();

    // "选择为当前标准样": tab 0 with the row as its standard.
    win.tabs()->setCurrentIndex(2);
    page->selectLine(0);
    page->selectAsCurrent();
    EXPECT_EQ(win.tabs()->currentIndex(), 0);
    ASSERT_TRUE(win.testPage()->hasCurrentStandard());

    // Command 32796 adds that standard to the library; the page lists it from
    // its next refresh (here: selecting its tab).
    win.runCommand(CMD_ADD_TO_LIBRARY);
    ASSERT_FALSE(w.messages.texts.isEmpty());
    EXPECT_EQ(w.messages.last(), QStringLiteral("保存成功, 标准样已经添加进标准库中."));
    EXPECT_EQ(page->lineCount(), 2);
    win.tabs()->setCurrentIndex(2);
    ASSERT_EQ(page->lineCount(), 3);
    EXPECT_EQ(page->cellText(2, CPageStandbase::ColName), QStringLiteral("LIB1"));

    // "下载标样": the new-standard dialog with the line's texts, then the instrument.
    page->selectLine(1);
    page->download();
    NewStandardDialog* dlg = nullptr;
    ASSERT_TRUE(waitFor([&] {
        dlg = win.findChild<NewStandardDialog*>();
        return dlg && dlg->isVisible();
    }));
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("下载标样"));
    EXPECT_EQ(dlg->nameEdit()->text(), QStringLiteral("LIB2"));
    EXPECT_EQ(dlg->valueEdit(1)->text(), QStringLiteral("91.2"));
    w.messages.texts.clear();
    dlg->pressDownload();
    ASSERT_TRUE(waitFor([&] { return !w.messages.texts.isEmpty(); }));
    EXPECT_EQ(w.messages.last(), QStringLiteral("成功"));

    QTemporaryDir dump;
    const QString file = dump.filePath(QStringLiteral("memory.vkg"));
    ASSERT_EQ(w.sim.sim->control("dump file " + file.toStdString()).rfind("ok", 0), 0u);
    gloss::StandardList list;
    ASSERT_TRUE(gloss::readTestFile(file.toStdString(), nullptr, list, nullptr).ok());
    bool found = false;
    for (int i = 0; i < list.count(); ++i) {
        const auto e = gloss::StandardEntry::decode(list.item(i)->entry);
        if (e.name == "LIB2") {
            found = true;
            EXPECT_FLOAT_EQ(e.gloss60, 91.2f);
            EXPECT_FLOAT_EQ(e.tolerance, 1.5f);
        }
    }
    EXPECT_TRUE(found) << "LIB2 is not in the instrument's memory";
}

// "下载标样" for each kind of instrument: the dialog shows the row (the line's
// texts, or on the single-angle "tr300" the row's own values with 20° and 85°
// disabled) and the instrument stores its name, values and date.
TEST(StandardsPageInTheWindow, DownloadSendsTheRowToEveryModel) {
    PageFactory pages = builtInPages();
    ASSERT_TRUE(pages.standardsPage) << "the standards page is always built";
    struct Case {
        const char* model;
        const char* version;
        bool sideAnglesEnabled;
        QStringList shown;  // name, 20°, 60°, 85°, tolerance
        float gloss20, gloss85;
    };
    const Case cases[] = {
        {"TR-380", "V7.10", true, {"LIBA", "85.5", "91.2", "96.0", "1.5"}, 85.5f, 96.0f},
        {"TR-380", "V8.01", true, {"LIBA", "85.5", "91.2", "96.0", "1.5"}, 85.5f, 96.0f},
        // Only a "TR-380" library shows 20° and 85°; other models read them as 0.
        {"TR-300", "V7.10", true, {"LIBA", "0.0", "91.2", "0.0", "1.5"}, 0.0f, 0.0f},
        {"tr300", "V7.10", false, {"LIBA", "0.00", "91.20", "0.00", "1.50"}, 0.0f, 0.0f},
    };
    const QDateTime added(QDate(2024, 2, 29), QTime(12, 0, 0), Qt::UTC);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.model) + " " + c.version);
        gloss::sim::SimOptions options;
        options.instrument.model = c.model;
        options.instrument.version = c.version;
        apptest::LinkedWindow w(options, pages);
        {
            StandardsStore store;
            ASSERT_TRUE(store.open({}, w.dir.path() + QStringLiteral("Standbase.db")));
            store.setClock([&] { return added; });
            gloss::StandardEntry e;
            e.name = "LIBA";
            e.gloss20 = 85.5f;
            e.gloss60 = 91.2f;
            e.gloss85 = 96.0f;
            e.tolerance = 1.5f;
            QString error;
            ASSERT_EQ(store.insertStandard(e, {}, error), 1) << error.toStdString();
        }
        MainWindow& win = *w.window;
        win.startUp();
        ASSERT_TRUE(w.waitIdentified());
        if (CalibrationDialog* cal = win.calibrationDialog())
            cal->skipButton()->click();
        auto* page = win.findChild<CPageStandbase*>();
        ASSERT_NE(page, nullptr);
        ASSERT_TRUE(waitFor([&] { return page->lineCount() == 1; }));
        page->refresh();  // the model is known now
        page->selectLine(0);
        page->download();
        NewStandardDialog* dlg = nullptr;
        ASSERT_TRUE(waitFor([&] {
            dlg = win.findChild<NewStandardDialog*>();
            return dlg && dlg->isVisible();
        }));
        EXPECT_EQ(dlg->windowTitle(), QStringLiteral("下载标样"));
        const QStringList shown{dlg->nameEdit()->text(), dlg->valueEdit(0)->text(), dlg->valueEdit(1)->text(),
                                dlg->valueEdit(2)->text(), dlg->valueEdit(3)->text()};
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(dlg->valueEdit(0)->isEnabled(), c.sideAnglesEnabled);
        EXPECT_EQ(dlg->valueEdit(2)->isEnabled(), c.sideAnglesEnabled);
        w.messages.texts.clear();
        dlg->pressDownload();
        ASSERT_TRUE(waitFor([&] { return !w.messages.texts.isEmpty(); }));
        EXPECT_EQ(w.messages.last(), QStringLiteral("成功"));

        QTemporaryDir dump;
        const QString file = dump.filePath(QStringLiteral("memory.vkg"));
        ASSERT_EQ(w.sim.sim->control("dump file " + file.toStdString()).rfind("ok", 0), 0u);
        gloss::StandardList list;
        ASSERT_TRUE(gloss::readTestFile(file.toStdString(), nullptr, list, nullptr).ok());
        ASSERT_EQ(list.count(), 1);
        const auto e = gloss::StandardEntry::decode(list.item(0)->entry);
        EXPECT_EQ(e.name, "LIBA");
        EXPECT_FLOAT_EQ(e.gloss20, c.gloss20);
        EXPECT_FLOAT_EQ(e.gloss60, 91.2f);
        EXPECT_FLOAT_EQ(e.gloss85, c.gloss85);
        EXPECT_FLOAT_EQ(e.tolerance, 1.5f);
        // The library's date on the instrument's local clock.
        EXPECT_EQ(e.time, gloss::localSecondsFromSystemClock(added.toSecsSinceEpoch()));
    }
}

}  // namespace
}  // namespace lumetra
