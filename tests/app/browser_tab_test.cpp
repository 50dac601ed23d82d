// The device data page inside the main window: selecting tab 1 reads the
// meter with menus, tool bar and tabs locked but the page's Cancel usable;
// Cancel and the read's end unlock them; Save follows the entries shown.
#include <gtest/gtest.h>

#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>

#include "app/dialogs/calibration_dialog.h"
#include "app/pages/page_factory.h"
#include "app/shell/main_window.h"
#include "browser/page_browser.h"
#include "tests/app/app_fixture.h"

namespace lumetra {
namespace {

using apptest::waitFor;

TEST(BrowserTabInTheWindow, AReadLocksEverythingButItsCancel) {
    PageFactory pages = builtInPages();
    ASSERT_TRUE(pages.browserPage) << "the device data page is always built";
    gloss::sim::SimOptions options;
    options.instrument.version = "V8.01";
    options.instrument.capacity = {3, 5};
    options.capacityGiven = true;
    options.memory = gloss::sim::MemorySource::Generated;
    options.generate = {3, 5, 7, false};
    gloss::sim::FaultSetting pace;
    pace.baud = 9600;
    options.faults.push_back(pace);
    apptest::LinkedWindow w(options, pages);
    MainWindow& win = *w.window;
    win.startUp();
    ASSERT_TRUE(w.waitIdentified());
    ASSERT_TRUE(waitFor([&] { return w.link.capacity().standards != 0; })) << "the V8 layout is known";
    ASSERT_TRUE(waitFor([&] { return win.calibrationDialog() != nullptr; }));
    win.calibrationDialog()->skipButton()->click();
    auto* page = win.findChild<CPageBrowser*>();
    ASSERT_NE(page, nullptr);

    win.tabs()->setCurrentIndex(1);
    ASSERT_EQ(page->state(), CPageBrowser::Reading);
    EXPECT_TRUE(win.lockedForRead());
    EXPECT_FALSE(win.menuBar()->isEnabled());
    EXPECT_FALSE(win.toolBar()->isEnabled());
    EXPECT_FALSE(win.tabs()->tabBar()->isEnabled());
    EXPECT_TRUE(page->cancelButton()->isVisible());
    EXPECT_TRUE(page->cancelButton()->isEnabled()) << "the page is not disabled with the window";
    win.tabs()->setCurrentIndex(0);
    EXPECT_EQ(win.tabs()->currentIndex(), 1) << "the read keeps its tab";

    ASSERT_TRUE(waitFor([&] { return page->progressBar().value() >= 2; }));
    page->cancelButton()->click();
    EXPECT_FALSE(win.lockedForRead());
    EXPECT_TRUE(win.menuBar()->isEnabled());
    EXPECT_TRUE(win.toolBar()->isEnabled());
    EXPECT_TRUE(win.tabs()->tabBar()->isEnabled());
    EXPECT_TRUE(page->hintVisible());
    EXPECT_TRUE(w.link.isLinked());

    // Every switch to the tab reads again; this one runs to its end.
    w.sim.sim->control("clear faults");
    win.tabs()->setCurrentIndex(0);
    win.tabs()->setCurrentIndex(1);
    ASSERT_TRUE(waitFor([&] { return page->state() == CPageBrowser::ShowingData; }));
    EXPECT_FALSE(win.lockedForRead());
    EXPECT_EQ(page->standardCount(), 3);
    EXPECT_TRUE(win.menuAction(CMD_SAVE)->isEnabled());

    // A link lost while data is shown: the hint, and nothing left to save.
    w.link.disconnectLink();
    EXPECT_TRUE(page->hintVisible());
    EXPECT_FALSE(win.menuAction(CMD_SAVE)->isEnabled());
}

}  // namespace
}  // namespace lumetra
