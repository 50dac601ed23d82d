// The standards page, headless, on a copy of the delivered library: paging and
// its buttons, search and "返回", the columns, edit, delete, handing a row to
// the test page or the instrument, the add-to-library service, and a library
// that is missing or fails.
#include <gtest/gtest.h>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <optional>

#include "measure/detail/data_dlg.h"
#include "standards/library_text.h"
#include "standards/page/page_standbase.h"
#include "tests/common/suite_test_paths.h"
#include "tests/standards/scripted_prompts.h"
#include "ui/language_module.h"
#include "ui/prompts.h"

namespace lumetra::testing {
namespace {

// Each test works on its own copy of the empty library in a temporary directory; the permissions
// are set to owner read and write so rows can be added whatever permissions the copied file had.
class PageTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        file_ = dir_.filePath(QStringLiteral("Standbase.db"));
        ASSERT_TRUE(QFile::copy(QString::fromStdString(suite_paths::emptyLibrary()), file_));
        QFile(file_).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }

    // Rows "S0", "S1", ... with 60° = 10 + i; 20° 1.24 and 85° 3.75.
    void addRows(int count, const QString& prefix = QStringLiteral("S")) {
        // A fixed clock gives every inserted row the same time, which the time column and the
        // records handed on are checked against.
        StandardsStore store;
        ASSERT_TRUE(store.open({}, file_));
        store.setClock([] { return QDateTime(QDate(2026, 12, 16), QTime(9, 5, 7)); });
        for (int i = 0; i < count; ++i) {
            gloss::StandardEntry e;
            e.name = toInstrumentText(prefix + QString::number(i));
            e.gloss20 = 1.24f;
            e.gloss60 = 10.0f + float(i);
            e.gloss85 = 3.75f;
            e.tolerance = 2.0f;
            QString error;
            ASSERT_EQ(store.insertStandard(e, QStringLiteral("r%1").arg(i), error), 1);
        }
    }

    // Each service records what the page hands it: the test page's row into selected_, the
    // instrument's texts and row into downloaded_ and downloadedEntry_. model_ is read on each
    // call, so changing it before a refresh changes what the page shows.
    std::unique_ptr<CPageStandbase> makePage(const QString& file) {
        StandbaseServices services;
        services.instrumentModel = [this] { return model_; };
        services.setTestStandard = [this](const gloss::StandardRecord& r) { selected_ = r; };
        services.sendStandardToInstrument = [this](const gloss::StandardRecord& entry,
                                                   const QStringList& texts) {
            downloaded_ = texts;
            downloadedEntry_ = entry;
        };
        auto page = std::make_unique<CPageStandbase>(DatabaseSettings{}, file, services, &prompts_, detail_);
        page->resize(900, 500);
        page->show();
        return page;
    }
    // Without this refresh the page loads its first rows only from its own timer, as the first
    // test shows.
    std::unique_ptr<CPageStandbase> loadedPage() {
        auto page = makePage(file_);
        page->refresh();
        return page;
    }

    static bool enabled(const CPageStandbase& page, int id) { return page.control(id)->isEnabled(); }
    // Column 0 is the default search column; the tests use 2 for the 20° column and 3 for the 60°
    // column.
    static void type(CPageStandbase& page, const QString& text, int column = 0) {
        qobject_cast<QLineEdit*>(page.control(CPageStandbase::SearchText))->setText(text);
        qobject_cast<QComboBox*>(page.control(CPageStandbase::SearchColumn))->setCurrentIndex(column);
    }
    static QString searchField(const CPageStandbase& page) {
        return qobject_cast<QLineEdit*>(page.control(CPageStandbase::SearchText))->text();
    }

    QTemporaryDir dir_;
    QString file_;
    QString model_ = QStringLiteral("TR-380");
    ScriptedPrompts prompts_;
    DetailState detail_;
    std::optional<gloss::StandardRecord> selected_;
    std::optional<QStringList> downloaded_;
    std::optional<gloss::StandardRecord> downloadedEntry_;
};

