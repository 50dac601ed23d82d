// The test page with a scripted link: rows, comparison and marks, view switch,
// row commands, test control and the link states.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>
#include <optional>

#include "measure/chart/graph_ctrl.h"
#include "measure/test_data_file.h"
#include "measure/ui/test_settings_dlg.h"
#include "measure/ui/test_tool.h"
#include "tests/measure_ui/page_fixture.h"
#include "ui/text_ids.h"
#include "ui/ui_text.h"

namespace {

using lumetra::CPageGloss;
using lumetra::GlossListModel;
using pagetest::PageTest;
using pagetest::waitUntil;

// Short names for the value and difference columns of the three angles, so the tables below can
// name cells by row and column.
constexpr int V20 = GlossListModel::Value20;
constexpr int D20 = GlossListModel::Diff20;
constexpr int V60 = GlossListModel::Value60;
constexpr int D60 = GlossListModel::Diff60;
constexpr int V85 = GlossListModel::Value85;
constexpr int D85 = GlossListModel::Diff85;

// Every test in this fixture starts with a shown page that is already linked, so measuring
// commands reach the scripted link straight away.
class LinkedPageTest : public PageTest {
protected:
    // The page is shown before it is linked because Qt reports a child as visible only when its
    // window is shown; the test-tool visibility checks depend on this.
    void SetUp() override {
        PageTest::SetUp();
        page->show();
        page->onLinked();
    }
    // A collected reading becomes the standard row, which is labelled "std" in the first test.
    void collect(const gloss::Reading& r) {
        page->modeCommand(CPageGloss::CmdCollect);
        measure(r);
    }
    // The mode is switched once, then each reading is measured in order and becomes the next
    // numbered test row.
    void manual(std::initializer_list<gloss::Reading> readings) {
        page->modeCommand(CPageGloss::CmdManual);
        for (const auto& r : readings) {
            measure(r);
        }
    }
    // Continuous mode through the settings dialog.
    void automatic(int interval, int count) {
        // The handler is installed before the command because the automatic command opens the
        // settings dialog through the prompts. The handler fills in the interval and count,
        // accepts, and reports whether the dialog ended as Accepted.
        prompts.onDialog = [interval, count](QDialog& d) {
            auto& settingsDialog = dynamic_cast<lumetra::CTestSetDlg&>(d);
            settingsDialog.intervalField()->setText(QString::number(interval));
            settingsDialog.countField()->setText(QString::number(count));
            settingsDialog.accept();
            return settingsDialog.result() == QDialog::Accepted;
        };
        page->modeCommand(CPageGloss::CmdAutomatic);
        // The handler is cleared so that later dialogs in the same test are not answered by it.
        prompts.onDialog = nullptr;
    }
    QString testCaption() { return page->testTool().testButton()->text(); }
};

// Standard 50/60/70 with tolerance 2.0. Row 1 differs by 2.0, 2.5 and 0.0, so only 2.5 exceeds the
// tolerance and is marked. Row 2 differs by -2.1, 0.0 and 2.1, so both 2.1 differences are marked.
TEST_F(LinkedPageTest, StandardThenManualTestsWithDifferencesAndMarks) {
    collect({50.0f, 60.0f, 70.0f});
    ASSERT_EQ(page->listModel().count(), 1);
    EXPECT_EQ(cell(0, 0), QStringLiteral("std"));
    EXPECT_EQ(cell(0, V60), QStringLiteral("60.0"));
    EXPECT_EQ(cell(0, D60), QStringLiteral("-"));
    // Only the standard row returns a decoration for its first cell.
    EXPECT_FALSE(page->listModel().data(page->listModel().index(0, 0), Qt::DecorationRole).isNull())
        << "the standard row carries the flag";
    EXPECT_EQ(page->statusLineText(),
              QStringLiteral("显示方式:光泽度 20度容差:2.0 60度容差:2.0 85度容差:2.0"));

    // The manual readings go through the same link as the collected one, so three requests are
    // expected in total.
    manual({{52.0f, 62.5f, 70.0f}, {47.9f, 60.0f, 72.1f}});
    ASSERT_EQ(page->listModel().count(), 3);
    const struct {
        int row;
        int column;
        const char* text;
        bool mark;
    } cells[] = {
        {1, 0, "1", false},      {1, D20, "2.0", false},  {1, D60, "2.5", true},  {1, D85, "0.0", false},
        {2, 0, "2", false},      {2, D20, "-2.1", true},  {2, D60, "0.0", false}, {2, D85, "2.1", true},
        {2, V20, "47.9", false}, {2, V85, "72.1", false},
    };
    for (const auto& c : cells) {
        EXPECT_EQ(cell(c.row, c.column), QString::fromLatin1(c.text)) << c.row << "," << c.column;
        EXPECT_EQ(marked(c.row, c.column), c.mark) << c.row << "," << c.column;
    }
    // The D60 cell of row 1 is marked (2.5 > 2.0), and a marked cell gets this background colour.
    const QVariant background = page->listModel().data(page->listModel().index(1, D60), Qt::BackgroundRole);
    EXPECT_EQ(background.value<QBrush>().color(), QColor(222, 150, 150));
    // The maximum is row 1's 60° value of 62.5.
    EXPECT_TRUE(page->statisticsLineText(1).contains(QStringLiteral("最大: 62.50")));
    EXPECT_TRUE(page->statisticsLineText(1).contains(QStringLiteral("均方值:  0.87")));
    EXPECT_EQ(page->graph().itemCount(), 3);
    EXPECT_EQ(page->graph().itemAt(2).label, QStringLiteral("2"));
    EXPECT_EQ(page->windowTitleText(), QStringLiteral("Kavelo - [ *]"));
    // One request per measurement: the collect plus the two manual readings.
    EXPECT_EQ(link.requests, 3);
    // After one collected standard and two manual readings, the sample counter stands at 2.
    EXPECT_EQ(page->sampleCounter(), 2);
}

// A cell is marked only when its difference is strictly beyond the tolerance. At tolerance 2.0,
// differences of 2.0 and -2.0 stay unmarked and 2.1 is marked. At tolerance 0, a difference of 0
// is unmarked and 0.1 is marked. At tolerance -1, even a difference of 0 is marked.
TEST_F(LinkedPageTest, ToleranceEdgesAreJudgedOnGlossStrictly) {
    const struct {
        float tolerance;
        float test60;
        bool mark;
    } cases[] = {{2.0f, 62.0f, false}, {2.0f, 62.1f, true},  {2.0f, 58.0f, false}, {0.0f, 60.0f, false},
                 {0.0f, 60.1f, true},  {-1.0f, 60.0f, true}, {5.0f, 64.9f, false}};
    for (const auto& c : cases) {
        // Each case starts a new page, so there is only one test row and it is always row 1.
        page->newPage();
        auto s = gloss::makeStandard({50.0f, 60.0f, 70.0f}, 0);
        s.setTolerance(c.tolerance);
        page->setStandardFromLibrary(s);
        // The view is switched before measuring, and switched back afterwards, to show that the
        // mark is the same in both views.
        page->setView(lumetra::ViewMode::Reflectance);  // marks never depend on the view
        manual({{50.0f, c.test60, 70.0f}});
        EXPECT_EQ(marked(1, D60), c.mark) << c.tolerance << " " << c.test60;
        if (c.tolerance == -1.0f) {
            // A tolerance of -1 shows the "--" line of the view after a switch.
            EXPECT_EQ(page->statusLineText(), lumetra::uiText(lumetra::text::kNoToleranceReflectance));
        }
        page->setView(lumetra::ViewMode::Gloss);
        EXPECT_EQ(marked(1, D60), c.mark) << c.tolerance << " " << c.test60;
        // This answer is queued for the prompt that the next iteration's newPage may raise over
        // the unsaved row.
        prompts.answers = {QMessageBox::No};
    }
}

// Going by these expectations, reflectance divides each angle's gloss by its own factor: 20.4 for
// 20°, 10 for 60° and 1.6 for 85°. So 85.0 becomes 8.50, and the 85° difference of 1.6 becomes
// 1.00. The status-line tolerances are 2.0 divided by the same factors.
TEST_F(LinkedPageTest, ViewSwitchRewritesValuesStatusLineAndGraph) {
    collect({50.0f, 85.0f, 70.0f});
    manual({{50.0f, 85.0f, 71.6f}});
    page->setView(lumetra::ViewMode::Reflectance);
    // The view choice is saved: it is 1 after switching to reflectance and 0 after switching back.
    EXPECT_EQ(savedDispRef, 1);
    EXPECT_EQ(cell(1, V60), QStringLiteral("8.50"));
    EXPECT_EQ(cell(1, D60), QStringLiteral("0.00"));
    EXPECT_EQ(cell(1, D85), QStringLiteral("1.00"));
    EXPECT_EQ(cell(0, V60), QStringLiteral("8.50"));
    EXPECT_EQ(page->statusLineText(),
              QStringLiteral("显示方式:反射率 20度容差:%1 60度容差:0.2 85度容差:%2")
                  .arg(QString::asprintf("%.1f", 2.0 / 20.4), QString::asprintf("%.1f", 2.0 / 1.6)));
    EXPECT_EQ(page->graph().unitText(), QStringLiteral("REF"));
    // Point index 1 of a graph item is the 60° value, so the graph follows the view too.
    EXPECT_FLOAT_EQ(float(page->graph().itemAt(1).points[1].value), 8.5f);
    EXPECT_TRUE(page->statisticsLineText(1).contains(QStringLiteral("平均值:  8.50")));
    manual({{50.0f, 85.0f, 70.0f}});
    // The switch rewrites the existing rows to two decimals, but a row added afterwards is
    // formatted with one.
    EXPECT_EQ(cell(2, V60), QStringLiteral("8.5")) << "rows added later keep one decimal";
    page->setView(lumetra::ViewMode::Gloss);
    EXPECT_EQ(cell(1, V60), QStringLiteral("85.0"));
    EXPECT_EQ(savedDispRef, 0);
}

// Settings without a saved view start the page in reflectance. The fixture's own page is still in
// gloss and shows the test-page dialog text for no tolerance.
TEST_F(PageTest, MissingDispRefStartsInReflectanceAndNoStandardRowsShowDashes) {
    lumetra::TestPageSettings empty;
    lumetra::CPageGloss fresh(empty, &prompts, detail);
    EXPECT_EQ(fresh.viewMode(), lumetra::ViewMode::Reflectance);
    EXPECT_EQ(fresh.statusLineText(), lumetra::uiText(lumetra::text::kNoToleranceReflectance));
    EXPECT_EQ(page->statusLineText(),
              lumetra::dialogText(lumetra::text::kTestPageDialog, lumetra::text::kNoToleranceGloss));

    page->onLinked();
    page->modeCommand(CPageGloss::CmdManual);
    measure({10.0f, 20.0f, 30.0f});
    measure({20.0f, 20.0f, 30.0f});
    // Without a standard, the test rows are numbered from 1, and every difference shows "-" with
    // no mark.
    EXPECT_EQ(cell(0, 0), QStringLiteral("1"));
    EXPECT_EQ(cell(1, 0), QStringLiteral("2"));
    for (int column : {D20, D60, D85}) {
        EXPECT_EQ(cell(1, column), QStringLiteral("-"));
        EXPECT_FALSE(marked(1, column));
    }
    page->setView(lumetra::ViewMode::Reflectance);
    EXPECT_EQ(cell(1, D20), QStringLiteral("-"));
    EXPECT_EQ(page->statusLineText(), lumetra::uiText(lumetra::text::kNoToleranceReflectance));
}

// A single-angle model text blanks the 20° and 85° cells of every row with "-". The 60° difference
// is 65 - 60 = 5.0.
TEST_F(PageTest, SingleAngleModelsShowDashesAndNarrowColumns) {
    link.modelText = QStringLiteral("TR-300");
    page->onLinked();
    page->modeCommand(CPageGloss::CmdCollect);
    measure({50.0f, 60.0f, 70.0f});
    page->modeCommand(CPageGloss::CmdManual);
    measure({55.0f, 65.0f, 75.0f});
    for (int column : {V20, D20, V85, D85}) {
        EXPECT_EQ(cell(1, column), QStringLiteral("-")) << column;
    }
    EXPECT_EQ(cell(0, V20), QStringLiteral("-"));
    EXPECT_EQ(cell(1, D60), QStringLiteral("5.0"));
    // The hidden D20 difference is also 5.0, which exceeds the 2.0 tolerance, so the cell is still
    // marked.
    EXPECT_TRUE(marked(1, D20)) << "marks still apply under the dash";
    ASSERT_EQ(page->graph().itemAt(1).points.size(), 1u);
    // Only one point per graph item remains, belonging to series 2.
    EXPECT_EQ(page->graph().itemAt(1).points[0].seriesId, 2);

    // A lower-case model text without the hyphen still gets the single-angle layout. Columns 2, 3,
    // 6 and 7 get zero width, and the two 60° columns widen to 120.
    link.modelText = QStringLiteral("tr300");
    page->onLinked();
    const int widths[] = {120, 138, 0, 0, 120, 120, 0, 0};
    for (int c = 0; c < 8; ++c) {
        EXPECT_EQ(page->listView().columnWidth(c), widths[c]) << c;
    }
    EXPECT_FALSE(page->statisticsLineVisible(0));
    EXPECT_FALSE(page->statisticsLineVisible(2));
    EXPECT_FALSE(page->graph().seriesVisible(1));
    EXPECT_FALSE(page->graph().seriesVisible(3));
}

TEST_F(LinkedPageTest, DeleteRenumbersAndRefusesTheStandard) {
    collect({50.0f, 60.0f, 70.0f});
    manual({{51, 61, 71}, {52, 62, 72}, {53, 63, 73}});
    // The standard row cannot be deleted; the page only shows a message instead.
    page->selectRow(0);
    page->deleteSelected();
    EXPECT_TRUE(prompts.toldContains(lumetra::uiText(lumetra::text::kCannotDeleteStandard)));
    page->selectRow(2);
    // Answering No to the confirmation keeps all four rows.
    prompts.answers = {QMessageBox::No};
    page->deleteSelected();
    EXPECT_EQ(page->listModel().count(), 4);
    page->selectRow(2);
    page->deleteSelected();
    ASSERT_EQ(page->listModel().count(), 3);
    // After test 2 is deleted, the former test 3 moves up to row 2 and is renumbered "2". The
    // graph item labels follow the new numbering.
    EXPECT_EQ(cell(2, 0), QStringLiteral("2"));
    EXPECT_EQ(cell(2, V60), QStringLiteral("63.0"));
    EXPECT_EQ(page->graph().itemCount(), 3);
    EXPECT_EQ(page->graph().itemAt(2).label, QStringLiteral("2"));
    // Deleting the last test rows leaves the standard's own statistics.
    page->selectRow(1);
    page->deleteSelected();
    page->selectRow(1);
    page->deleteSelected();
    // With only the standard left, the statistics are computed from its 60.0 alone, giving a mean
    // of 60 and a range of 0.
    EXPECT_TRUE(page->statisticsLineText(1).contains(QStringLiteral("平均值: 60.00")));
    EXPECT_TRUE(page->statisticsLineText(1).contains(QStringLiteral("最大最小差:  0.00")));
    EXPECT_FALSE(page->button(1032)->isEnabled()) << "nothing selected after the delete";
}

TEST_F(LinkedPageTest, SetAsStandardTwiceSwapsTheRolesBack) {
    collect({50.0f, 60.0f, 70.0f});
    manual({{40, 41, 42}, {45, 46, 47}});
    // The selected test's time is kept, because the new standard must take it over.
    const gloss::LocalSeconds timeOfSecond = gloss::timeOf(page->listModel().sample(2));
    page->selectRow(2);
    // Test 46/row 2 becomes the standard, but it keeps the name "std" and the 2.0 tolerance. The
    // old 60.0 standard drops to the last test row with a difference of 60 - 46 = 14.0.
    page->setSelectedAsStandard();
    const gloss::StandardRecord* s = page->currentStandard();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->name(), "std");
    EXPECT_FLOAT_EQ(s->tolerance(), 2.0f);
    EXPECT_FLOAT_EQ(s->reading().gloss60, 46.0f);
    EXPECT_EQ(s->time(), timeOfSecond);
    ASSERT_EQ(page->listModel().count(), 3);
    EXPECT_EQ(cell(1, V60), QStringLiteral("41.0"));
    EXPECT_EQ(cell(2, V60), QStringLiteral("60.0")) << "the old standard became the last test row";
    EXPECT_EQ(cell(2, D60), QStringLiteral("14.0"));

