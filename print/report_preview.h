#pragma once
// The print preview: a window filling the screen with the report's pages
// (Qt's preview widget, with page navigation and zoom), and buttons to print
// on a printer chosen in the print dialog, to save the pages as a PDF file,
// and to close. While it is open the main window is hidden; closing the
// preview shows the main window again where and as large as it was.
#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

#include "print/report_painter.h"

class QAction;
class QLabel;
class QPrinter;
class QPrintPreviewWidget;

namespace lumetra {

// The questions the preview asks; tests answer them without dialogs.
struct ReportPreviewPrompts {
    // The print dialog: true to print on the printer as set up.
    std::function<bool(QWidget* parent, QPrinter& printer)> choosePrinter;
    // The file dialog for the PDF: the chosen path, or empty to cancel.
    std::function<QString(QWidget* parent, const QString& suggested)> choosePdfPath;
    // A message box with a text.
    std::function<void(QWidget* parent, const QString& text)> tell;
    static ReportPreviewPrompts interactive();
};

class ReportPreview : public QWidget {
    Q_OBJECT
public:
    // mainWindow is hidden while the preview is shown; testFilePath gives the
    // PDF name offered.
    ReportPreview(std::shared_ptr<const ReportSnapshot> snapshot, QWidget* mainWindow,
                  const QString& testFilePath,
                  ReportPreviewPrompts prompts = ReportPreviewPrompts::interactive());
    ~ReportPreview() override;

    // Shows the preview maximised and hides the main window.
    void open();

    int pageCount() const;
    int currentPage() const;
    QPrintPreviewWidget& previewWidget() { return *preview_; }
    QAction* action(const QString& name) const;  // "print", "pdf", "previous", "next", "zoomIn", …

    void printPages();
    void exportPdf();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void updatePageLabel();
    void restoreMainWindow();

    ReportPainter report_;
    QPointer<QWidget> mainWindow_;
    QByteArray mainGeometry_;
    bool mainWasVisible_ = false;
    QString testFilePath_;
    ReportPreviewPrompts prompts_;
    std::unique_ptr<QPrinter> printer_;
    QPrintPreviewWidget* preview_ = nullptr;
    QLabel* pageLabel_ = nullptr;
};

}  // namespace lumetra