TEST_F(PageTest, FirstPageAppearsBy500MsTimerWithTheColumnsFormatted) {
    // 31 rows fill the first page of 30 and leave one for page 1.
    addRows(31);
    auto page = makePage(file_);
    // Nothing is listed right after construction; qWaitFor runs events until the timer's load
    // shows 30 lines.
    EXPECT_EQ(page->lineCount(), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->lineCount() == 30; }, 5000));
    EXPECT_EQ(page->cellText(0, CPageStandbase::ColNumber), QStringLiteral("0"));
    EXPECT_EQ(page->cellText(0, CPageStandbase::ColName), QStringLiteral("S0"));
    EXPECT_EQ(page->cellText(0, CPageStandbase::ColTime), QStringLiteral("2026-12-16 09:05:07"));
    EXPECT_EQ(page->cellText(0, CPageStandbase::Col20), QStringLiteral("1.2"));  // "%1.1f" of 1.24
    EXPECT_EQ(page->cellText(2, CPageStandbase::Col60), QStringLiteral("12.0"));
    // 3.75 shown with one decimal becomes "3.8".
    EXPECT_EQ(page->cellText(0, CPageStandbase::Col85), QStringLiteral("3.8"));
    EXPECT_EQ(page->cellText(0, CPageStandbase::ColTolerance), QStringLiteral("2.0"));
    EXPECT_EQ(page->cellText(5, CPageStandbase::ColRemark), QStringLiteral("r5"));
    EXPECT_TRUE(page->list()->isColumnHidden(CPageStandbase::ColNumber));
    // libraryRowCount gets the number of lines loaded, 30, not the 31 rows in the library.
    EXPECT_EQ(detail_.libraryRowCount, 30);
    EXPECT_TRUE(prompts_.told.isEmpty());
    // The list fills the page below the controls; the remark column takes the rest.
    EXPECT_EQ(page->list()->geometry(), QRect(12, 50, 900 - 24, 500 - 62));
    // The visible column widths add up to the viewport's width, which shows that the remark column
    // takes exactly what is left.
    int widths = 0;
    for (int c = 0; c < CPageStandbase::kColumns; ++c)
        widths += page->list()->isColumnHidden(c) ? 0 : page->list()->columnWidth(c);
    EXPECT_EQ(widths, page->list()->viewport()->width());

    model_ = QStringLiteral("tr300");  // single-angle meter: no 20° and 85°
    page->refresh();
    EXPECT_EQ(page->cellText(0, CPageStandbase::Col20), QStringLiteral("-"));
    EXPECT_EQ(page->cellText(0, CPageStandbase::Col85), QStringLiteral("-"));
    EXPECT_EQ(page->cellText(0, CPageStandbase::Col60), QStringLiteral("10.0"));
}

TEST_F(PageTest, PagingButtonsFollowThePageIndexAndAFullPage) {
    struct Case {
        int rows;
        std::vector<int> lines;  // per page, "下页" pressed while enabled
    };
    // "下页" stays enabled while the page shown is full: 29 rows leave it off at once, 30 rows allow
    // one press onto an empty page, and 61 rows give 30, 30 and 1 lines.
    const Case cases[] = {{0, {0}}, {29, {29}}, {30, {30, 0}}, {61, {30, 30, 1}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows);
        QFile::remove(file_);
        // Removing the file and running SetUp again gives each case a fresh copy in the same
        // temporary directory.
        SetUp();
        addRows(c.rows);
        auto page = loadedPage();
        std::vector<int> lines{page->lineCount()};
        EXPECT_FALSE(enabled(*page, CPageStandbase::PreviousPage));
        while (enabled(*page, CPageStandbase::NextPage)) {
            qobject_cast<QPushButton*>(page->control(CPageStandbase::NextPage))->click();
            lines.push_back(page->lineCount());
            EXPECT_TRUE(enabled(*page, CPageStandbase::PreviousPage));
        }
        EXPECT_EQ(lines, c.lines);
        EXPECT_TRUE(prompts_.told.isEmpty()) << prompts_.told.join(u'|').toStdString();
    }
}