    page->selectRow(2);
    // Making that last row the standard again swaps the two roles back: 60 returns as the standard
    // and 46 returns as test "2".
    page->setSelectedAsStandard();
    s = page->currentStandard();
    EXPECT_FLOAT_EQ(s->reading().gloss60, 60.0f);
    EXPECT_FLOAT_EQ(s->tolerance(), 2.0f);
    EXPECT_EQ(cell(1, V60), QStringLiteral("41.0"));
    EXPECT_EQ(cell(2, V60), QStringLiteral("46.0"));
    EXPECT_EQ(cell(2, 0), QStringLiteral("2"));
    EXPECT_EQ(page->graph().itemAt(0).label, QStringLiteral("std"));
}

TEST_F(LinkedPageTest, SetAsStandardWithoutAStandardRenumbersFromOne) {
    manual({{40, 41, 42}, {45, 46, 47}, {50, 51, 52}});
    page->selectRow(1);
    // Without a standard, the selected reading of 46 becomes "std". The rows left are renumbered 1
    // and 2, and row 2's difference is 51 - 46 = 5.0.
    page->setSelectedAsStandard();
    EXPECT_EQ(cell(0, 0), QStringLiteral("std"));
    EXPECT_EQ(cell(1, 0), QStringLiteral("1"));
    EXPECT_EQ(cell(2, 0), QStringLiteral("2"));
    EXPECT_EQ(cell(2, D60), QStringLiteral("5.0"));
}

