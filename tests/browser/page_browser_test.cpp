// The device data page against the simulated meter: the read and its lists,
// the single-angle rule, the popup menu's rules, delete, edit and add to
// library, a lost link, and a paced read cancelled half-way.
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <optional>

#include "protocol/bytes.h"
#include "tests/browser/browser_fixture.h"
#include "ui/text_ids.h"
#include "ui/ui_text.h"

namespace {

using browsertest::BrowserSimTest;
using browsertest::waitUntil;
using lumetra::CPageBrowser;
using namespace lumetra;  // record columns

TEST_F(BrowserSimTest, ReadShowsTheInstrumentGroupWithItsHeaderSelected) {
    start(threeStandards());
    EXPECT_TRUE(page->hintVisible()) << "linked, but nothing read yet";
    std::vector<std::pair<int, int>> progress;
    QObject::connect(link.get(), &InstrumentLink::readProgress, page,
                     [&](int r, int t) { progress.emplace_back(r, t); });
    readMemory();
    ASSERT_EQ(page->standardsList().count(), 4);
    EXPECT_EQ(entryText(0), QStringLiteral("仪器"));
    EXPECT_EQ(entryText(1), QStringLiteral("  A1"));
    EXPECT_EQ(entryText(3), QStringLiteral("  C3"));
    EXPECT_EQ(page->standardsList().currentRow(), 0);
    EXPECT_EQ(page->listIndex(0), -1);
    EXPECT_EQ(rows(), 0) << "the header is selected: no records";
    EXPECT_EQ(page->standardCount(), 3);
    ASSERT_FALSE(progress.empty());
    // The second phase: the remaining 127 blocks of each of the three slots with a standard.
    EXPECT_EQ(progress.back(), std::make_pair(3 * 127, 3 * 127));
    EXPECT_EQ(page->progressBar().maximum(), 3 * 127);
    EXPECT_EQ(page->progressBar().value(), 3 * 127);
    EXPECT_FALSE(page->cancelButton()->isVisible());
    EXPECT_TRUE(page->recordsList().isVisible());
}

// The progress group says which phase runs, and the bar starts again with
// the second: first the four slots are looked at, then the blocks of the
// three standards are read.
TEST_F(BrowserSimTest, ProgressTellsTheSlotsLookedAtThenTheRecordsRead) {
    start(threeStandards());
    std::vector<QString> texts;
    std::vector<std::pair<int, int>> bar;
    QObject::connect(link.get(), &InstrumentLink::readProgress, page, [&] {
        texts.push_back(page->progressText());
        bar.emplace_back(page->progressBar().value(), page->progressBar().maximum());
    });
    ASSERT_TRUE(hooks->startRead());
    EXPECT_EQ(page->progressText(), QStringLiteral("请稍候，正在读取数据..."));
    ASSERT_TRUE(waitUntil([&] { return page->state() == CPageBrowser::ShowingData; }));
    ASSERT_EQ(texts.size(), 4u + 3 * 127);
    EXPECT_EQ(texts[0], QStringLiteral("请稍候，正在查看仪器中的标准样位置 1 / 4..."));
    EXPECT_EQ(texts[3], QStringLiteral("请稍候，正在查看仪器中的标准样位置 4 / 4..."));
    EXPECT_EQ(bar[3], std::make_pair(4, 4));
    EXPECT_EQ(texts[4], QStringLiteral("请稍候，正在读取标准样和测试记录 1 / 381..."));
    EXPECT_EQ(bar[4], std::make_pair(1, 381));
    EXPECT_EQ(texts.back(), QStringLiteral("请稍候，正在读取标准样和测试记录 381 / 381..."));
}

TEST_F(BrowserSimTest, TheSecondStandardShowsItsRecordsWithTheirDifferences) {
    start(threeStandards());
    readMemory();
    select(2);
    EXPECT_EQ(page->listIndex(2), 1);
    ASSERT_EQ(rows(), 4);
    EXPECT_EQ(cell(0, kColumnName), QStringLiteral("B2"));
    EXPECT_FALSE(page->recordsList().topLevelItem(0)->icon(0).isNull()) << "the flag marks the standard";
    EXPECT_EQ(cell(0, kColumnTime), QStringLiteral("2026-12-01 11:00:00"));
    EXPECT_EQ(cell(0, kColumn60), QStringLiteral("20.0"));
    EXPECT_EQ(cell(0, kColumnDiff60), QStringLiteral("-"));
    EXPECT_EQ(cell(0, kColumnTolerance), QStringLiteral("2.0"));
    EXPECT_EQ(cell(3, kColumn20), QStringLiteral("13.0"));
    EXPECT_EQ(cell(3, kColumnDiff20), QStringLiteral("3.0"));
    EXPECT_EQ(cell(3, kColumnTolerance), QString());

    // The first standard: 51.26 under 50.0 shows 51.3 and 1.3; below it, negative.
    select(1);
    ASSERT_EQ(rows(), 3);
    EXPECT_EQ(cell(1, kColumn60), QStringLiteral("51.3"));
    EXPECT_EQ(cell(1, kColumnDiff60), QStringLiteral("1.3"));
    EXPECT_EQ(cell(2, kColumnDiff60), QStringLiteral("-1.0"));
    EXPECT_EQ(cell(2, kColumnDiff85), QStringLiteral("1.2"));

    // The time column stays hidden at width 0; the tolerance column takes the rest.
    const QHeaderView* header = page->recordsList().header();
    EXPECT_EQ(header->sectionSize(kColumnTime), 0);
    int others = 0;
    for (int c = 0; c < kColumnTolerance; ++c) others += header->sectionSize(c);
    EXPECT_EQ(header->sectionSize(kColumnTolerance), page->recordsList().viewport()->width() - others);
    // A wider page gives the last column the new room.
    page->resize(1100, 520);
    EXPECT_EQ(header->sectionSize(kColumnTolerance), page->recordsList().viewport()->width() - others);
    EXPECT_EQ(page->recordsList().geometry().right(), page->width() - 12 - 1);
    EXPECT_EQ(page->standardsList().geometry().bottom(), page->height() - 12 - 1);
}

TEST_F(BrowserSimTest, ASingleAngleMeterShowsOnlyItsSixtyDegreeValues) {
    start(threeStandards("TR-300"));
    readMemory();
    select(1);
    ASSERT_EQ(rows(), 3);
    for (int row = 0; row < rows(); ++row) {
        for (int column : {kColumn20, kColumnDiff20, kColumn85, kColumnDiff85})
            EXPECT_EQ(cell(row, column), QStringLiteral("-")) << row << "/" << column;
    }
    EXPECT_EQ(cell(0, kColumn60), QStringLiteral("50.0"));
    EXPECT_EQ(cell(1, kColumnDiff60), QStringLiteral("1.3"));
}

// Right-button presses as a user makes them: the standards list selects the
// entry under the cursor first; a header or the standard's own row opens no
// menu; from the records list "编辑" is grayed.
TEST_F(BrowserSimTest, RightClickRules) {
    start(threeStandards());
    readMemory();
    CMyListBox& box = page->standardsList();
    auto rightClick = [&](int row) {
        const QPoint at = box.visualItemRect(box.item(row)).center();
        QTest::mousePress(box.viewport(), Qt::RightButton, {}, at);
        QTest::mouseRelease(box.viewport(), Qt::RightButton, {}, at);
    };
    rightClick(0);
    EXPECT_EQ(menus.shown, 0) << "a header opens no menu";
    rightClick(2);
    EXPECT_EQ(box.currentRow(), 2) << "the entry under the cursor is selected first";
    ASSERT_EQ(menus.shown, 1);
    EXPECT_EQ(page->menuSource(), CPageBrowser::FromStandards);
    EXPECT_TRUE(menus.enabled(CPageBrowser::CmdDelete));
    EXPECT_TRUE(menus.enabled(CPageBrowser::CmdEdit));
    EXPECT_TRUE(menus.enabled(CPageBrowser::CmdAddToLibrary));
    EXPECT_EQ(rows(), 4) << "the selection filled the records";
    // Below the last entry nothing is selected and no menu opens.
    const QPoint below(5, box.visualItemRect(box.item(3)).bottom() + 20);
    QTest::mousePress(box.viewport(), Qt::RightButton, {}, below);
    QTest::mouseRelease(box.viewport(), Qt::RightButton, {}, below);
    EXPECT_TRUE(box.selectedItems().isEmpty());
    EXPECT_EQ(menus.shown, 1);
    // The keyboard's menu key asks for the selected standard's menu too.
    select(3);
    QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(5, 5));
    QApplication::sendEvent(&box, &key);
    ASSERT_EQ(menus.shown, 2);

