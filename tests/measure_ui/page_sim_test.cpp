// The test page against the simulated meter over a pseudo-terminal, wired to
// the link as the main window wires it.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>

#include "app/pages/instrument_page_link.h"
#include "link/instrument_link.h"
#include "measure/test_data_file.h"
#include "measure/ui/test_settings_dlg.h"
#include "measure/ui/test_tool.h"
#include "sim/simulator.h"
#include "tests/common/suite_test_paths.h"
#include "tests/measure_ui/page_fixture.h"
#include "ui/ui_text.h"

namespace {

using lumetra::CPageGloss;
using lumetra::GlossListModel;
using pagetest::waitUntil;

// Owns the simulator, the link, the adapter over it and the page; `start` must run before
// `connectLink`, and `connectLink` before `press`.
class SimPageTest : public ::testing::Test {
protected:
    // Releases in the reverse order of creation: the page was given the adapter's pointer and the
    // adapter was built on `*link`, so each goes before what it was handed.
    void TearDown() override {
        page.reset();
        adapter.reset();
        link.reset();
        sim.reset();
    }

    // Builds and starts a simulator that answers with `readings` in order, failing the test with
    // the simulator's own error text if it cannot start. The page gets `settings` by reference, so
    // `dispRef` is set before the page is built.
    void start(std::vector<gloss::Reading> readings) {
        gloss::sim::SimOptions options;  // V7.10, TR-380
        options.instrument.readings = std::move(readings);
        sim = std::make_unique<gloss::sim::Simulator>(options);
        std::string error;
        ASSERT_TRUE(sim->start(error)) << error;
        link = std::make_unique<lumetra::InstrumentLink>();
        link->setDeviceFinder([] { return QString(); });
        adapter = std::make_unique<lumetra::InstrumentLinkAdapter>(*link);
        settings.dispRef = 0;
        page = std::make_unique<CPageGloss>(settings, &prompts, detail);
        page->setResourceDir(QString::fromStdString(suite_paths::resourceDir()));
        page->setLink(adapter.get());
        page->resize(980, 700);
        page->show();
        // The page is the context object of each connection, so the link's signals stop reaching
        // it once `TearDown` has reset the page, before the link goes.
        QObject::connect(link.get(), &lumetra::InstrumentLink::identification, page.get(),
                         [this](const QString&) { page->onLinked(); });
        QObject::connect(link.get(), &lumetra::InstrumentLink::linkClosed, page.get(),
                         [this] { page->onUnlinked(); });
        QObject::connect(link.get(), &lumetra::InstrumentLink::measurement, page.get(),
                         [this](gloss::Reading r) { page->onReading(r); });
    }
    // Waits for both the page's link state and a nonzero `recordsPerStandard`, so a test starts
    // only once the link reports its capacity.
    void connectLink() {
        ASSERT_EQ(link->connectPort(QString::fromStdString(sim->slavePath())), 1);
        ASSERT_TRUE(waitUntil([&] { return page->isLinked() && link->capacity().recordsPerStandard != 0; }));
    }
    // `expectedRows` counts the standard row too: after collecting it is 1, and the first manual
    // test makes it 2. Waiting for the test button to be enabled again keeps the next press from
    // landing while it is still disabled.
    void press(int expectedRows) {
        page->testPressed();
        ASSERT_TRUE(waitUntil([&] { return page->listModel().count() == expectedRows; })) << expectedRows;
        ASSERT_TRUE(waitUntil([&] { return page->testTool().testButton()->isEnabled(); }));
    }
    QString cell(int row, int column) const { return page->listModel().cellText(row, column); }