TEST_F(LinkedPageTest, DetailEditsTheStandardAndTheStatusLineFollows) {
    collect({50.0f, 60.0f, 70.0f});
    manual({{50, 63, 70}});
    EXPECT_TRUE(marked(1, D60));
    // The detail dialog is answered by renaming the standard to GOLD and raising its tolerance to
    // 4.
    prompts.onDialog = [](QDialog& d) {
        auto& detail = dynamic_cast<lumetra::CDataDlg&>(d);
        detail.field(lumetra::CDataDlg::Name)->setText(QStringLiteral("GOLD"));
        detail.field(lumetra::CDataDlg::Tolerance)->setText(QStringLiteral("4"));
        detail.accept();
        return true;
    };
    page->selectRow(0);
    page->detailSelected();
    EXPECT_EQ(cell(0, 0), QStringLiteral("GOLD"));
    EXPECT_EQ(page->graph().itemAt(0).label, QStringLiteral("GOLD"));
    // The difference 63 - 60 = 3.0 is marked under tolerance 2 but not under 4, so the marks are
    // re-judged after the edit.
    EXPECT_FALSE(marked(1, D60)) << "3.0 is within the new tolerance";
    EXPECT_EQ(page->statusLineText(),
              QStringLiteral("显示方式:光泽度 20度容差:4.0 60度容差:4.0 85度容差:4.0"));
    EXPECT_FLOAT_EQ(page->currentTolerance(), 4.0f);
}