    select(1);
    QTreeWidget& records = page->recordsList();
    auto rightClickRow = [&](int row) {
        const QPoint at = records.visualItemRect(records.topLevelItem(row)).center();
        QTest::mousePress(records.viewport(), Qt::RightButton, {}, at);
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, records.viewport()->mapToGlobal(at));
        QApplication::sendEvent(records.viewport(), &event);
        QTest::mouseRelease(records.viewport(), Qt::RightButton, {}, at);
    };
    rightClickRow(0);
    EXPECT_EQ(menus.shown, 2) << "the standard's row opens no menu";
    rightClickRow(2);
    ASSERT_EQ(menus.shown, 3);
    EXPECT_EQ(page->menuSource(), CPageBrowser::FromRecords);
    EXPECT_TRUE(menus.enabled(CPageBrowser::CmdDelete));
    EXPECT_FALSE(menus.enabled(CPageBrowser::CmdEdit));
    EXPECT_TRUE(menus.enabled(CPageBrowser::CmdAddToLibrary));
}

// Deleting a standard asks (No keeps it); deleting a record does not. Only
// the downloaded list changes: the next read brings both back.
TEST_F(BrowserSimTest, DeleteAsksForAStandardButNotForARecord) {
    start(threeStandards());
    readMemory();
    select(1);
    QTreeWidget& records = page->recordsList();
    records.setCurrentItem(records.topLevelItem(2));
    menus.choose = CPageBrowser::CmdDelete;
    page->recordsMenu();
    EXPECT_TRUE(prompts.asked.empty());
    EXPECT_EQ(link->standards().recordCount(0), 1);
    ASSERT_EQ(rows(), 2);
    EXPECT_EQ(cell(1, kColumn60), QStringLiteral("51.3")) << "the other record stays";

    select(2);
    prompts.answers = {QMessageBox::No};
    page->standardsMenu();
    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_EQ(prompts.asked[0], uiText(text::kAskDeleteDeviceStandard));
    EXPECT_EQ(page->standardsList().count(), 4);
    EXPECT_EQ(link->standards().count(), 3);

    page->standardsMenu();  // Yes
    ASSERT_EQ(page->standardsList().count(), 3);
    EXPECT_EQ(entryText(2), QStringLiteral("  C3"));
    EXPECT_EQ(link->standards().count(), 2);
    EXPECT_TRUE(page->standardsList().selectedItems().isEmpty());
    EXPECT_EQ(rows(), 0);
    select(2);
    EXPECT_EQ(page->listIndex(2), 1);
    EXPECT_EQ(cell(0, kColumnName), QStringLiteral("C3"));

    readMemory();
    EXPECT_EQ(page->standardsList().count(), 4) << "the meter still holds every standard";
    EXPECT_EQ(link->standards().recordCount(0), 2);
}

