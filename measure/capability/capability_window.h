#pragma once
// The capability window: for a selection of readings of one standard (the
// test page's rows, or a selection of archived sessions), per angle a
// histogram with the tolerance band and the fitted normal curve beside an
// individuals chart with its marked points, the figures table, the angle
// advice when there is one, and Print and PDF of the same pictures as a page
// of the report.
#include <QDialog>
#include <functional>

#include "measure/capability.h"
#include "print/report_preview.h"

class QLabel;
class QTableWidget;
class QTabWidget;

namespace lumetra {

class CapabilityWindow : public QDialog {
    Q_OBJECT
public:
    CapabilityWindow(gloss::CapabilitySelection selection, QWidget* parent);

    const gloss::CapabilitySelection& selection() const { return selection_; }
    // The figures table (a row per angle) and the advice line as shown.
    QTableWidget& figuresTable() { return *table_; }
    QString guidanceText() const;
    QTabWidget& angleTabs() { return *tabs_; }
    // The questions of Print and PDF; tests answer them without dialogs.
    void setPrompts(ReportPreviewPrompts prompts) { prompts_ = std::move(prompts); }
    // The window's report: the capability page alone.
    std::shared_ptr<const ReportSnapshot> report() const;

    void printPage();
    bool exportPdf();

private:
    gloss::CapabilitySelection selection_;
    ReportPreviewPrompts prompts_ = ReportPreviewPrompts::interactive();
    QTabWidget* tabs_ = nullptr;
    QTableWidget* table_ = nullptr;
    QLabel* guidance_ = nullptr;
};

}  // namespace lumetra