TEST_F(PageTest, SearchPagingBackAndComingBackToTheTab) {
    addRows(40, QStringLiteral("A"));
    addRows(40, QStringLiteral("B"));
    auto page = loadedPage();
    // The search for "b" on the first column matches the 40 B rows, so page 0 shows B0 to B29.
    type(*page, QStringLiteral("b"));
    page->search();
    EXPECT_EQ(page->lineCount(), 30);
    EXPECT_EQ(page->cellText(0, CPageStandbase::ColName), QStringLiteral("B0"));
    EXPECT_TRUE(enabled(*page, CPageStandbase::Back));
    // Paging keeps the search; text typed without "查找" is put back.
    type(*page, QStringLiteral("zzz"));
    // nextPage runs the stored search "b", not the typed "zzz": page 1 holds B30 to B39, ten
    // lines, and the field is set back to "b".
    page->nextPage();
    EXPECT_EQ(page->pageIndex(), 1);
    EXPECT_EQ(searchField(*page), QStringLiteral("b"));
    EXPECT_EQ(page->lineCount(), 10);
    EXPECT_EQ(page->cellText(0, CPageStandbase::ColName), QStringLiteral("B30"));
    // Back on the tab: every row, the same page index, "返回" as it was.
    page->refreshOnShow();
    EXPECT_EQ(searchField(*page), QString());
    EXPECT_EQ(page->pageIndex(), 1);
    EXPECT_EQ(page->cellText(0, CPageStandbase::ColName), QStringLiteral("A30"));
    EXPECT_EQ(page->lineCount(), 30);
    EXPECT_TRUE(enabled(*page, CPageStandbase::Back));
    // A search resets to the first page; "返回" lists everything from page 1.
    type(*page, QStringLiteral("12"), 3);  // 60° column
    page->search();
    EXPECT_EQ(page->pageIndex(), 0);
    QStringList names;
    for (int i = 0; i < page->lineCount(); ++i) names << page->cellText(i, CPageStandbase::ColName);
    EXPECT_EQ(names, (QStringList{"A2", "B2"}));
    page->back();
    EXPECT_EQ(page->pageIndex(), 0);
    EXPECT_EQ(page->lineCount(), 30);
    EXPECT_EQ(searchField(*page), QString());
    EXPECT_FALSE(enabled(*page, CPageStandbase::Back));
    // A search that matches nothing shows an empty page and says nothing.
    type(*page, QStringLiteral("nothing"));
    page->search();
    EXPECT_EQ(page->lineCount(), 0);
    EXPECT_FALSE(enabled(*page, CPageStandbase::NextPage));
    EXPECT_TRUE(prompts_.told.isEmpty());
    // A 20° search for an instrument that keeps no 20° values says why, once.
    model_ = QStringLiteral("TR-300");
    // Column 2 is the 20° column, which this model keeps no values for; one told message explains,
    // and no rows are listed.
    type(*page, QStringLiteral("1"), 2);
    page->search();
    EXPECT_EQ(prompts_.told.size(), 1);
    EXPECT_EQ(page->lineCount(), 0);
}

TEST_F(PageTest, EditShowsTwoDecimalsUntilTheNextRefreshAndIsStored) {
    addRows(3);
    auto page = loadedPage();
    page->selectLine(1);
    EXPECT_TRUE(enabled(*page, CPageStandbase::ViewEdit));
    QString remarkShown;
    std::optional<DetailOrigin> origin;
    // The dialog is filled from the stored row and knows it was opened from the standards page;
    // returning true accepts the typed name, 60° and remark.
    prompts_.onDetail = [&](CDataDlg& dialog) {
        remarkShown = dialog.field(CDataDlg::Remark)->text();
        origin = dialog.origin();
        dialog.field(CDataDlg::Name)->setText(QStringLiteral("NEW"));
        dialog.field(CDataDlg::Gloss60)->setText(QStringLiteral("77.77"));
        dialog.field(CDataDlg::Remark)->setText(QStringLiteral("edited"));
        return true;
    };
    page->viewEdit();
    EXPECT_EQ(remarkShown, QStringLiteral("r1"));
    EXPECT_EQ(origin, DetailOrigin::StandardsPage);
    EXPECT_EQ(page->cellText(1, CPageStandbase::ColName), QStringLiteral("NEW"));
    // Right after the save the edited line shows two decimals ("77.77", tolerance "2.00") while
    // the other lines keep one; after a refresh 77.77 becomes "77.8" and the inserted time is
    // unchanged.
    EXPECT_EQ(page->cellText(1, CPageStandbase::Col60), QStringLiteral("77.77"));
    EXPECT_EQ(page->cellText(1, CPageStandbase::ColTolerance), QStringLiteral("2.00"));
    EXPECT_EQ(page->cellText(1, CPageStandbase::ColRemark), QStringLiteral("edited"));
    EXPECT_EQ(page->cellText(0, CPageStandbase::Col60), QStringLiteral("10.0"));
    page->refresh();
    EXPECT_EQ(page->cellText(1, CPageStandbase::Col60), QStringLiteral("77.8"));
    EXPECT_EQ(page->cellText(1, CPageStandbase::ColName), QStringLiteral("NEW"));
    EXPECT_EQ(page->cellText(1, CPageStandbase::ColRemark), QStringLiteral("edited"));
    EXPECT_EQ(page->cellText(1, CPageStandbase::ColTime), QStringLiteral("2026-12-16 09:05:07"));  // kept
    // Cancelled: nothing changes.
    prompts_.onDetail = [](CDataDlg& dialog) {
        dialog.field(CDataDlg::Gloss60)->setText(QStringLiteral("1"));
        return false;
    };
    page->selectLine(1);
    page->viewEdit();
    page->refresh();
    EXPECT_EQ(page->cellText(1, CPageStandbase::Col60), QStringLiteral("77.8"));
}