// The edit dialog writes into the downloaded entry: at most 6 bytes of the
// name, numbers as their leading decimal part.
TEST_F(BrowserSimTest, EditKeepsSixBytesOfTheNameAndChangesOnlyTheDownloadedList) {
    start(threeStandards());
    readMemory();
    select(1);
    prompts.onDialog = [](QDialog& d) {
        auto& dialog = dynamic_cast<CEditStdDlg&>(d);
        EXPECT_EQ(dialog.field(CEditStdDlg::Name)->text(), QStringLiteral("A1"));
        EXPECT_EQ(dialog.field(CEditStdDlg::Gloss60)->text(), QStringLiteral("50.00"));
        EXPECT_EQ(dialog.field(CEditStdDlg::Tolerance)->text(), QStringLiteral("1.50"));
        dialog.field(CEditStdDlg::Name)->setText(QStringLiteral("ABCDEFG"));
        dialog.field(CEditStdDlg::Gloss60)->setText(QStringLiteral("55.25xyz"));
        dialog.field(CEditStdDlg::Tolerance)->setText(QStringLiteral("abc"));
        dialog.accept();
        return true;
    };
    menus.choose = CPageBrowser::CmdEdit;
    page->standardsMenu();
    EXPECT_EQ(entryText(1), QStringLiteral("  ABCDEF"));
    EXPECT_EQ(page->standardsList().currentRow(), 1);
    const gloss::StandardEntry edited = gloss::StandardEntry::decode(link->standards().item(0)->entry);
    EXPECT_EQ(edited.name, "ABCDEF");
    EXPECT_FLOAT_EQ(edited.gloss60, 55.25f);
    EXPECT_FLOAT_EQ(edited.tolerance, 0.0f);
    EXPECT_FLOAT_EQ(edited.gloss20, 40.0f);
    ASSERT_EQ(rows(), 3);
    EXPECT_EQ(cell(0, kColumnName), QStringLiteral("ABCDEF"));
    EXPECT_EQ(cell(1, kColumnDiff60), QStringLiteral("-4.0")) << "records compare with the edited value";

    // Cancel leaves the entry as it was.
    prompts.onDialog = [](QDialog& d) {
        dynamic_cast<CEditStdDlg&>(d).field(CEditStdDlg::Name)->setText(QStringLiteral("X"));
        d.reject();
        return false;
    };
    page->standardsMenu();
    EXPECT_EQ(entryText(1), QStringLiteral("  ABCDEF"));

    readMemory();
    EXPECT_EQ(entryText(1), QStringLiteral("  A1")) << "the meter's own entry is untouched";
}