TEST_F(LinkedPageTest, ModesCaptionsAndTheSettingsDialog) {
    EXPECT_EQ(page->testTool().modeButton()->text(), lumetra::uiText(lumetra::text::kModeNameFirst));
    page->modeCommand(CPageGloss::CmdManual);
    EXPECT_EQ(page->testTool().modeButton()->text(), lumetra::uiText(lumetra::text::kModeManual));
    EXPECT_TRUE(page->testTool().modeAction(1)->isChecked());
    // A cancelled settings dialog leaves the mode, interval and count as they were.
    prompts.onDialog = [](QDialog&) { return false; };
    page->modeCommand(CPageGloss::CmdAutomatic);
    EXPECT_EQ(page->mode(), CPageGloss::ManualTest) << "cancel changes nothing";
    automatic(2, 4);
    EXPECT_EQ(page->mode(), CPageGloss::AutomaticTest);
    EXPECT_EQ(page->interval(), 2);
    EXPECT_EQ(page->count(), 4);
    EXPECT_EQ(testCaption(), lumetra::uiText(lumetra::text::kRunStartCaption));
    EXPECT_EQ(page->testTool().modeButton()->text(), lumetra::uiText(lumetra::text::kModeAutomatic));
}

TEST_F(LinkedPageTest, TheTestButtonComesBackWhenTheLinkClosesOrOpens) {
    page->modeCommand(CPageGloss::CmdManual);
    // The button stays disabled while a request is waiting for an answer.
    page->testPressed();  // the scripted instrument never answers
    EXPECT_EQ(link.requests, 1);
    EXPECT_FALSE(page->testTool().testButton()->isEnabled());
    // Unlinking re-enables the button and hides the test tool.
    page->onUnlinked();
    EXPECT_TRUE(page->testTool().testButton()->isEnabled());
    EXPECT_FALSE(page->testTool().isVisible());
    // Pressing while unlinked disables the button again, and only the next link restores it.
    page->testPressed();
    EXPECT_FALSE(page->testTool().testButton()->isEnabled());
    page->onLinked();
    EXPECT_TRUE(page->testTool().testButton()->isEnabled());
    EXPECT_TRUE(page->testTool().isVisible());
}

