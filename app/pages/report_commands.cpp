/*
 * Implements the test page's preview and PDF commands. Both start from a report snapshot of the
 * page, taken when the command runs, with the given model, header entries and capability choice.
 */
#include "app/pages/report_commands.h"

#include <QDir>
#include <QWidget>

#include "app/pages/report_from_page.h"
#include "measure/ui/page_gloss.h"
#include "print/report_output.h"
#include "print/report_preview.h"
#include "ui/text_ids.h"
#include "ui/ui_text.h"

namespace lumetra {

void openReportPreview(CPageGloss& page, const QString& model, const PrintEntries& entries,
                       bool withCapability) {
    auto snapshot = reportSnapshotOf(page, model, entries, withCapability);
    auto* preview = new ReportPreview(std::move(snapshot), page.window(), page.filePath());
    preview->open();
}

void exportReportPdf(CPageGloss& page, const QString& model, const PrintEntries& entries,
                     bool withCapability) {
    // The report is built before the file dialog opens, so it shows the page as it was when the
    // command was chosen.
    const ReportPainter report(reportSnapshotOf(page, model, entries, withCapability));
    const auto prompts = ReportPreviewPrompts::interactive();
    const QString path =
        prompts.choosePdfPath(page.window(), reportPdfName(page.filePath(), QDir::homePath()));
    // An empty path means the user cancelled, and nothing is written.
    if (path.isEmpty()) {
        return;
    }
    QString reason;
    // On failure, the message's <%title%> placeholder gets the path in native separators, and the
    // writer's reason follows on a new line.
    if (!writeReportPdf(report, path, &reason)) {
        QString text = uiText(text::kPdfFailed);
        text.replace(QStringLiteral("<%title%>"), QDir::toNativeSeparators(path));
        prompts.tell(page.window(), text + QStringLiteral("\n") + reason);
    }
}

}  // namespace lumetra