TEST_F(PageTest, DeleteAsksAndRemovesOnlyTheLine) {
    addRows(31);
    auto page = loadedPage();
    page->deleteSelected();  // nothing selected: no question
    EXPECT_TRUE(prompts_.asked.isEmpty());
    page->selectLine(4);
    // Answering No keeps all 30 lines; the question names the selected row.
    prompts_.answer = QMessageBox::No;
    page->deleteSelected();
    EXPECT_EQ(prompts_.asked, QStringList{QStringLiteral("确定要删除 S4 吗?")});
    EXPECT_EQ(page->lineCount(), 30);
    prompts_.answer = QMessageBox::Yes;
    page->deleteSelected();
    EXPECT_EQ(page->lineCount(), 29);
    EXPECT_EQ(page->cellText(4, CPageStandbase::ColName), QStringLiteral("S5"));
    EXPECT_TRUE(enabled(*page, CPageStandbase::NextPage));  // kept until the next refresh
    page->refresh();
    EXPECT_EQ(page->lineCount(), 30);  // S30 moved up
    EXPECT_EQ(page->cellText(29, CPageStandbase::ColName), QStringLiteral("S30"));
}

TEST_F(PageTest, SelectedRowGoesToTheTestPageOrTheInstrument) {
    addRows(3);
    auto page = loadedPage();
    // With no line selected neither call hands anything on.
    page->selectAsCurrent();
    page->download();
    EXPECT_FALSE(selected_);
    EXPECT_FALSE(downloaded_);
    page->selectLine(2);
    page->selectAsCurrent();
    ASSERT_TRUE(selected_);
    EXPECT_EQ(selected_->name(), "S2");
    EXPECT_FLOAT_EQ(selected_->reading().gloss60, 12.0f);
    EXPECT_FLOAT_EQ(selected_->tolerance(), 2.0f);
    // The library's date goes as seconds since 1970 UTC; the test page converts it.
    EXPECT_EQ(selected_->time(), QDateTime(QDate(2026, 12, 16), QTime(9, 5, 7)).toSecsSinceEpoch());
    page->download();
    ASSERT_TRUE(downloaded_);
    // The texts are the line as shown, one decimal each, so 1.24 becomes "1.2" and 3.75 "3.8",
    // while the entry below keeps 1.24.
    EXPECT_EQ(*downloaded_, (QStringList{"S2", "1.2", "12.0", "3.8", "2.0"}));
    // The row itself goes too, its date read on the instrument's local clock.
    ASSERT_TRUE(downloadedEntry_);
    EXPECT_EQ(downloadedEntry_->name(), "S2");
    EXPECT_FLOAT_EQ(downloadedEntry_->reading().gloss20, 1.24f);
    EXPECT_FLOAT_EQ(downloadedEntry_->reading().gloss60, 12.0f);
    EXPECT_FLOAT_EQ(downloadedEntry_->tolerance(), 2.0f);
    // The instrument's entry gets local seconds converted from the stored UTC seconds, whereas
    // selected_ above gets the UTC seconds unchanged.
    EXPECT_EQ(downloadedEntry_->time(),
              gloss::localSecondsFromSystemClock(
                  QDateTime(QDate(2026, 12, 16), QTime(9, 5, 7)).toSecsSinceEpoch()));

    // A single-angle instrument's line shows "-"; the entry still carries the values.
    model_ = QStringLiteral("tr300");
    page->refresh();
    page->selectLine(1);
    page->download();
    EXPECT_EQ(*downloaded_, (QStringList{"S1", "-", "11.0", "-", "2.0"}));
    EXPECT_EQ(downloadedEntry_->name(), "S1");
    EXPECT_FLOAT_EQ(downloadedEntry_->reading().gloss60, 11.0f);
    EXPECT_FLOAT_EQ(downloadedEntry_->tolerance(), 2.0f);
}

