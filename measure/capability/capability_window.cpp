/*
 * Builds the capability dialog from a selection it owns: a standard line, an advice line shown
 * only when it has text, a tab per measured angle with histogram and individuals chart, and a
 * figures table with a row per angle. Print and PDF both render the report snapshot made from the
 * same selection, and they ask their questions through prompts_.
 */
#include "measure/capability/capability_window.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include "measure/capability/capability_charts_widget.h"
#include "measure/chart/capability_figures.h"
#include "measure/control_chart.h"
#include "print/report_output.h"
#include "ui/text_ids.h"
#include "ui/ui_text.h"

namespace lumetra {

namespace {

// Any value other than 20 or 60 gives index 2, the 85° one.
int angleIndexOf(int degrees) {
    return degrees == 20 ? 0 : degrees == 60 ? 1 : 2;
}

}  // namespace

CapabilityWindow::CapabilityWindow(gloss::CapabilitySelection selection, QWidget* parent)
    : QDialog(parent), selection_(std::move(selection)) {
    setObjectName(QStringLiteral("capabilityWindow"));
    // Closing only hides the window; whoever holds it deletes it.
    setAttribute(Qt::WA_DeleteOnClose, false);
    QString title = uiText(text::kCapabilityTitle);
    title.replace(QStringLiteral("<r>"), QString::fromStdString(selection_.standardName));
    setWindowTitle(title);

    auto* standard = new QLabel(capabilityStandardLine(selection_), this);
    standard->setObjectName(QStringLiteral("standardLine"));
    guidance_ = new QLabel(angleGuidanceText(angleAdviceOf(selection_)), this);
    guidance_->setObjectName(QStringLiteral("guidance"));
    guidance_->setWordWrap(true);
    guidance_->setStyleSheet(QStringLiteral("color: #a05000;"));
    // Hidden when no advice applies, so the layout gives the line no room.
    guidance_->setVisible(!guidance_->text().isEmpty());

    const auto figures = gloss::capabilityOf(selection_.readings, selection_.target, selection_.singleAngle);
    tabs_ = new QTabWidget(this);
    for (const gloss::AngleCapability& f : figures) {
        // The figure's degrees are mapped back to a reading index, so a single-angle list still
        // charts the 60° values.
        const int index = angleIndexOf(f.angleDegrees);
        auto* charts = new CapabilityChartsWidget(gloss::histogramOf(selection_.readings, index, f),
                                                  gloss::individualsChart(selection_.readings, index),
                                                  f.angleDegrees, tabs_);
        charts->setObjectName(QStringLiteral("charts%1").arg(f.angleDegrees));
        tabs_->addTab(charts, QStringLiteral("%1°").arg(f.angleDegrees));
    }
    // The reference angle first.
    tabs_->setCurrentIndex(selection_.singleAngle ? 0 : 1);
    auto* marks = new QLabel(uiText(text::kCapabilityMarks), this);
    marks->setWordWrap(true);

    const QStringList headings = capabilityHeadings();
    // One row per figure: three, or one for a single-angle meter.
    table_ = new QTableWidget(int(figures.size()), kCapabilityColumns, this);
    table_->setObjectName(QStringLiteral("figures"));
    table_->setHorizontalHeaderLabels(headings);
    table_->verticalHeader()->hide();
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    for (std::size_t r = 0; r < figures.size(); ++r) {
        const auto texts = capabilityFigureTexts(figures[r]);
        for (int c = 0; c < kCapabilityColumns; ++c) {
            auto* item = new QTableWidgetItem(texts[std::size_t(c)]);
            item->setTextAlignment(Qt::AlignCenter);
            table_->setItem(int(r), c, item);
        }
    }
    // Fixed to fit header, rows and frame exactly, so the tabs take the spare height. rowHeight(0)
    // needs a row, and capabilityOf always returns at least one.
    table_->setFixedHeight(table_->horizontalHeader()->sizeHint().height() +
                           table_->rowHeight(0) * int(figures.size()) + 2 * table_->frameWidth());

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* print = buttons->addButton(uiText(text::kCapabilityPrint), QDialogButtonBox::ActionRole);
    print->setObjectName(QStringLiteral("print"));
    QPushButton* pdf = buttons->addButton(uiText(text::kCapabilityPdf), QDialogButtonBox::ActionRole);
    pdf->setObjectName(QStringLiteral("pdf"));
    QPushButton* close = buttons->addButton(uiText(text::kCapabilityClose), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("close"));
    connect(print, &QPushButton::clicked, this, &CapabilityWindow::printPage);
    connect(pdf, &QPushButton::clicked, this, &CapabilityWindow::exportPdf);
    // Close has RejectRole, so it ends the dialog through reject().
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(standard);
    layout->addWidget(guidance_);
    layout->addWidget(tabs_, 1);
    layout->addWidget(marks);
    layout->addWidget(table_);
    layout->addWidget(buttons);
    resize(900, 600);
}

QString CapabilityWindow::guidanceText() const {
    // Empty while the line is hidden, matching what the user sees.
    return guidance_->isHidden() ? QString() : guidance_->text();
}

std::shared_ptr<const ReportSnapshot> CapabilityWindow::report() const {
    auto snapshot = std::make_shared<ReportSnapshot>();
    // The capability page alone, with list pages off and the selection assigned in.
    snapshot->listPages = false;
    snapshot->singleAngle = selection_.singleAngle;
    snapshot->capability = selection_;
    return snapshot;
}

// The report's preview prints on the printer the print dialog chooses, as the test page's report does.
void CapabilityWindow::printPage() {
    // Parentless and deleted when closed, so this window does not own it.
    auto* preview = new ReportPreview(report(), nullptr, QString(), prompts_);
    preview->setAttribute(Qt::WA_DeleteOnClose);
    preview->open();
}

bool CapabilityWindow::exportPdf() {
    // The suggested file goes in the home folder and carries the standard's name.
    const QString suggested = QDir::home().filePath(
        QStringLiteral("capability-%1.pdf").arg(QString::fromStdString(selection_.standardName)));
    // With no chooser set, or when the user cancels, nothing is written and the result is false.
    const QString path = prompts_.choosePdfPath ? prompts_.choosePdfPath(this, suggested) : QString();
    if (path.isEmpty())
        return false;
    QString reason;
    const ReportPainter painter(report());
    if (writeReportPdf(painter, path, &reason))
        return true;
    QString message = uiText(text::kPdfFailed);
    // The failure text names the path with the platform's separators, with the writer's reason on
    // the next line.
    message.replace(QStringLiteral("<%title%>"), QDir::toNativeSeparators(path));
    if (prompts_.tell)
        prompts_.tell(this, message + QStringLiteral("\n") + reason);
    return false;
}

}  // namespace lumetra