// Add to library: the detail dialog opens with caption 32836 on a row made
// from the standard, or from a record with the standard's name and tolerance.
TEST_F(BrowserSimTest, AddToLibraryFromAStandardAndFromARecord) {
    start(threeStandards());
    readMemory();
    select(1);
    QString caption;
    std::optional<DetailOrigin> origin;
    prompts.onDialog = [&](QDialog& d) {
        caption = d.windowTitle();
        origin = dynamic_cast<CDataDlg&>(d).origin();
        d.accept();
        return true;
    };
    menus.choose = CPageBrowser::CmdAddToLibrary;
    page->standardsMenu();
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(caption, QStringLiteral("添加到标准库"));
    EXPECT_EQ(origin, DetailOrigin::AddToLibrary);
    // The detail dialog numbers the names it adds and shows 60° with one decimal.
    gloss::StandardRecord row;
    row.bytes = added[0];
    EXPECT_EQ(row.name(), "A1001");
    EXPECT_FLOAT_EQ(row.reading().gloss60, 50.0f);
    EXPECT_FLOAT_EQ(row.reading().gloss85, 60.0f);
    EXPECT_FLOAT_EQ(row.tolerance(), 1.5f);

    page->recordsList().setCurrentItem(page->recordsList().topLevelItem(1));
    page->recordsMenu();
    ASSERT_EQ(added.size(), 2u);
    row.bytes = added[1];
    EXPECT_EQ(row.name(), "A1002");
    EXPECT_NEAR(row.reading().gloss60, 51.3f, 1e-4);
    EXPECT_FLOAT_EQ(row.reading().gloss20, 41.0f);
    EXPECT_FLOAT_EQ(row.tolerance(), 1.5f) << "the standard's tolerance";

    prompts.onDialog = [](QDialog& d) {
        d.reject();
        return false;
    };
    page->standardsMenu();
    EXPECT_EQ(added.size(), 2u) << "cancelled: nothing added";
}

// A meter's name that fills the whole 7-byte field: offered from its standard
// the name keeps all 7 bytes, from one of its records 6 of them. The numbered
// name the detail dialog makes shows which: "A光泽度" + "001" keeps whole
// characters ("A光泽"), "A光泽" with the first byte of 度 + "002" keeps that byte.
TEST_F(BrowserSimTest, AddToLibraryTakesTheWholeNameFromAStandardAndSixBytesFromARecord) {
    const std::string fullName = "A\xB9\xE2\xD4\xF3\xB6\xC8";  // A光泽度 in GBK
    gloss::StandardEntry standard;
    standard.name = fullName;
    standard.gloss60 = 50.0f;
    standard.tolerance = 1.5f;
    gloss::RecordEntry record;
    record.name = "1";
    record.gloss60 = 51.0f;
    gloss::StandardList list;
    list.append(standard.encode(gloss::NameWrite::Carried));
    list.appendRecord(0, record.encode());
    gloss::TestFileSource source;
    source.version = "V8.01";
    source.model = "TR-380";
    source.capacity = {4, 10};
    gloss::sim::SimOptions options = threeStandards();
    ASSERT_TRUE(gloss::writeTestFile(options.loadFile, list, source).ok());
    start(options);
    readMemory();
    select(1);
    menus.choose = CPageBrowser::CmdAddToLibrary;
    page->standardsMenu();
    page->recordsList().setCurrentItem(page->recordsList().topLevelItem(1));
    page->recordsMenu();
    ASSERT_EQ(added.size(), 2u);
    gloss::StandardRecord row;
    row.bytes = added[0];
    EXPECT_EQ(row.name(), "A\xB9\xE2\xD4\xF3");
    row.bytes = added[1];
    EXPECT_EQ(row.name(), "A\xB9\xE2\xD4\xF3\xB6");
    EXPECT_FLOAT_EQ(row.reading().gloss60, 51.0f);
    EXPECT_FLOAT_EQ(row.tolerance(), 1.5f);
}

