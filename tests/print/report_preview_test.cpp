// The preview window: it hides the main window while open and brings it back
// where it was, pages through the report, prints through the print dialog
// and exports the same pages as a PDF.
#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <QMainWindow>
#include <QPointer>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <vector>

#include "print/report_preview.h"
#include "tests/print/report_fixture.h"

namespace {

using lumetra::ReportPreview;
using lumetra::ReportPreviewPrompts;

// Records what the scripted prompts were asked and holds their answers: pdfAnswer is both the
// print output file and the path the export prompt returns, acceptPrint is the print dialog's
// answer, and told gathers every message shown to the user.
struct Asked {
    int printDialogs = 0;
    bool acceptPrint = false;
    QString pdfSuggested;
    QString pdfAnswer;
    QStringList told;
};

// Prompts that answer from an Asked instead of opening dialogs. They capture it by reference, so
// it must outlive the preview, and a field changed between two triggers is seen by the next
// prompt.
ReportPreviewPrompts scripted(Asked& asked) {
    ReportPreviewPrompts p;
    p.choosePrinter = [&asked](QWidget*, QPrinter& printer) {
        ++asked.printDialogs;
        // Sending the print to a PDF file named by pdfAnswer turns an accepted print into a file
        // that can be checked for; a refused dialog leaves no file.
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(asked.pdfAnswer);
        return asked.acceptPrint;
    };
    p.choosePdfPath = [&asked](QWidget*, const QString& suggested) {
        asked.pdfSuggested = suggested;
        return asked.pdfAnswer;
    };
    p.tell = [&asked](QWidget*, const QString& text) { asked.told << text; };
    return p;
}

TEST(ReportPreview, HidesAndRestoresTheMainWindow) {
    QMainWindow main;
    main.setGeometry(120, 140, 640, 480);
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    const QRect before = main.geometry();
    Asked asked;
    // A QPointer turns null once the preview is deleted, which the check after closing relies on.
    QPointer<ReportPreview> preview = new ReportPreview(printtest::makeSnapshot(64), &main,
                                                        QStringLiteral("/data/panel.vkg"), scripted(asked));
    preview->open();
    EXPECT_TRUE(preview->isVisible());
    EXPECT_FALSE(main.isVisible());
    // 64 rows fill three pages, and the preview opens on the first.
    EXPECT_EQ(preview->pageCount(), 3);
    EXPECT_EQ(preview->currentPage(), 1);
    preview->action(QStringLiteral("next"))->trigger();
    EXPECT_EQ(preview->currentPage(), 2);
    // Two more steps from page 2 try to go past page 3.
    preview->action(QStringLiteral("next"))->trigger();
    preview->action(QStringLiteral("next"))->trigger();
    EXPECT_EQ(preview->currentPage(), 3) << "stays on the last page";
    preview->action(QStringLiteral("previous"))->trigger();
    EXPECT_EQ(preview->currentPage(), 2);
    const qreal zoom = preview->previewWidget().zoomFactor();
    preview->action(QStringLiteral("zoomIn"))->trigger();
    EXPECT_GT(preview->previewWidget().zoomFactor(), zoom);

    preview->action(QStringLiteral("close"))->trigger();
    // One pass of the event loop before the pointer and the main window are checked.
    QTest::qWait(0);
    EXPECT_TRUE(preview.isNull()) << "the preview goes when closed";
    EXPECT_TRUE(main.isVisible());
    EXPECT_EQ(main.geometry(), before);
}

TEST(ReportPreview, PrintAndPdfButtons) {
    QTemporaryDir dir;
    Asked asked;
    // With no parent there is no main window to hide; the preview is closed by hand at the end.
    auto* preview = new ReportPreview(printtest::makeSnapshot(21), nullptr,
                                      QStringLiteral("/data/panel 7.vkg"), scripted(asked));
    preview->open();

    // Print: the print dialog; cancelled prints nothing, accepted prints every page.
    asked.pdfAnswer = dir.filePath(QStringLiteral("printed.pdf"));
    // acceptPrint is still false, so the dialog is counted but nothing is written.
    preview->action(QStringLiteral("print"))->trigger();
    EXPECT_EQ(asked.printDialogs, 1);
    EXPECT_FALSE(QFile::exists(asked.pdfAnswer));
    asked.acceptPrint = true;
    preview->action(QStringLiteral("print"))->trigger();
    EXPECT_EQ(asked.printDialogs, 2);
    EXPECT_TRUE(QFile::exists(asked.pdfAnswer));

    // Export: the name offered comes from the test file; an empty answer cancels.
    asked.pdfAnswer.clear();
    // pdfAnswer was cleared, so the export prompt returns an empty path and the export is
    // cancelled. The offered name swaps the test file's extension: "/data/panel 7.vkg" becomes
    // "/data/panel 7.pdf".
    preview->action(QStringLiteral("pdf"))->trigger();
    EXPECT_EQ(asked.pdfSuggested, QStringLiteral("/data/panel 7.pdf"));
    asked.pdfAnswer = dir.filePath(QStringLiteral("exported.pdf"));
    preview->action(QStringLiteral("pdf"))->trigger();
    EXPECT_TRUE(QFile::exists(asked.pdfAnswer));
    EXPECT_TRUE(asked.told.isEmpty());
    // A folder that does not exist: the user is told, nothing is written.
    asked.pdfAnswer = dir.filePath(QStringLiteral("nowhere/exported.pdf"));
    // The folder "nowhere" does not exist in the temporary directory, so writing fails and one
    // message naming the file goes to tell.
    preview->action(QStringLiteral("pdf"))->trigger();
    ASSERT_EQ(asked.told.size(), 1);
    EXPECT_TRUE(asked.told[0].contains(QStringLiteral("exported.pdf")));
    preview->close();
}

#ifdef PDFTOTEXT
// The page numbers of a PDF's pages, in file order, read from their footers
// ("-- Page 2 , Total 3 --").
std::vector<int> printedFooters(const QString& pdf) {
    QProcess p;
    p.start(QStringLiteral(PDFTOTEXT), {pdf, QStringLiteral("-")});
    EXPECT_TRUE(p.waitForFinished(60000));
    std::vector<int> pages;
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    // The total is fixed at 3, so only three-page reports are read correctly.
    static const QRegularExpression footer(QStringLiteral("-- Page (\\d+) , Total 3"));
    // SkipEmptyParts drops the empty text after the last form feed; a page whose footer does not
    // match adds 0, so it still keeps its place in the list.
    for (const QString& page : text.split(QLatin1Char('\f'), Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch m = footer.match(page);
        pages.push_back(m.hasMatch() ? m.captured(1).toInt() : 0);
    }
    return pages;
}

// The print dialog's choices as QPrinter reports them decide what is
// printed: the range, the page shown, the order and the copies (a PDF printer
// makes no copies itself, so the report makes them).
TEST(ReportPreview, PrintsWhatThePrintDialogChose) {
    // Each case sets the print dialog's choices on the printer and lists the page numbers expected
    // in the written file, in file order.
    struct Case {
        const char* name;
        std::function<void(QPrinter&)> choose;
        std::vector<int> printed;  // empty: nothing printed
    } cases[] = {
        {"all pages", [](QPrinter& p) { p.setPrintRange(QPrinter::AllPages); }, {1, 2, 3}},
        {"page 2 of 3",
         [](QPrinter& p) {
             p.setPrintRange(QPrinter::PageRange);
             p.setFromTo(2, 2);
         },
         {2}},
        {"pages 1 and 3",
         [](QPrinter& p) {
             p.setPrintRange(QPrinter::PageRange);
             p.setPageRanges(QPageRanges::fromString(QStringLiteral("1,3")));
         },
         {1, 3}},
        {"the page shown", [](QPrinter& p) { p.setPrintRange(QPrinter::CurrentPage); }, {2}},
        {"2-3 last page first",
         [](QPrinter& p) {
             p.setPrintRange(QPrinter::PageRange);
             p.setFromTo(2, 3);
             p.setPageOrder(QPrinter::LastPageFirst);
         },
         {3, 2}},
        {"two collated copies",
         [](QPrinter& p) {
             // Collated copies repeat the whole run: 1, 2, 3, 1, 2, 3.
             p.setCopyCount(2);
             p.setCollateCopies(true);
         },
         {1, 2, 3, 1, 2, 3}},
        {"2-3, two copies page by page, last first",
         [](QPrinter& p) {
             p.setPrintRange(QPrinter::PageRange);
             p.setFromTo(2, 3);
             p.setCopyCount(2);
             // Uncollated, each page is repeated before the next, and last-first turns 2-3 into 3,
             // 3, 2, 2.
             p.setCollateCopies(false);
             p.setPageOrder(QPrinter::LastPageFirst);
         },
         {3, 3, 2, 2}},
        {"a range past the last page",
         [](QPrinter& p) {
             // Pages 5 to 9 of a three-page report do not exist, so no file is expected.
             p.setPrintRange(QPrinter::PageRange);
             p.setFromTo(5, 9);
         },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("printed.pdf"));
        Asked asked;
        ReportPreviewPrompts prompts = scripted(asked);
        // The case's choices replace the scripted printer prompt, which here always accepts.
        prompts.choosePrinter = [&](QWidget*, QPrinter& printer) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
            c.choose(printer);
            return true;
        };
        auto* preview = new ReportPreview(printtest::makeSnapshot(64), nullptr, QString(), prompts);
        preview->open();
        // Moving to page 2 first is what makes the "page shown" case expect page 2.
        preview->action(QStringLiteral("next"))->trigger();
        ASSERT_EQ(preview->currentPage(), 2);
        preview->action(QStringLiteral("print"))->trigger();
        // Even the empty range tells the user nothing.
        EXPECT_TRUE(asked.told.isEmpty()) << asked.told.join(u'\n').toStdString();
        if (c.printed.empty()) {
            EXPECT_FALSE(QFile::exists(pdf));
        } else {
            EXPECT_EQ(printedFooters(pdf), c.printed);
        }
        preview->close();
    }
}
#endif

}  // namespace
