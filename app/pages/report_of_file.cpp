#include "app/pages/report_of_file.h"

#include <QListWidget>

#include "app/pages/report_from_page.h"
#include "measure/detail/detail_state.h"
#include "measure/ui/page_gloss.h"
#include "measure/ui/sel_dlg.h"
#include "print/report_output.h"
#include "print/report_painter.h"
#include "ui/prompts.h"

namespace lumetra {

namespace {

// Answers the page without a user: messages go to the caller, the choice of a
// standard takes the requested one, every other question is declined.
class UnattendedPrompts : public Prompts {
public:
    UnattendedPrompts(int standardNumber, std::function<void(const QString&)> tell)
        : standardNumber_(standardNumber), tell_(std::move(tell)) {}

    QMessageBox::StandardButton ask(QWidget*, const QString&, const QString& text,
                                    QMessageBox::StandardButtons) override {
        tell_(text);
        return QMessageBox::Cancel;
    }
    void tell(QWidget*, const QString&, const QString& text) override { tell_(text); }
    QString saveFileName(QWidget*, const QString&, const QString&, QString*) override { return {}; }
    QString openFileName(QWidget*, const QString&, const QString&) override { return {}; }
    bool run(QDialog& dialog) override {
        auto* choice = qobject_cast<CSelDlg*>(&dialog);
        auto* box = choice != nullptr ? choice->findChild<QListWidget*>() : nullptr;
        if (box == nullptr)
            return false;
        chose_ = true;
        dialog.show();  // the choice fills its list when shown (offscreen: nothing appears)
        if (standardNumber_ > box->count()) {
            tell_(QStringLiteral("the file holds %1 standards; there is no standard %2.")
                      .arg(box->count())
                      .arg(standardNumber_));
            return false;
        }
        box->setCurrentRow(standardNumber_ - 1, QItemSelectionModel::ClearAndSelect);
        dialog.accept();
        return true;
    }
    bool chose() const { return chose_; }

private:
    int standardNumber_;
    std::function<void(const QString&)> tell_;
    bool chose_ = false;
};

}  // namespace

bool writeFileReportPdf(const FileReportRequest& request, const std::function<void(const QString&)>& tell) {
    UnattendedPrompts prompts(request.standardNumber, tell);
    DetailState detail;
    CPageGloss page(request.page, &prompts, detail);
    page.setResourceDir(request.resourceDir);
    page.resize(900, 640);  // the graph lays out as on screen; the page is never shown
    if (!page.openPath(request.in))
        return false;
    if (request.standardNumber > 1 && !prompts.chose()) {
        tell(QStringLiteral("the file holds 1 standard; there is no standard %1.")
                 .arg(request.standardNumber));
        return false;
    }
    // No meter is linked: every angle is printed, as the unlinked page shows them.
    const ReportPainter report(reportSnapshotOf(page, QString(), request.entries, request.capabilityPage));
    QString reason;
    if (!writeReportPdf(report, request.out, &reason)) {
        tell(reason);
        return false;
    }
    return true;
}

}  // namespace lumetra
