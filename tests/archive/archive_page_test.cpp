// The archive tab, headless: pages read by key, filters, delete after a
// question, capability of the chosen sessions (one standard name only),
// export, and another station's session appearing by itself.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>

#include "archive/archive_workbook.h"
#include "archive/page/archive_page.h"
#include "archive/session_archive.h"
#include "export/cexcel.h"
#include "tests/archive/archive_sessions.h"
#include "tests/common/suite_test_paths.h"
#include "tests/standards/store_fixture.h"
#include "ui/prompts.h"

namespace lumetra::testing {
namespace {

// Records every message and question the page shows and answers each question with `answer`, so no
// dialog blocks the test. saveFileName returns savePath and reports chosenFilter as the filter the
// user picked.
struct AnsweringPrompts : Prompts {
    QStringList told;
    QStringList asked;
    QMessageBox::StandardButton answer = QMessageBox::Yes;
    QString savePath;
    QString chosenFilter;  // the file chooser's chosen entry
    QMessageBox::StandardButton ask(QWidget*, const QString&, const QString& text,
                                    QMessageBox::StandardButtons) override {
        asked << text;
        return answer;
    }
    void tell(QWidget*, const QString&, const QString& text) override { told << text; }
    QString saveFileName(QWidget*, const QString&, const QString&, QString* selectedFilter) override {
        if (selectedFilter)
            *selectedFilter = chosenFilter;
        return savePath;
    }
};

class ArchivePageTest : public StoreFixture {
protected:
    // Stores 65 sessions in one transaction, then builds the page, which reads the first page of
    // them.
    void SetUp() override {
        StoreFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        SessionArchive archive;
        QString error;
        ASSERT_TRUE(archive.open(settings_, file_, &error)) << error.toStdString();
        // 65 sessions (each of its own measurements): 60 of "P1" over March, 5 of "Q2" on April 1st (one out
        // of tolerance).
        ASSERT_TRUE(archive.begin());
        // The day is 1 + i / 2, two sessions a day. Odd i go to line-2, for example i = 59 gives
        // March 30th on line-2. Each session has its own document path, so none updates another.
        for (int i = 0; i < 60; ++i) {
            ArchivedSession s =
                archivedSession("P1", 50, {50, 51.0f + float(i) / 100},
                                QStringLiteral("2026-03-%1 08:00:00").arg(1 + i / 2, 2, 10, QChar(u'0')),
                                i % 2 ? QStringLiteral("line-2") : QStringLiteral("line-1"),
                                QStringLiteral("/p/%1.vkg").arg(i));
            ASSERT_NE(archive.saveSession(s, error), ArchiveWrite::Failed) << error.toStdString();
        }
        for (int i = 0; i < 5; ++i) {
            // The reading 40 lies 10 from the standard 30 at tolerance 2, so only the i == 0
            // session, at 00:00, is out of tolerance.
            ArchivedSession s = archivedSession("Q2", 30, {30, i == 0 ? 40.0f : 31.0f},
                                                QStringLiteral("2026-04-01 0%1:00:00").arg(i));
            ASSERT_NE(archive.saveSession(s, error), ArchiveWrite::Failed) << error.toStdString();
        }
        ASSERT_TRUE(archive.commit());
        // prompts_ is declared before page_, so it is destroyed after the page that holds its
        // address.
        page_ = std::make_unique<ArchivePage>(settings_, file_, &prompts_);
    }
    // Replaces the selection with whole rows of the page currently shown, counted from the top.
    void choose(std::initializer_list<int> rows) {
        page_->list()->clearSelection();
        for (int r : rows)
            page_->list()->selectionModel()->select(page_->list()->model()->index(r, 0),
                                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    AnsweringPrompts prompts_;
    std::unique_ptr<ArchivePage> page_;
};

// The 65 sessions fall on pages of 30, 30 and 5. Page 1 holds the five Q2 sessions and 25 P1
// sessions down to the first of March 18th. Page 2 starts with the second March 18th session and
// ends with one from March 3rd. Page 3 starts with the other March 3rd session.
TEST_P(ArchivePageTest, PagesForwardAndBackNewestFirst) {
    struct Expect {
        int page;
        std::size_t rows;
        const char* firstDate;
    };
    const Expect forward[] = {
        {1, 30, "2026-04-01 04:00:00"}, {2, 30, "2026-03-18 08:00:00"}, {3, 5, "2026-03-03 08:00:00"}};
    for (const Expect& e : forward) {
        if (e.page > 1) {
            ASSERT_TRUE(page_->nextPage());
        }
        EXPECT_EQ(page_->pageNumber(), e.page);
        ASSERT_EQ(page_->rows().size(), e.rows) << "page " << e.page;
        EXPECT_EQ(page_->rows().front().date, QString::fromLatin1(e.firstDate)) << "page " << e.page;
        EXPECT_EQ(page_->list()->item(0, ArchivePage::Date)->text(), QString::fromLatin1(e.firstDate));
    }
    // Past the last page nothing is read. Going back uses the keys of pages already seen and
    // returns the same first rows.
    EXPECT_FALSE(page_->nextPage());
    ASSERT_TRUE(page_->previousPage());
    EXPECT_EQ(page_->rows().front().date, QStringLiteral("2026-03-18 08:00:00"));
    ASSERT_TRUE(page_->previousPage());
    EXPECT_EQ(page_->pageNumber(), 1);
    EXPECT_FALSE(page_->previousPage());
    // The list's columns for the newest session: Q2 with one reading of two out of tolerance.
    EXPECT_EQ(page_->list()->item(0, ArchivePage::Standard)->text(), QStringLiteral("Q2"));
    EXPECT_EQ(page_->list()->item(0, ArchivePage::Readings)->text(), QStringLiteral("2"));
    EXPECT_EQ(page_->list()->item(0, ArchivePage::OutOfTolerance)->text(), QStringLiteral("0"));
    // Row 4 is the oldest Q2 session, the one whose reading of 40 is out of tolerance.
    EXPECT_EQ(page_->list()->item(4, ArchivePage::OutOfTolerance)->text(), QStringLiteral("1"));
}

TEST_P(ArchivePageTest, FiltersNarrowTheList) {
    ArchiveFilter f;
    f.station = QStringLiteral("line-2");
    f.from = QDate(2026, 3, 10);
    page_->setFilter(f);
    page_->search();
    // A day of 1 + i / 2 ≥ 10 needs i ≥ 18, and the odd i from 19 to 59 are 21 sessions.
    EXPECT_EQ(page_->rows().size(), 21u);  // odd sessions from March 10th on
    // Resets every field, so the station and date from the first search no longer narrow the list.
    f = {};
    f.outOfToleranceOnly = true;
    page_->setFilter(f);
    page_->search();
    ASSERT_EQ(page_->rows().size(), 1u);
    EXPECT_EQ(page_->rows()[0].standardName, QStringLiteral("Q2"));
}

TEST_P(ArchivePageTest, CapabilityNeedsOneStandardName) {
    QSignalSpy asked(page_.get(), &ArchivePage::capabilityRequested);
    // Two standard names cannot form one capability, so no request is emitted and the user is told
    // instead.
    choose({4, 5});  // the oldest Q2 and the newest P1
    page_->capabilityOfChosen();
    EXPECT_EQ(asked.count(), 0);
    ASSERT_EQ(prompts_.told.size(), 1);
    EXPECT_TRUE(prompts_.told[0].contains(QStringLiteral("\"P1\""))) << prompts_.told[0].toStdString();

    // Three Q2 sessions of two readings each give the six readings and the 60° target of 30.
    choose({0, 1, 2});
    page_->capabilityOfChosen();
    ASSERT_EQ(asked.count(), 1);
    const auto selection = asked[0][0].value<gloss::CapabilitySelection>();
    EXPECT_EQ(selection.standardName, "Q2");
    EXPECT_EQ(selection.readings.size(), 6u);
    EXPECT_FLOAT_EQ(selection.target.value.gloss60, 30.0f);
}

TEST_P(ArchivePageTest, DeleteAsksFirstAndExportWritesEveryReading) {
    choose({0, 1});
    prompts_.answer = QMessageBox::No;
    // With the answer No the question is asked once and the list is unchanged. The selection is
    // still in place for the second delete.
    page_->deleteChosen();
    EXPECT_EQ(prompts_.asked.size(), 1);
    EXPECT_EQ(page_->rows().size(), 30u);
    EXPECT_EQ(page_->rows()[0].date, QStringLiteral("2026-04-01 04:00:00"));
    prompts_.answer = QMessageBox::Yes;
    page_->deleteChosen();
    // Yes removes the 04:00 and 03:00 sessions, so the 02:00 session moves to the top.
    EXPECT_EQ(page_->rows()[0].date, QStringLiteral("2026-04-01 02:00:00"));

    QTemporaryDir out;
    prompts_.savePath = out.filePath(QStringLiteral("q2.csv"));
    choose({0, 1});
    page_->exportChosen();
    QFile csv(prompts_.savePath);
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = csv.readAll().split('\n');
    // split counts an empty piece after the final newline, which is the last 1.
    EXPECT_EQ(lines.size(), 1 + 4 + 1);  // the header, two readings of each session, the end
}

// The file's ending chooses CSV or a workbook; a name without one takes the
// chosen filter's. Before, a name ending in ".xls" got CSV text.
TEST_P(ArchivePageTest, ExportWritesTheFormatTheEndingNames) {
    page_->setWorkbookTemplate(QString::fromStdString(suite_paths::templateDir() + "/Excel01_en.xls"));
    // The progress callback always answers true, so each export is allowed to run through.
    page_->setExportProgress([](std::size_t, std::size_t) { return true; });
    struct Case {
        const char* typed;
        const char* filter;
        const char* written;
        bool workbook;
    };
    // A typed ending wins over the filter, even .xls with the CSV filter. A name without an ending
    // takes the filter's, and upper-case endings count too.
    const Case cases[] = {
        {"q2.xls", "CSV files (*.csv)", "q2.xls", true},
        {"q2", "Excel workbooks (*.xlsx)", "q2.xlsx", true},
        {"q2", "CSV files (*.csv)", "q2.csv", false},
        {"Q2.XLSX", "", "Q2.XLSX", true},
    };
    for (const Case& c : cases) {
        QTemporaryDir out;
        prompts_.savePath = out.filePath(QLatin1String(c.typed));
        prompts_.chosenFilter = QLatin1String(c.filter);
        choose({0, 1});
        page_->exportChosen();
        const QString path = out.filePath(QLatin1String(c.written));
        ASSERT_TRUE(QFileInfo::exists(path)) << c.typed;
        if (!c.workbook)
            continue;
        gloss::xls::CExcel book(path.toStdString(), "Sheet1");
        // CExcel's open reports success as 1.
        ASSERT_EQ(book.open(), 1) << c.typed << ": " << book.lastError();
        std::string heading, lastTime, past;
        EXPECT_EQ(book.getCell(kArchiveWorkbookHeadingRow, 0, heading), 1);
        EXPECT_EQ(heading, "session") << c.typed;
        // Two readings of each of the two newest sessions.
        EXPECT_EQ(book.getCell(kArchiveWorkbookHeadingRow + 4, 13, lastTime), 1) << c.typed;
        EXPECT_EQ(lastTime, "2026-04-01 03:01:00") << c.typed;
        EXPECT_EQ(book.getCell(kArchiveWorkbookHeadingRow + 5, 0, past), 0) << c.typed;
    }
    // Across the four exports the page must have told exactly four messages that contain "2".
    EXPECT_EQ(prompts_.told.filter(QStringLiteral("2")).size(), 4) << prompts_.told.join(u'\n').toStdString();
}

// A second archive connection writes a session, and the page must show it without being refreshed.
// Events are pumped for up to 8 s while waiting.
TEST_P(ArchivePageTest, AnotherStationsSessionAppearsByItself) {
    SessionArchive other;
    QString error;
    ASSERT_TRUE(other.open(settings_, file_, &error)) << error.toStdString();
    // Dated May 1st, the session is newer than every stored one, so it must appear at the front.
    ArchivedSession s = archivedSession("R3", 60, {60}, "2026-05-01 08:00:00", "line-7");
    ASSERT_EQ(other.saveSession(s, error), ArchiveWrite::Added) << error.toStdString();
    QElapsedTimer waited;
    waited.start();
    while (page_->rows().front().standardName != QStringLiteral("R3") && waited.elapsed() < 8000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(page_->rows().front().standardName, QStringLiteral("R3"));
    EXPECT_EQ(page_->rows().front().station, QStringLiteral("line-7"));
}

// A library that cannot be opened leaves the tab empty with the reason, not a
// crash or a silent list; once it can be (the folder mounted, the server up),
// showing or searching the tab opens it.
TEST(ArchivePageClosed, SaysWhyAndOpensOnceTheLibraryIsThere) {
    AnsweringPrompts prompts;
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("Standbase.db"));
    // Default settings and a file that does not exist yet leave the page unable to open its
    // library.
    ArchivePage page(DatabaseSettings{}, file, &prompts);
    EXPECT_FALSE(page.list()->isEnabled());
    EXPECT_TRUE(page.rows().empty());
    // On a closed page refresh, search and paging must neither fail nor produce rows.
    page.refresh();
    page.search();
    EXPECT_FALSE(page.nextPage());
    // Joins the text of every label, so the reason shown, which names the file, can be searched.
    auto labels = [&] {
        QStringList texts;
        for (const QLabel* label : page.findChildren<QLabel*>()) texts << label->text();
        return texts.join(u'|');
    };
    EXPECT_TRUE(labels().contains(file)) << labels().toStdString();
    EXPECT_FALSE(QFile::exists(file)) << "nothing is made where no library is";

    ASSERT_TRUE(QFile::copy(QString::fromStdString(suite_paths::emptyLibrary()), file));
    // QFile::copy keeps the source's permissions, so the owner is given read and write before the
    // page opens the copy.
    QFile(file).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    page.refresh();
    EXPECT_TRUE(page.list()->isEnabled());
    EXPECT_TRUE(page.rows().empty());
    EXPECT_FALSE(labels().contains(file)) << labels().toStdString();
    // Recovering from the closed state must not raise any message.
    EXPECT_TRUE(prompts.told.isEmpty()) << prompts.told.join(u'\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Backends, ArchivePageTest, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         backendName);

}  // namespace
}  // namespace lumetra::testing