TEST_F(BrowserSimTest, ALostLinkRemovesTheInstrumentGroupAndShowsTheHint) {
    start(threeStandards());
    readMemory();
    select(1);
    ASSERT_EQ(rows(), 3);
    link->disconnectLink();
    ASSERT_TRUE(waitUntil([&] { return page->hintVisible(); }));
    EXPECT_EQ(page->standardsList().count(), 0);
    EXPECT_FALSE(page->recordsList().isVisible());
    EXPECT_EQ(page->standardCount(), 0);
}

// A paced read (9,600 baud) cancelled after a few blocks: the page goes back
// to the hint, nothing more is asked of the meter, the link stays up, and the
// next read starts clean and completes. Cancelled again while data is shown,
// the page goes back to that data.
TEST_F(BrowserSimTest, CancelDuringAPacedReadAndACleanReadAfterwards) {
    auto options = threeStandards();
    gloss::sim::FaultSetting pace;
    pace.baud = 9600;
    options.faults.push_back(pace);
    start(options);
    int cancelled = 0;
    QObject::connect(link.get(), &InstrumentLink::readCancelled, page, [&] { ++cancelled; });
    ASSERT_TRUE(hooks->startRead());
    EXPECT_TRUE(page->cancelButton()->isVisible());
    EXPECT_TRUE(page->cancelButton()->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return page->progressBar().value() >= 3; }));
    QTest::mouseClick(page->cancelButton(), Qt::LeftButton);
    EXPECT_EQ(cancelled, 1);
    EXPECT_FALSE(link->isReading());
    EXPECT_TRUE(page->hintVisible()) << "nothing was shown before the read";
    // The meter reads the line in order. Once a measurement asked after the
    // cancel is answered, the block request already on the line has reached
    // it, and so has anything the late block answer set off before a second
    // measurement: only that second measurement may be counted in between.
    const auto measure = [&] {
        const auto before = measured;
        return link->requestMeasurement() == lumetra::LINK_OK && waitUntil([&] { return measured > before; });
    };
    ASSERT_TRUE(measure());
    const auto requests = sim->stats().requests;
    ASSERT_TRUE(measure());
    EXPECT_EQ(sim->stats().requests, requests + 1) << "no block asked after the cancel";
    EXPECT_TRUE(link->isLinked());
    EXPECT_EQ(link->linkState(), 1);

    sim->control("clear faults");
    readMemory();
    EXPECT_EQ(page->standardsList().count(), 4);
    select(1);
    EXPECT_EQ(cell(1, kColumn60), QStringLiteral("51.3"));

    sim->control("fault baud 9600");
    ASSERT_TRUE(hooks->startRead());
    ASSERT_TRUE(waitUntil([&] { return page->progressBar().value() >= 1; }));
    page->cancelButton()->click();
    EXPECT_EQ(page->state(), CPageBrowser::ShowingData);
    EXPECT_EQ(page->standardsList().count(), 4) << "what was shown before the read";
    select(2);
    EXPECT_EQ(rows(), 4) << "its items are still the last complete read's";
}

// Not a check: the page with data, for a person to look at (run with
// --gtest_also_run_disabled_tests; the file name is printed).
TEST_F(BrowserSimTest, DISABLED_Screenshot) {
    start(threeStandards());
    readMemory();
    select(1);
    page->recordsList().setCurrentItem(page->recordsList().topLevelItem(1));
    QTemporaryDir shots(QDir::tempPath() + QStringLiteral("/lumetra-browser-XXXXXX"));
    shots.setAutoRemove(false);
    const QString data = shots.filePath(QStringLiteral("browser_data.png"));
    EXPECT_TRUE(page->grab().save(data));
    sim->control("fault baud 9600");
    ASSERT_TRUE(hooks->startRead());
    ASSERT_TRUE(waitUntil([&] { return page->progressBar().value() >= 2; }));
    EXPECT_TRUE(page->grab().save(shots.filePath(QStringLiteral("browser_reading.png"))));
    page->cancelButton()->click();
    link->disconnectLink();
    ASSERT_TRUE(waitUntil([&] { return page->hintVisible(); }));
    EXPECT_TRUE(page->grab().save(shots.filePath(QStringLiteral("browser_hint.png"))));
    std::printf("screenshots in %s\n", qPrintable(shots.path()));
}

}  // namespace