TEST_F(PageTest, AddToLibraryTellsTheOutcomeAndShowsFromTheNextRefresh) {
    addRows(2);
    auto page = loadedPage();
    // The remark stored with the new row comes from detail_.remark, not from the record.
    detail_.remark = QStringLiteral("from the dialog");
    gloss::StandardRecord record;
    record.setName("std001");
    record.setReading({1.0f, 66.6f, 3.0f});
    record.setTolerance(1.5f);
    // addToLibrary returns 1 when the row is saved and 0 when it is not; the list is not updated
    // until the next refresh, so it shows 2 lines and then 3, with std001 last.
    EXPECT_EQ(page->addToLibrary(record), 1);
    EXPECT_EQ(prompts_.told, QStringList{QStringLiteral("保存成功, 标准样已经添加进标准库中.")});
    EXPECT_EQ(page->lineCount(), 2);
    page->refresh();
    ASSERT_EQ(page->lineCount(), 3);
    EXPECT_EQ(page->cellText(2, CPageStandbase::ColName), QStringLiteral("std001"));
    EXPECT_EQ(page->cellText(2, CPageStandbase::Col60), QStringLiteral("66.6"));
    EXPECT_EQ(page->cellText(2, CPageStandbase::ColRemark), QStringLiteral("from the dialog"));
}

// 148 once when the library cannot be opened; then every refresh says why,
// as a failed query does.
TEST_F(PageTest, MissingLibraryIsToldAtOpenAndAtEveryRefreshAndNothingElseBreaks) {
    // none.db does not exist; the page tells once at construction, keeps that text for
    // openProblemText, and has no store.
    auto page = makePage(dir_.filePath(QStringLiteral("none.db")));
    // 148 with the reason, also on the page over its empty list.
    ASSERT_EQ(prompts_.told.size(), 1);
    EXPECT_TRUE(prompts_.told[0].startsWith(QStringLiteral("初始化数据库失败!\n")))
        << prompts_.told[0].toStdString();
    EXPECT_TRUE(prompts_.told[0].contains(QStringLiteral("none.db"))) << prompts_.told[0].toStdString();
    EXPECT_EQ(page->openProblemText(), prompts_.told[0]);
    EXPECT_EQ(page->store(), nullptr);
    // Each of these three calls tells once that the library is not open, naming the file, which
    // makes four messages in all.
    page->refresh();
    page->nextPage();
    page->refreshOnShow();
    ASSERT_EQ(prompts_.told.size(), 4);
    for (int i = 1; i < 4; ++i) {
        EXPECT_TRUE(prompts_.told[i].startsWith(QStringLiteral("标准库没有打开.")));
        EXPECT_TRUE(prompts_.told[i].contains(QStringLiteral("none.db"))) << prompts_.told[i].toStdString();
    }
    EXPECT_EQ(page->lineCount(), 0);
    EXPECT_FALSE(enabled(*page, CPageStandbase::NextPage));
    gloss::StandardRecord record;
    record.setName("x");
    // With no store the save returns 0 and tells a fifth message; the last check shows the page
    // never created the missing file.
    EXPECT_EQ(page->addToLibrary(record), 0);
    ASSERT_EQ(prompts_.told.size(), 5);
    EXPECT_TRUE(prompts_.told[4].startsWith(QStringLiteral("保存标准样失败. ")))
        << prompts_.told[4].toStdString();
    EXPECT_FALSE(QFileInfo::exists(dir_.filePath(QStringLiteral("none.db"))));
}

