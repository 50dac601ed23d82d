// Two stations' standards pages on one library, on SQLite (one file, two
// connections) and on a PostgreSQL server: an edit or delete that comes too
// late is told and never overwrites, each page shows the other's changes in
// place, failures are shown, and a lost server leaves the page read-only
// until it is back.
#include <gtest/gtest.h>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include "measure/detail/data_dlg.h"
#include "standards/library_text.h"
#include "standards/page/page_standbase.h"
#include "tests/common/event_wait.h"
#include "tests/standards/scripted_prompts.h"
#include "tests/standards/store_fixture.h"

namespace lumetra::testing {
namespace {

// The told texts are compared word for word against the whole list of messages A's prompts
// received, so any change to the page's wording must be made here too.
const QString kEditConflict = QStringLiteral(
    "此标准样已在其他工作站被修改或删除, 未保存. 列表已重新读取; 若标准样仍在, 您的修改保留在对话框中, "
    "按确定可再次保存.");
const QString kDeleteConflict =
    QStringLiteral("此标准样已在其他工作站被修改, 未删除. 列表已重新读取; 如仍要删除, 请再删除一次.");
const QString kConnectionLost = QStringLiteral(
    "与标准库服务器的连接已断开. 在重新连接之前, 本页显示已读取的标准样, 不能修改标准库; "
    "程序会自动重试连接.");

// Parameterised over the two backends; the page plays station A, and other_ is a second store on
// the same library that plays station B, so B's writes reach A only through the database.
class SharedPageTest : public StoreFixture {
public:
    // Station B's changes, made while A's dialog or question is open.
    void bSetsTolerance(const QString& name, float tolerance) {
        // B reads its current row first and writes it back with one field changed; the update must
        // report exactly one row, otherwise this helper fails the test and returns at once.
        LibraryStandard row = rowOfB(name);
        row.entry.tolerance = tolerance;
        QString error;
        ASSERT_EQ(other_->updateStandard(row, row.remark, error), 1) << error.toStdString();
    }
    void bDeletes(const QString& name) {
        QString error;
        ASSERT_EQ(other_->deleteStandard(rowOfB(name), error), 1) << error.toStdString();
    }

protected:
    void SetUp() override {
        StoreFixture::SetUp();
        // A skipped or fatally failed fixture setup leaves station B unopened; the test body is
        // then not run.
        if (IsSkipped() || HasFatalFailure())
            return;
        other_ = openStore();  // station B
    }

    // Rows are inserted through B and named S0, S1, ... with 60° = 10 + i and tolerance 2; every
    // insert must report one row.
    void addRows(int count) {
        for (int i = 0; i < count; ++i) {
            gloss::StandardEntry e;
            e.name = toInstrumentText(QStringLiteral("S%1").arg(i));
            e.gloss60 = 10.0f + float(i);
            e.tolerance = 2.0f;
            QString error;
            ASSERT_EQ(other_->insertStandard(e, QStringLiteral("r%1").arg(i), error), 1);
        }
    }

    // Only the instrument model is supplied as a service. refresh() loads the first page at once,
    // so the tests need not wait for the page's own first load.
    std::unique_ptr<CPageStandbase> loadedPage() {
        StandbaseServices services;
        services.instrumentModel = [] { return QStringLiteral("TR-380"); };
        auto page = std::make_unique<CPageStandbase>(settings_, file_, services, &prompts_, detail_);
        page->resize(900, 500);
        page->show();
        page->refresh();
        return page;
    }

    // Station B's view of a row of the library, by name.
    LibraryStandard rowOfB(const QString& name) {
        // Pages of 30 are requested with a growing skip while each query loads and rows grows by a
        // full page; with 40 rows, skip 0 gives 30 and goes on, skip 30 brings the total to 40,
        // not 60, and the loop stops.
        std::vector<LibraryStandard> rows;
        QString error;
        for (int skip = 0;
             other_->queryPage({0, {}, skip, 30, QStringLiteral("TR-380")}, rows, error) == kQueryLoaded &&
             int(rows.size()) == skip + 30;
             skip += 30) {
        }
        // Names are stored in the instrument's text form, so they are converted back before being
        // compared with the name the test uses.
        for (const LibraryStandard& r : rows)
            if (fromInstrumentText(r.entry.name) == name)
                return r;
        // A missing row is a non-fatal failure; the empty row returned lets the caller go on and
        // fail on its own checks.
        ADD_FAILURE() << "no row " << name.toStdString();
        return {};
    }
    // A server tells the page by itself; a file is asked when the window gets the focus.
    bool pageCatchesUp(CPageStandbase& page, const std::function<bool()>& shown) {
        // Returns false when shown still does not hold after 5000 ms of running events; the
        // callers turn that into a fatal assertion.
        if (!settings_.isServer())
            page.checkForChanges();
        return testwait::runEventsUntil(shown, 5000);
    }