    std::unique_ptr<gloss::sim::Simulator> sim;
    std::unique_ptr<lumetra::InstrumentLink> link;
    std::unique_ptr<lumetra::InstrumentLinkAdapter> adapter;
    lumetra::TestPageSettings settings;
    lumetra::DetailState detail;
    pagetest::ScriptedPrompts prompts;
    std::unique_ptr<CPageGloss> page;
};

// The first reading becomes the standard and each later one a test, so the differences below are
// taken against 50, 60 and 70.
TEST_F(SimPageTest, CollectTheStandardThenMeasureManually) {
    start({{50.0f, 60.0f, 70.0f}, {52.0f, 62.5f, 70.0f}, {47.5f, 60.0f, 72.5f}});
    connectLink();
    EXPECT_EQ(page->viewState(), 1);
    EXPECT_TRUE(page->testTool().isVisible());
    page->modeCommand(CPageGloss::CmdCollect);
    press(1);
    EXPECT_EQ(cell(0, 0), QStringLiteral("std"));
    page->modeCommand(CPageGloss::CmdManual);
    press(2);
    press(3);
    // Row 1 is 52, 62.5, 70: 62.5 − 60 gives 2.5 under `Diff60` and 52 − 50 gives 2.0 under
    // `Diff20`. Only the 2.5 is marked. In row 2, 72.5 − 70 and 47.5 − 50 give 2.5 and −2.5.
    EXPECT_EQ(cell(1, GlossListModel::Diff60), QStringLiteral("2.5"));
    EXPECT_TRUE(page->listModel().cellMarked(1, GlossListModel::Diff60));
    EXPECT_EQ(cell(1, GlossListModel::Diff20), QStringLiteral("2.0"));
    EXPECT_FALSE(page->listModel().cellMarked(1, GlossListModel::Diff20));
    EXPECT_EQ(cell(2, GlossListModel::Diff85), QStringLiteral("2.5"));
    EXPECT_EQ(cell(2, GlossListModel::Diff20), QStringLiteral("-2.5"));
    EXPECT_TRUE(page->listModel().cellMarked(2, GlossListModel::Diff85));
    EXPECT_EQ(page->requestState(), 2);
}

// Four readings: the standard, then the three tests the dialog below asks for.
TEST_F(SimPageTest, ATimedRunOfThreeTests) {
    start({{50.0f, 60.0f, 70.0f}, {51.0f, 61.0f, 71.0f}, {53.0f, 63.0f, 73.0f}, {49.0f, 59.5f, 69.0f}});
    connectLink();
    page->modeCommand(CPageGloss::CmdCollect);
    press(1);
    // The dialog's interval of 1 comes back as a 1000 ms timer below. The handler reports whether
    // the dialog ended accepted.
    prompts.onDialog = [](QDialog& d) {
        auto& dialog = dynamic_cast<lumetra::CTestSetDlg&>(d);
        dialog.intervalField()->setText(QStringLiteral("1"));
        dialog.countField()->setText(QStringLiteral("3"));
        dialog.accept();
        return dialog.result() == QDialog::Accepted;
    };
    page->modeCommand(CPageGloss::CmdAutomatic);
    ASSERT_EQ(page->mode(), CPageGloss::AutomaticTest);
    // Only requests made after this point count, so the run must add exactly three.
    const auto before = sim->stats().requests;
    page->testPressed();
    EXPECT_EQ(page->testTool().testButton()->text(), QStringLiteral("停止连续测试(3)"));
    // Nothing is asked until the interval has passed.
    EXPECT_TRUE(page->intervalTimer().isActive());
    EXPECT_EQ(page->intervalTimer().interval(), 1000);
    EXPECT_FALSE(page->awaitingAnswer());
    EXPECT_EQ(sim->stats().requests, before);
    ASSERT_TRUE(waitUntil([&] { return page->listModel().count() == 4 && !page->runActive(); }));
    EXPECT_EQ(sim->stats().requests, before + 3);
    EXPECT_EQ(page->testTool().testButton()->text(), QStringLiteral("启动连续测试"));
    EXPECT_TRUE(page->testTool().modeButton()->isEnabled());
    EXPECT_EQ(cell(3, 0), QStringLiteral("3"));
    // The third test read 59.5 against the standard's 60, which gives −0.5.
    EXPECT_EQ(cell(3, GlossListModel::Diff60), QStringLiteral("-0.5"));

    // The page with data renders.
    page->selectRow(2);
    QCoreApplication::processEvents();
    QTemporaryDir shots;
    EXPECT_TRUE(page->grab().save(shots.filePath(QStringLiteral("testpage-page.png"))));
}

// The file holds one standard and 100 tests and names the same version and model as the
// simulator's default options.
TEST_F(SimPageTest, AV7InstrumentRefusesTheHundredAndFirstRow) {
    QTemporaryDir dir;
    gloss::StandardList list;
    list.append(gloss::makeStandard({40, 50, 60}, 0).entry());
    for (int j = 0; j < 100; ++j) {
        list.appendRecord(0, gloss::makeTest({41, 51, 61}, 0).entry());
    }
    gloss::TestFileSource source;
    source.version = "V7.10";
    source.model = "TR-380";
    const QString file = dir.filePath(QStringLiteral("hundred.vkg"));
    ASSERT_TRUE(gloss::writeTestFile(file.toStdString(), list, source).ok());

    start({{42.0f, 52.0f, 62.0f}});
    // Opened before linking, so the 100 rows are present when the link reports its record limit.
    ASSERT_TRUE(page->openPath(file));
    ASSERT_EQ(page->listModel().testRowCount(), 100);
    connectLink();
    EXPECT_EQ(page->recordLimit(), 100);
    page->modeCommand(CPageGloss::CmdManual);
    page->testPressed();
    // The sample counter is watched rather than the row count, because the refused reading adds no
    // row: the count stays at 100, the user is told once, and the test button is enabled again.
    ASSERT_TRUE(waitUntil([&] { return page->sampleCounter() == 1; }));
    EXPECT_EQ(page->listModel().testRowCount(), 100);
    ASSERT_EQ(prompts.told.size(), 1u);
    EXPECT_EQ(prompts.told[0].text, QStringLiteral("测试记录超过100条，请保存文件并开始新的测试"));
    EXPECT_TRUE(page->testTool().testButton()->isEnabled());
}

}  // namespace
