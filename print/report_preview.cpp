/*
 * Builds and runs the full-screen print preview. The constructor wires a QPrintPreviewWidget,
 * whose repaints go through ReportPainter::paintAll onto the widget's A4 printer, and a tool bar
 * whose actions print, export a PDF, move between pages, zoom and close. open() must be called to
 * show the preview: it records the main window's geometry and visibility, fills the screen and
 * hides the main window, and closeEvent puts both back. Dialogs and message boxes go through
 * ReportPreviewPrompts, so callers can supply their own answers and print or export without them.
 */
#include "print/report_preview.h"

#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QScreen>
#include <QToolBar>
#include <QVBoxLayout>

#include "print/report_output.h"
#include "ui/text_ids.h"
#include "ui/ui_text.h"

namespace lumetra {

ReportPreviewPrompts ReportPreviewPrompts::interactive() {
    ReportPreviewPrompts p;
    p.choosePrinter = [](QWidget* parent, QPrinter& printer) {
        QPrintDialog dialog(&printer, parent);
        // PrintCurrentPage lets the user choose the page the preview shows; printReport is given
        // that page's number.
        dialog.setOption(QAbstractPrintDialog::PrintCurrentPage);
        // printPages sets the range to 1 … pageCount first, so the dialog's page fields stop at
        // the report's last page.
        if (printer.toPage() > 0) {
            dialog.setMinMax(1, printer.toPage());
        }
        return dialog.exec() == QDialog::Accepted;
    };
    p.choosePdfPath = [](QWidget* parent, const QString& suggested) {
        return QFileDialog::getSaveFileName(parent, uiText(text::kExportPdf), suggested,
                                            uiText(text::kPdfFilter));
    };
    p.tell = [](QWidget* parent, const QString& text) {
        QMessageBox::information(parent, uiText(text::kNotice), text);
    };
    return p;
}

ReportPreview::ReportPreview(std::shared_ptr<const ReportSnapshot> snapshot, QWidget* mainWindow,
                             const QString& testFilePath, ReportPreviewPrompts prompts)
    : report_(std::move(snapshot)),
      mainWindow_(mainWindow),
      testFilePath_(testFilePath),
      prompts_(std::move(prompts)),
      printer_(std::make_unique<QPrinter>(QPrinter::HighResolution)) {
    // The widget deletes itself when closed, after closeEvent has given the main window back.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(uiText(text::kPreviewCaption));
    if (mainWindow != nullptr) {
        setWindowIcon(mainWindow->windowIcon());
    }
    // This printer only sets the page shown on screen to A4 portrait; printing uses a separate
    // printer.
    printer_->setPageSize(QPageSize(QPageSize::A4));
    printer_->setPageOrientation(QPageLayout::Portrait);

    preview_ = new QPrintPreviewWidget(printer_.get(), this);
    preview_->setObjectName(QStringLiteral("preview"));
    preview_->setViewMode(QPrintPreviewWidget::SinglePageView);
    // The painter is opened on the printer the widget passes in and ends when the lambda returns.
    connect(preview_, &QPrintPreviewWidget::paintRequested, this, [this](QPrinter* printer) {
        QPainter painter(printer);
        report_.paintAll(painter, *printer);
    });
    connect(preview_, &QPrintPreviewWidget::previewChanged, this, &ReportPreview::updatePageLabel);

    auto* bar = new QToolBar(this);
    // Each action's object name is what action() looks up; slot may be any callable.
    const auto add = [this, bar](const QString& name, int text, auto slot) {
        QAction* a = bar->addAction(uiText(text));
        a->setObjectName(name);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    add(QStringLiteral("print"), text::kPrint, [this] { printPages(); });
    add(QStringLiteral("pdf"), text::kExportPdf, [this] { exportPdf(); });
    bar->addSeparator();
    // Navigation hands current page ± 1 straight to the preview widget, which handles steps past
    // the first or last page.
    add(QStringLiteral("previous"), text::kPreviousPage,
        [this] { preview_->setCurrentPage(currentPage() - 1); });
    add(QStringLiteral("next"), text::kNextPage, [this] { preview_->setCurrentPage(currentPage() + 1); });
    pageLabel_ = new QLabel(bar);
    pageLabel_->setObjectName(QStringLiteral("pageLabel"));
    pageLabel_->setContentsMargins(8, 0, 8, 0);
    bar->addWidget(pageLabel_);
    bar->addSeparator();
    add(QStringLiteral("zoomIn"), text::kZoomIn, [this] { preview_->zoomIn(); });
    add(QStringLiteral("zoomOut"), text::kZoomOut, [this] { preview_->zoomOut(); });
    add(QStringLiteral("fitWidth"), text::kFitWidth, [this] { preview_->fitToWidth(); });
    add(QStringLiteral("wholePage"), text::kWholePage, [this] { preview_->fitInView(); });
    bar->addSeparator();
    add(QStringLiteral("close"), text::kClosePreview, [this] { close(); });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(preview_, 1);
}

ReportPreview::~ReportPreview() = default;

void ReportPreview::open() {
    if (mainWindow_ != nullptr) {
        // Saved before the main window is hidden, so restoreMainWindow can put it back where and
        // as large as it was.
        mainGeometry_ = mainWindow_->saveGeometry();
        mainWasVisible_ = mainWindow_->isVisible();
    }
    // The screen's whole working area first: without a window manager (a
    // kiosk, a bare X server) "maximised" is only a wish, and the preview
    // would open at its tool bar's size with no page to see.
    const QScreen* screen = mainWindow_ != nullptr && mainWindow_->screen() != nullptr
                                ? mainWindow_->screen()
                                : QGuiApplication::primaryScreen();
    if (screen != nullptr) {
        setGeometry(screen->availableGeometry());
    }
    showMaximized();
    // Renders the pages now so the label shows the real page count.
    preview_->updatePreview();
    updatePageLabel();
    if (mainWindow_ != nullptr) {
        mainWindow_->hide();
    }
}

int ReportPreview::pageCount() const {
    return preview_->pageCount();
}

int ReportPreview::currentPage() const {
    return preview_->currentPage();
}

QAction* ReportPreview::action(const QString& name) const {
    return findChild<QAction*>(name);
}

void ReportPreview::updatePageLabel() {
    // The text holds <r0> for the current page and <r1> for the page count, giving for example
    // page 2 of 5.
    QString text = uiText(text::kPageOf);
    text.replace(QStringLiteral("<r0>"), QString::number(currentPage()));
    text.replace(QStringLiteral("<r1>"), QString::number(pageCount()));
    pageLabel_->setText(text);
}

void ReportPreview::printPages() {
    // A fresh printer each time: the dialog sets it up for the chosen device.
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageSize(QPageSize(QPageSize::A4));
    // Limiting the range to the report's pages gives the dialog its upper bound.
    printer.setFromTo(1, report_.pageCount());
    // With no printer prompt, or with the dialog cancelled, nothing is printed and nothing is
    // reported.
    if (!prompts_.choosePrinter || !prompts_.choosePrinter(this, printer)) {
        return;
    }
    if (!printReport(report_, printer, currentPage())) {
        prompts_.tell(this, uiText(text::kPrintFailed));
    }
}

void ReportPreview::exportPdf() {
    // The offered name follows the test file; the home folder is used only for a page without a
    // file.
    const QString suggested = reportPdfName(testFilePath_, QDir::homePath());
    const QString path = prompts_.choosePdfPath ? prompts_.choosePdfPath(this, suggested) : QString();
    if (path.isEmpty()) {
        return;
    }
    QString reason;
    if (!writeReportPdf(report_, path, &reason)) {
        QString text = uiText(text::kPdfFailed);
        // The path, with native separators, goes into <%title%>, and the writer's reason follows
        // on a new line.
        text.replace(QStringLiteral("<%title%>"), QDir::toNativeSeparators(path));
        prompts_.tell(this, text + QStringLiteral("\n") + reason);
    }
}

void ReportPreview::restoreMainWindow() {
    // mainWindow_ is a QPointer, so a main window that has been deleted reads as null here.
    if (mainWindow_ == nullptr) {
        return;
    }
    mainWindow_->restoreGeometry(mainGeometry_);
    // It is shown again only if it was visible when open() ran.
    if (mainWasVisible_) {
        mainWindow_->show();
    }
}

void ReportPreview::closeEvent(QCloseEvent* event) {
    // The main window comes back before this one goes, so that the
    // application never sees its last window closed.
    restoreMainWindow();
    event->accept();
}

}  // namespace lumetra