// A link whose requestMeasurement returns -1. The page must then treat the request as never sent.
struct DeadLink : pagetest::FakeLink {
    int requestMeasurement() override {
        ++requests;
        return -1;  // the port is not open
    }
};

TEST_F(PageTest, ARequestThatCannotBeSentLeavesTheTestButtonUsable) {
    DeadLink dead;
    page->setLink(&dead);
    page->show();
    page->onLinked();
    page->modeCommand(CPageGloss::CmdManual);
    page->testPressed();
    EXPECT_EQ(dead.requests, 1);
    // The failed send leaves the button enabled and the request state back at 0.
    EXPECT_TRUE(page->testTool().testButton()->isEnabled());
    EXPECT_EQ(page->requestState(), 0);
}

TEST_F(PageTest, DraggingTheTestToolKeepsItsPosition) {
    page->show();
    page->onLinked();
    auto& tool = page->testTool();
    ASSERT_EQ(tool.pos(), QPoint(210, 210));
    // The tool starts at 210,210. Dragging from 4,4 to 44,24 moves it by 40,20, to 250,230.
    QTest::mousePress(&tool, Qt::LeftButton, {}, QPoint(4, 4));
    QTest::mouseMove(&tool, QPoint(44, 24));
    QTest::mouseRelease(&tool, Qt::LeftButton, {}, QPoint(44, 24));
    EXPECT_EQ(page->testToolPosition(), QPoint(250, 230)) << "the shell keeps it at exit";
}