TEST_F(PageTest, DatabaseErrorDuringARefreshIsShownOncePerRefresh) {
    addRows(5);
    auto page = loadedPage();
    ASSERT_EQ(page->lineCount(), 5);
    {
        // A separate connection named "spoil" drops the table behind the page. The connection is
        // closed and db goes out of scope before removeDatabase, as Qt requires for removing a
        // connection.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("spoil"));
        db.setDatabaseName(file_);
        ASSERT_TRUE(db.open());
        ASSERT_TRUE(QSqlQuery(db).exec(QStringLiteral("DROP TABLE stand")));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("spoil"));
    // The failed refresh tells the database's text once, naming the table, and leaves an empty
    // list with paging off.
    page->refresh();
    ASSERT_EQ(prompts_.told.size(), 1);
    EXPECT_TRUE(prompts_.told[0].contains(QStringLiteral("stand"))) << prompts_.told[0].toStdString();
    EXPECT_EQ(page->lineCount(), 0);
    EXPECT_FALSE(enabled(*page, CPageStandbase::NextPage));
}

// The page with a row chosen, in Chinese, then in English; a picture of each
// is kept for people to look at.
TEST_F(PageTest, ShowsTheChosenRowInBothLanguages) {
    addRows(3);
    // A fourth row with a Chinese name and a remark holding an apostrophe, inserted without the
    // fixed clock.
    StandardsStore store;
    ASSERT_TRUE(store.open({}, file_));
    gloss::StandardEntry e;
    e.name = toInstrumentText(QStringLiteral("红色标"));
    e.gloss20 = 88.4f;
    e.gloss60 = 92.35f;
    e.gloss85 = 97.1f;
    e.tolerance = 1.5f;
    QString error;
    ASSERT_EQ(store.insertStandard(e, QStringLiteral("汽车面漆 O'Neil 批次"), error), 1);
    const QString out = QString::fromStdString(suite_paths::standardsScreenshotDir());
    QDir().mkpath(out);
    // The Chinese pass uses the built-in texts; the English pass loads the language module before
    // building its page, and it is unloaded after the loop so it is not left loaded.
    for (const char* language : {"zh", "en"}) {
        if (QByteArray(language) == "en") {
            ASSERT_TRUE(loadLanguageModule(QString::fromStdString(suite_paths::languageDir()) +
                                           QStringLiteral("/ResEN.dll")));
        }
        auto page = loadedPage();
        page->resize(980, 420);
        page->selectLine(3);
        page->show();
        // The short wait lets the shown page lay out and paint before grab takes the picture.
        QTest::qWait(50);
        // What the picture shows: the row chosen, in the language chosen.
        ASSERT_EQ(page->lineCount(), 4);
        EXPECT_EQ(page->cellText(3, CPageStandbase::ColName), QStringLiteral("红色标"));
        EXPECT_EQ(page->cellText(3, CPageStandbase::Col20), QStringLiteral("88.4"));
        // 92.35 as a float is slightly below 92.35, so with one decimal it shows "92.3".
        EXPECT_EQ(page->cellText(3, CPageStandbase::Col60), QStringLiteral("92.3"));
        EXPECT_EQ(page->cellText(3, CPageStandbase::Col85), QStringLiteral("97.1"));
        EXPECT_EQ(page->cellText(3, CPageStandbase::ColTolerance), QStringLiteral("1.5"));
        EXPECT_EQ(page->cellText(3, CPageStandbase::ColRemark), QStringLiteral("汽车面漆 O'Neil 批次"));
        EXPECT_TRUE(page->list()->topLevelItem(3)->isSelected());
        EXPECT_TRUE(enabled(*page, CPageStandbase::ViewEdit));
        EXPECT_EQ(page->list()->headerItem()->text(CPageStandbase::ColName),
                  QByteArray(language) == "en" ? QStringLiteral("Name") : QStringLiteral("名称"));
        EXPECT_TRUE(page->grab().save(out + QStringLiteral("/standards_page_%1.png").arg(language)));
    }
    unloadLanguageModule();
}

}  // namespace
}  // namespace lumetra::testing