    static QString selectedName(const CPageStandbase& page) {
        const QList<QTreeWidgetItem*> items = page.list()->selectedItems();
        // An empty string means no row is selected, which the tests expect once the selected row
        // is deleted by B.
        return items.isEmpty() ? QString() : items.first()->text(CPageStandbase::ColName);
    }
    static bool enabled(const CPageStandbase& page, int id) { return page.control(id)->isEnabled(); }

    std::unique_ptr<StandardsStore> other_;
    ScriptedPrompts prompts_;
    DetailState detail_;
};

TEST_P(SharedPageTest, AnEditBasedOnAChangedRowIsToldAndOfferedAgain) {
    struct Case {
        const char* what;
        std::function<void(SharedPageTest&)> stationB;  // while A's dialog is open
        const char* field;                              // what A types
        CDataDlg::Field fieldId;
        QStringList line;  // A's line at the end: name, tolerance; empty when gone
        int dialogs;
    };
    // In every case B's change runs inside A's first dialog, so A's save rests on a row that has
    // already changed. Two dialogs are expected when A is offered the edit again, one when the row
    // is gone.
    const Case cases[] = {
        {"A edits the name while B changed the tolerance",
         [](SharedPageTest& t) { t.bSetsTolerance(QStringLiteral("S1"), 7.0f); },
         "NEW",
         CDataDlg::Name,
         {"NEW", "7.00"},
         2},
        {"both edit the tolerance",
         [](SharedPageTest& t) { t.bSetsTolerance(QStringLiteral("S1"), 7.0f); },
         "3",
         CDataDlg::Tolerance,
         {"S1", "3.00"},
         2},
        {"B deleted the row",
         [](SharedPageTest& t) { t.bDeletes(QStringLiteral("S1")); },
         "NEW",
         CDataDlg::Name,
         {},
         1},
    };
    // Each case starts from an emptied table with three fresh rows and no told messages, so no
    // case sees another's edits.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        exec(QStringLiteral("DELETE FROM stand"));
        addRows(3);
        prompts_.told.clear();
        auto page = loadedPage();
        page->selectLine(1);
        int dialogs = 0;
        QString offeredAgain, toleranceOffered;
        // The first call plays B's change and A's typing; a later call is the dialog offered again
        // after the conflict and records what it holds. Returning true each time accepts, so the
        // second dialog saves again.
        prompts_.onDetail = [&](CDataDlg& dialog) {
            if (++dialogs == 1) {
                c.stationB(*this);
                dialog.field(c.fieldId)->setText(QString::fromUtf8(c.field));
            } else {
                offeredAgain = dialog.field(c.fieldId)->text();
                toleranceOffered = dialog.field(CDataDlg::Tolerance)->text();
            }
            return true;
        };
        page->viewEdit();
        EXPECT_EQ(prompts_.told, QStringList{kEditConflict});
        EXPECT_EQ(dialogs, c.dialogs);
        if (c.line.isEmpty()) {
            EXPECT_EQ(page->lineCount(), 2);
            EXPECT_EQ(page->cellText(1, CPageStandbase::ColName), QStringLiteral("S2"));
            continue;
        }
        // The user's edit, kept.
        if (c.fieldId == CDataDlg::Name)
            EXPECT_EQ(offeredAgain, QString::fromUtf8(c.field));
        else
            EXPECT_FLOAT_EQ(offeredAgain.toFloat(), QString::fromUtf8(c.field).toFloat());
        // Over what the library holds now: B's tolerance unless A changed it.
        EXPECT_FLOAT_EQ(toleranceOffered.toFloat(), c.line[1].toFloat());
        // In the first case A's name NEW is saved over B's tolerance, giving "NEW", "7.00"; in the
        // second A's 3 wins over B's 7. The edited line shows two decimals until the next refresh.
        EXPECT_EQ(page->cellText(1, CPageStandbase::ColName), c.line[0]);
        EXPECT_EQ(page->cellText(1, CPageStandbase::ColTolerance), c.line[1]);
        // What the library holds agrees with the line.
        const LibraryStandard stored = rowOfB(c.line[0]);
        EXPECT_FLOAT_EQ(stored.entry.tolerance, c.line[1].toFloat());
    }
}

TEST_P(SharedPageTest, DeletingARowChangedElsewhereIsToldAndTheRowStays) {
    addRows(3);
    auto page = loadedPage();
    page->selectLine(1);
    // onAsk runs while A's delete question is open, so B's change lands between A's question and
    // A's delete.
    prompts_.onAsk = [&] { bSetsTolerance(QStringLiteral("S1"), 7.0f); };
    page->deleteSelected();
    EXPECT_EQ(prompts_.told, QStringList{kDeleteConflict});
    ASSERT_EQ(page->lineCount(), 3);
    // One decimal, where an edited line would show two, shows that the list was read again from
    // the library.
    EXPECT_EQ(page->cellText(1, CPageStandbase::ColTolerance), QStringLiteral("7.0"));  // reloaded
    EXPECT_EQ(selectedName(*page), QStringLiteral("S1"));
    // Asked again, now it goes.
    prompts_.onAsk = nullptr;
    page->deleteSelected();
    EXPECT_EQ(prompts_.told.size(), 1);
    EXPECT_EQ(page->lineCount(), 2);
}

TEST_P(SharedPageTest, OtherStationsChangesShowInPlaceKeepingThePageAndTheSelection) {
    addRows(40);
    auto page = loadedPage();
    page->nextPage();
    ASSERT_EQ(page->lineCount(), 10);
    page->selectLine(3);
    ASSERT_EQ(selectedName(*page), QStringLiteral("S33"));
    bSetsTolerance(QStringLiteral("S33"), 9.0f);
    bDeletes(QStringLiteral("S31"));
    gloss::StandardEntry e;
    e.name = "NEWROW";
    QString error;
    ASSERT_EQ(other_->insertStandard(e, {}, error), 1);
    ASSERT_TRUE(pageCatchesUp(*page, [&] { return page->cellText(9, CPageStandbase::ColName) == "NEWROW"; }));
    EXPECT_EQ(page->pageIndex(), 1);
    EXPECT_EQ(page->lineCount(), 10);
    EXPECT_EQ(page->cellText(1, CPageStandbase::ColName), QStringLiteral("S32"));
    EXPECT_EQ(selectedName(*page), QStringLiteral("S33"));
    EXPECT_EQ(page->cellText(2, CPageStandbase::ColTolerance), QStringLiteral("9.0"));
    EXPECT_TRUE(enabled(*page, CPageStandbase::ViewEdit));
    EXPECT_TRUE(prompts_.told.isEmpty()) << prompts_.told.join(u'|').toStdString();

    // The selected row goes: nothing is selected, and what needs a row is off.
    bDeletes(QStringLiteral("S33"));
    // Nine lines once S33 is gone: S30, S32, S34 to S39 and NEWROW.
    ASSERT_TRUE(pageCatchesUp(*page, [&] { return page->lineCount() == 9; }));
    EXPECT_EQ(selectedName(*page), QString());
    EXPECT_FALSE(enabled(*page, CPageStandbase::ViewEdit));
    EXPECT_FALSE(enabled(*page, CPageStandbase::Delete));
}

// While the page's own dialog is open the rows stay as they are; the reload
// comes after it closes.
TEST_P(SharedPageTest, ChangesArrivingDuringTheDialogWaitForIt) {
    addRows(3);
    auto page = loadedPage();
    page->selectLine(2);
    prompts_.onDetail = [&](CDataDlg& dialog) {
        gloss::StandardEntry e;
        e.name = "B";
        QString error;
        EXPECT_EQ(other_->insertStandard(e, {}, error), 1);
        // While the dialog is open the file backend is asked by hand; the 300 ms run with a
        // condition that never holds gives a server's notice time to arrive, yet the page must
        // still show three lines.
        if (!settings_.isServer())
            page->checkForChanges();
        testwait::runEventsUntil([] { return false; }, 300);
        EXPECT_EQ(page->lineCount(), 3);
        dialog.field(CDataDlg::Name)->setText(QStringLiteral("MINE"));
        return true;
    };
    page->viewEdit();
    EXPECT_TRUE(prompts_.told.isEmpty()) << prompts_.told.join(u'|').toStdString();
    // A's own save shows at once; only after the dialog closes does the page catch up to four
    // lines with B's row.
    EXPECT_EQ(page->cellText(2, CPageStandbase::ColName), QStringLiteral("MINE"));
    ASSERT_TRUE(pageCatchesUp(*page, [&] { return page->lineCount() == 4; }));
    EXPECT_EQ(rowOfB(QStringLiteral("MINE")).entry.name, "MINE");
}

TEST_P(SharedPageTest, FailedEditsAndDeletesShowTheDatabasesText) {
    struct Case {
        const char* what;
        std::function<void(CPageStandbase&)> act;
    };
    const Case cases[] = {
        {"edit", [](CPageStandbase& page) { page.viewEdit(); }},
        {"delete", [](CPageStandbase& page) { page.deleteSelected(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        addRows(2);
        prompts_.told.clear();
        auto page = loadedPage();
        page->selectLine(0);
        // The table goes away under the page (renamed, to bring back).
        exec(QStringLiteral("ALTER TABLE stand RENAME TO stand_kept"));
        c.act(*page);
        ASSERT_EQ(prompts_.told.size(), 1);
        EXPECT_TRUE(prompts_.told[0].contains(QStringLiteral("stand"))) << prompts_.told[0].toStdString();
        exec(QStringLiteral("ALTER TABLE stand_kept RENAME TO stand"));
        exec(QStringLiteral("DELETE FROM stand"));
    }
}

TEST_P(SharedPageTest, ALostServerIsToldOnceTheRowsStayAndItIsTriedAgain) {
    if (!settings_.isServer())
        GTEST_SKIP() << "a library file has no connection to lose";
    addRows(5);
    auto page = loadedPage();
    page->selectLine(2);
    // New connections are refused first, so the sessions ended below cannot simply reconnect.
    allowConnections(false);
    // Ends every other session on the current database, the page's and B's among them.
    exec(
        QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = "
                       "current_database() AND pid <> pg_backend_pid()"));
    // A refresh, paging, a check for changes and a retry all meet the lost connection, yet the
    // notice is told once and the page keeps five rows, page 0 and the selection.
    page->refresh();
    page->nextPage();
    page->checkForChanges();
    page->retryConnection();
    EXPECT_EQ(prompts_.told, QStringList{kConnectionLost});
    EXPECT_EQ(page->lineCount(), 5);
    EXPECT_EQ(page->pageIndex(), 0);
    EXPECT_EQ(selectedName(*page), QStringLiteral("S2"));
    // Read-only: a row can still be chosen, nothing can be changed.
    EXPECT_FALSE(enabled(*page, CPageStandbase::ViewEdit));
    EXPECT_FALSE(enabled(*page, CPageStandbase::Delete));
    EXPECT_TRUE(enabled(*page, CPageStandbase::SelectAsCurrent));
    // With edit and delete off, these calls reach no question, so nothing is asked.
    page->viewEdit();
    page->deleteSelected();
    EXPECT_TRUE(prompts_.asked.isEmpty());

    // Once connections are allowed again a single retry restores editing; B's store is opened anew
    // since its session was ended too.
    allowConnections(true);
    page->retryConnection();
    other_ = openStore();  // station B lost its connection too
    EXPECT_TRUE(enabled(*page, CPageStandbase::ViewEdit));
    EXPECT_EQ(selectedName(*page), QStringLiteral("S2"));
    // Notices come again after the new connection.
    bDeletes(QStringLiteral("S0"));
    // The deletion reaching the page without a checkForChanges call shows that notices arrive on
    // the new connection; told still holds only the lost-connection notice.
    ASSERT_TRUE(testwait::runEventsUntil([&] { return page->lineCount() == 4; }, 5000));
    EXPECT_EQ(prompts_.told.size(), 1);
}

// backendName gives each instance a readable name in the test output.
INSTANTIATE_TEST_SUITE_P(Backends, SharedPageTest, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         backendName);

}  // namespace
}  // namespace lumetra::testing