TEST_F(LinkedPageTest, ARunCutByTheRowCeilingSendsOnlyTheRemainingRequests) {
    // 995 test rows: a run of 10 sends 5 requests and the page then holds 1000.
    QTemporaryDir dir;
    gloss::StandardList list;
    list.append(gloss::makeStandard({50, 60, 70}, 0).entry());
    // The standard plus 995 test rows leave room for only 5 more before the 1000-row ceiling, so a
    // run of 10 is cut to 5.
    for (int j = 0; j < 995; ++j) {
        list.appendRecord(0, gloss::makeTest({51, 61, 71}, 0).entry());
    }
    gloss::TestFileSource source;
    source.version = "V8.01";
    source.model = "TR-380";
    source.capacity = {100, 1000};
    const QString file = dir.filePath(QStringLiteral("995.vkg"));
    ASSERT_TRUE(gloss::writeTestFile(file.toStdString(), list, source).ok());
    ASSERT_TRUE(page->openPath(file));
    ASSERT_EQ(page->listModel().testRowCount(), 995);
    // The requests made while opening the file are not counted.
    link.requests = 0;
    // No request has been answered on this link: the shortened run still starts.
    ASSERT_EQ(page->requestState(), 0);
    // An interval of 1 gives a 1000 ms timer, and the run caption shows the 5 requests still to
    // go.
    automatic(1, 10);
    answerWith(std::vector<gloss::Reading>(10, gloss::Reading{52, 62, 72}));
    page->testPressed();
    EXPECT_EQ(page->remaining(), 5);
    EXPECT_EQ(testCaption(), QStringLiteral("停止连续测试(5)"));
    EXPECT_EQ(link.requests, 0) << "the first request waits one interval";
    EXPECT_TRUE(page->intervalTimer().isActive());
    EXPECT_EQ(page->intervalTimer().interval(), 1000);
    // The mode button is locked until the run ends.
    EXPECT_FALSE(page->testTool().modeButton()->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return !page->runActive(); }));
    ASSERT_TRUE(waitUntil([&] { return page->listModel().testRowCount() == 1000; }));
    EXPECT_EQ(link.requests, 5);
    EXPECT_EQ(testCaption(), lumetra::uiText(lumetra::text::kRunStartCaption));
    EXPECT_TRUE(page->testTool().modeButton()->isEnabled());
    // With 1000 test rows no run starts.
    page->testPressed();
    EXPECT_FALSE(page->runActive());
    EXPECT_FALSE(page->intervalTimer().isActive());
}

