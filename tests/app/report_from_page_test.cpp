// The report's snapshot of a real test page, in Chinese and English: the
// list's headings, texts and marks, the tolerance, the header labels of the
// language and the graph, as the page shows them.
#include <gtest/gtest.h>

#include <QDir>

#include "app/pages/report_from_page.h"
#include "measure/chart/graph_ctrl.h"
#include "print/report_output.h"
#include "print/report_painter.h"
#include "tests/common/suite_test_paths.h"
#include "tests/measure_ui/page_fixture.h"
#include "ui/language_module.h"

namespace {

using pagetest::PageTest;

// Fixture that rebuilds the test page under a chosen language module; TearDown drops the page and
// then unloads any module, so a module loaded by one case or test is gone before the next.
class ReportFromPageTest : public PageTest {
protected:
    void TearDown() override {
        page.reset();
        lumetra::unloadLanguageModule();
    }
    // Rebuilds the page under the named module: the old page goes first, then the old module, and
    // only then is the new module loaded and a new page made. An empty name loads nothing, so the
    // page comes up with the built-in texts, as the zh cases use.
    void useLanguage(const char* module) {
        page.reset();
        lumetra::unloadLanguageModule();
        if (*module != '\0') {
            ASSERT_TRUE(lumetra::loadLanguageModule(QString::fromStdString(suite_paths::languageDir() + "/") +
                                                    QLatin1String(module)));
        }
        makePage();
        // The page is shown and linked before any measuring, so the readings below go through a
        // live page.
        page->show();
        page->onLinked();
    }
};

TEST_F(ReportFromPageTest, SnapshotIsWhatThePageShows) {
    // Each case gives the sender label expected in the report header for its language and the
    // number of test readings; 4 and 63 give lists of 5 and 64 rows once the standard's row is
    // counted.
    const struct {
        const char* name;
        const char* module;
        const char* sender;
        int tests;
    } cases[] = {{"zh-5", "", "送检方", 4},
                 {"en-5", "ResEN.dll", "Sender", 4},
                 {"zh-64", "", "送检方", 63},
                 {"en-64", "ResEN.dll", "Sender", 63}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        useLanguage(c.module);
        // Collect mode takes the next reading as the standard (50, 60, 70); manual mode then takes
        // each reading as a test row against it.
        page->modeCommand(lumetra::CPageGloss::CmdCollect);
        measure({50.0f, 60.0f, 70.0f});
        page->modeCommand(lumetra::CPageGloss::CmdManual);
        for (int i = 0; i < c.tests; ++i) {
            // Every fifth reading (from the third) lies out of tolerance at 60°.
            measure({50.0f + float(i % 3) * 0.1f, i % 5 == 2 ? 75.0f : 60.5f, 70.2f});
        }
        lumetra::PrintEntries entries;
        entries[lumetra::EntrySender] = {false, QStringLiteral("ACME Coatings")};
        entries[lumetra::EntryTestDate] = {false, QStringLiteral("2026-12-16")};
        // Sender and test date are set as not omitted; the header entry at index 1 is given no
        // entry here, so it must come out empty.
        const auto snap = lumetra::reportSnapshotOf(*page, QStringLiteral("TR-380"), entries);
        const auto& list = page->listModel();
        ASSERT_EQ(int(snap->rows.size()), list.count());
        // One row for the standard plus one per test: 4 tests give 5 rows.
        ASSERT_EQ(list.count(), c.tests + 1);
        int marked = 0;
        for (int i = 0; i < list.count(); ++i) {
            for (int col = 0; col < 9; ++col) {
                EXPECT_EQ(snap->rows[std::size_t(i)].cells[std::size_t(col)], list.cellText(i, col));
                EXPECT_EQ(snap->rows[std::size_t(i)].marked(col), list.cellMarked(i, col));
                marked += list.cellMarked(i, col) ? 1 : 0;
            }
            EXPECT_FALSE(snap->rows[std::size_t(i)].starred) << "fresh readings carry flag 0";
        }
        // With 4 tests only i = 2 reads 75 at 60°, so at least one cell is marked; this keeps the
        // mark comparisons above from passing on all-false marks.
        EXPECT_GT(marked, 0);
        for (int col = 0; col < 9; ++col) {
            EXPECT_EQ(snap->headings[std::size_t(col)], list.heading(col));
        }
        EXPECT_FLOAT_EQ(float(snap->tolerance), page->currentTolerance());
        EXPECT_EQ(snap->header.labels[0], QString::fromUtf8(c.sender));
        EXPECT_EQ(snap->header.values[0], QStringLiteral("ACME Coatings"));
        EXPECT_TRUE(snap->header.values[1].isEmpty()) << "omitted";
        EXPECT_FALSE(snap->singleAngle);
        EXPECT_EQ(int(snap->graph.items.size()), page->graph().itemCount());
        // The model name alone decides singleAngle: "TR-380" gives false, "tr300" true, over the
        // same page.
        EXPECT_TRUE(lumetra::reportSnapshotOf(*page, QStringLiteral("tr300"), entries)->singleAngle);
        // To look at the pages: REPORT_PAGE_DIR=/tmp/pages keeps each report as a PDF.
        if (const QString keep = qEnvironmentVariable("REPORT_PAGE_DIR"); !keep.isEmpty()) {
            // The file is named after the case, e.g. page-zh-5.pdf, inside the directory the
            // variable names.
            ASSERT_TRUE(
                lumetra::writeReportPdf(lumetra::ReportPainter(snap),
                                        QDir(keep).filePath(QStringLiteral("page-%1.pdf").arg(c.name))));
        }
    }
}

// The capability page takes the test rows as readings and the standard as
// their target, and only when asked for.
TEST_F(ReportFromPageTest, TheCapabilityPageTakesTheTestRowsAgainstTheStandard) {
    useLanguage("");
    page->modeCommand(lumetra::CPageGloss::CmdCollect);
    measure({50.0f, 60.0f, 70.0f});
    page->modeCommand(lumetra::CPageGloss::CmdManual);
    measure({51.0f, 58.0f, 71.0f});
    measure({52.0f, 62.0f, 72.0f});
    const lumetra::PrintEntries entries;
    // Without the last argument the snapshot carries no capability part, whatever the page holds.
    EXPECT_FALSE(lumetra::reportSnapshotOf(*page, QStringLiteral("TR-380"), entries)->capability);
    const auto snap = lumetra::reportSnapshotOf(*page, QStringLiteral("TR-380"), entries, true);
    ASSERT_TRUE(snap->capability);
    // Only the two test rows count as readings; the standard taken in collect mode becomes the
    // target instead.
    EXPECT_EQ(snap->capability->readings,
              (std::vector<gloss::Reading>{{51.0f, 58.0f, 71.0f}, {52.0f, 62.0f, 72.0f}}));
    EXPECT_EQ(snap->capability->target.value, (gloss::Reading{50.0f, 60.0f, 70.0f}));
    EXPECT_FLOAT_EQ(snap->capability->target.tolerance, page->currentTolerance());
    EXPECT_FALSE(snap->capability->singleAngle);
    // Asking for capability adds one page: two pages here for a three-row list.
    EXPECT_EQ(lumetra::ReportPainter(snap).pageCount(), 2);
    EXPECT_TRUE(
        lumetra::reportSnapshotOf(*page, QStringLiteral("TR-300"), entries, true)->capability->singleAngle);
}

}  // namespace
