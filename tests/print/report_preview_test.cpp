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
#include <QTemporaryDir>
#include <QTest>

#include "report_fixture.h"
#include "report_preview.h"

namespace {

using lumetra::ReportPreview;
using lumetra::ReportPreviewPrompts;

struct Asked {
    int printDialogs = 0;
    bool acceptPrint = false;
    QString pdfSuggested;
    QString pdfAnswer;
    QStringList told;
};

ReportPreviewPrompts scripted(Asked& asked) {
    ReportPreviewPrompts p;
    p.choosePrinter = [&asked](QWidget*, QPrinter& printer) {
        ++asked.printDialogs;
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
    QPointer<ReportPreview> preview = new ReportPreview(printtest::makeSnapshot(64), &main,
                                                        QStringLiteral("/data/panel.vkg"), scripted(asked));
    preview->open();
    EXPECT_TRUE(preview->isVisible());
    EXPECT_FALSE(main.isVisible());
    EXPECT_EQ(preview->pageCount(), 3);
    EXPECT_EQ(preview->currentPage(), 1);
    preview->action(QStringLiteral("next"))->trigger();
    EXPECT_EQ(preview->currentPage(), 2);
    preview->action(QStringLiteral("next"))->trigger();
    preview->action(QStringLiteral("next"))->trigger();
    EXPECT_EQ(preview->currentPage(), 3) << "stays on the last page";
    preview->action(QStringLiteral("previous"))->trigger();
    EXPECT_EQ(preview->currentPage(), 2);
    const qreal zoom = preview->previewWidget().zoomFactor();
    preview->action(QStringLiteral("zoomIn"))->trigger();
    EXPECT_GT(preview->previewWidget().zoomFactor(), zoom);

    preview->action(QStringLiteral("close"))->trigger();
    QTest::qWait(0);
    EXPECT_TRUE(preview.isNull()) << "the preview goes when closed";
    EXPECT_TRUE(main.isVisible());
    EXPECT_EQ(main.geometry(), before);
}

TEST(ReportPreview, PrintAndPdfButtons) {
    QTemporaryDir dir;
    Asked asked;
    auto* preview = new ReportPreview(printtest::makeSnapshot(21), nullptr,
                                      QStringLiteral("/data/panel 7.vkg"), scripted(asked));
    preview->open();

    // Print: the print dialog; cancelled prints nothing, accepted prints every page.
    asked.pdfAnswer = dir.filePath(QStringLiteral("printed.pdf"));
    preview->action(QStringLiteral("print"))->trigger();
    EXPECT_EQ(asked.printDialogs, 1);
    EXPECT_FALSE(QFile::exists(asked.pdfAnswer));
    asked.acceptPrint = true;
    preview->action(QStringLiteral("print"))->trigger();
    EXPECT_EQ(asked.printDialogs, 2);
    EXPECT_TRUE(QFile::exists(asked.pdfAnswer));

    // Export: the name offered comes from the test file; an empty answer cancels.
    asked.pdfAnswer.clear();
    preview->action(QStringLiteral("pdf"))->trigger();
    EXPECT_EQ(asked.pdfSuggested, QStringLiteral("/data/panel 7.pdf"));
    asked.pdfAnswer = dir.filePath(QStringLiteral("exported.pdf"));
    preview->action(QStringLiteral("pdf"))->trigger();
    EXPECT_TRUE(QFile::exists(asked.pdfAnswer));
    EXPECT_TRUE(asked.told.isEmpty());
    // A folder that does not exist: the user is told, nothing is written.
    asked.pdfAnswer = dir.filePath(QStringLiteral("nowhere/exported.pdf"));
    preview->action(QStringLiteral("pdf"))->trigger();
    ASSERT_EQ(asked.told.size(), 1);
    EXPECT_TRUE(asked.told[0].contains(QStringLiteral("exported.pdf")));
    preview->close();
}

}  // namespace