TEST_F(LinkedPageTest, PressingDuringARunStopsIt) {
    automatic(1, 5);
    // The first press starts the run and the second stops it. No request is sent, because the
    // first one waits one interval.
    page->testPressed();
    EXPECT_TRUE(page->runActive());
    page->testPressed();
    EXPECT_FALSE(page->runActive());
    EXPECT_FALSE(page->intervalTimer().isActive());
    EXPECT_EQ(testCaption(), lumetra::uiText(lumetra::text::kStartRun));
    EXPECT_TRUE(page->testTool().modeButton()->isEnabled());
    EXPECT_EQ(link.requests, 0);
}

TEST_F(LinkedPageTest, V7LimitRefusesTheHundredAndFirstRowAndSaysSoOnce) {
    // Version text V7.10 sets the limit to 100 rows. Two extra answers are queued for the refused
    // press.
    link.versionText = QStringLiteral("V7.10");
    EXPECT_EQ(page->recordLimit(), 100);
    page->modeCommand(CPageGloss::CmdManual);
    answerWith(std::vector<gloss::Reading>(102, gloss::Reading{51, 61, 71}));
    for (int i = 0; i < 100; ++i) {
        page->testPressed();
        ASSERT_TRUE(waitUntil([&] { return page->listModel().testRowCount() == i + 1; }));
    }
    EXPECT_TRUE(prompts.told.empty());
    // The 101st reading is still taken (the counter reaches 101) but is not added, and only one
    // message is shown.
    page->testPressed();
    ASSERT_TRUE(waitUntil([&] { return page->sampleCounter() == 101; }));
    EXPECT_EQ(page->listModel().testRowCount(), 100);
    ASSERT_EQ(prompts.told.size(), 1u);
    EXPECT_EQ(prompts.told[0].text, QStringLiteral("测试记录超过100条，请保存文件并开始新的测试"));
    EXPECT_TRUE(page->testTool().testButton()->isEnabled());

    // On V8.01 the limit is taken from the link's record count of 500. Once unlinked, the limit is
    // 10000.
    link.versionText = QStringLiteral("V8.01");
    link.records = 500;
    EXPECT_EQ(page->recordLimit(), 500);
    link.linked = false;
    page->onUnlinked();
    EXPECT_EQ(page->recordLimit(), 10000);
}

TEST_F(PageTest, LinkStatesHintAndTestTool) {
    // The saved position must be set before makePage, because the page places the test tool when
    // it is built.
    settings.testToolPos = QPoint(300, 40);
    makePage();
    page->show();
    // View state 0 shows the hint and hides the list. It is used when unlinked with no rows.
    EXPECT_EQ(page->viewState(), 0);
    EXPECT_TRUE(page->hintVisible());
    EXPECT_FALSE(page->listView().isVisible());
    EXPECT_EQ(page->testToolPosition(), QPoint(300, 40));
    page->onLinked();
    EXPECT_EQ(page->viewState(), 1);
    EXPECT_FALSE(page->hintVisible());
    EXPECT_TRUE(page->testTool().isVisible());
    EXPECT_EQ(page->listView().columnWidth(2), 70);
    const int last = page->listView().columnWidth(8);
    // The first two columns take 120 and 138, and six columns take 70 each, 678 in all. The last
    // column fills the rest of the viewport.
    EXPECT_EQ(last, page->listView().viewport()->width() - (120 + 138 + 6 * 70));
    page->onUnlinked();
    EXPECT_EQ(page->viewState(), 0) << "no rows";
    EXPECT_TRUE(page->hintVisible());
    page->onLinked();
    page->modeCommand(CPageGloss::CmdManual);
    measure({1, 2, 3});
    page->onUnlinked();
    // Unlinked with rows gives state 2: the list stays visible and the tool is hidden. Button 1114
    // is disabled and carries a tooltip.
    EXPECT_EQ(page->viewState(), 2);
    EXPECT_FALSE(page->hintVisible());
    EXPECT_TRUE(page->listView().isVisible());
    EXPECT_FALSE(page->testTool().isVisible());
    EXPECT_FALSE(page->button(1114)->isEnabled());
    EXPECT_FALSE(page->button(1114)->toolTip().isEmpty());
}

// "添加到标准库" with the standards library present: the detail dialog proposes
// a numbered name, and on OK the standard goes to the library's service.
TEST_F(PageTest, AddToLibraryGoesThroughTheDetailDialog) {
    std::vector<gloss::StandardRecord> added;
    page->setLibraryService([&](const gloss::StandardRecord& r) { added.push_back(r); });
    page->onLinked();
    page->modeCommand(CPageGloss::CmdManual);
    measure({10, 20, 30});
    // With no row selected, button 1114 is disabled. Selecting a row enables it and clears its
    // tooltip.
    page->selectRow(-1);
    EXPECT_FALSE(page->button(1114)->isEnabled());
    page->selectRow(0);
    ASSERT_TRUE(page->button(1114)->isEnabled());
    EXPECT_TRUE(page->button(1114)->toolTip().isEmpty());
    QString caption;
    std::optional<lumetra::DetailOrigin> origin;
    prompts.onDialog = [&](QDialog& d) {
        caption = d.windowTitle();
        origin = dynamic_cast<lumetra::CDataDlg&>(d).origin();
        d.accept();
        return true;
    };
    // The library holds 4 rows before the add, so the proposed name is "1005".
    detail.libraryRowCount = 4;
    page->button(1114)->click();
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(caption, lumetra::uiText(lumetra::text::kAddToLibrary));
    EXPECT_EQ(origin, lumetra::DetailOrigin::AddToLibrary);
    EXPECT_EQ(added[0].name(), "1005");  // row 1, library row 5
    EXPECT_FLOAT_EQ(added[0].reading().gloss60, 20.0f);
    EXPECT_FLOAT_EQ(added[0].tolerance(), 2.0f);
    // Cancelled: nothing added and the proposed number is given back.
    prompts.onDialog = [](QDialog& d) {
        d.reject();
        return false;
    };
    // Cancelling adds nothing, and the library row count stays at 5.
    page->button(1114)->click();
    EXPECT_EQ(added.size(), 1u);
    EXPECT_EQ(detail.libraryRowCount, 5);
}

}  // namespace
