#include "report_commands.h"

#include <QDir>
#include <QWidget>

#include "page_gloss.h"
#include "print_settings_dialog.h"
#include "report_from_page.h"
#include "report_output.h"
#include "report_preview.h"
#include "ui_text.h"

namespace lumetra {

PrintEntries printEntriesOf(const PrintSettings& s) {
    PrintEntries e;
    e[EntrySender] = {s.fromOmit, s.fromText};
    e[EntryTester] = {s.testerOmit, s.testerText};
    e[EntryInstrument] = {s.glossOmit, s.glossText};
    e[EntryTestDate] = {s.dateOmit, s.dateText};
    return e;
}

void storePrintEntries(const PrintEntries& e, PrintSettings& s) {
    s.fromOmit = e[EntrySender].omit;
    s.fromText = e[EntrySender].text;
    s.testerOmit = e[EntryTester].omit;
    s.testerText = e[EntryTester].text;
    s.glossOmit = e[EntryInstrument].omit;
    s.glossText = e[EntryInstrument].text;
    s.dateOmit = e[EntryTestDate].omit;
    s.dateText = e[EntryTestDate].text;
}

bool editPrintSettings(QWidget* parent, PrintSettings& settings) {
    PrintEntries entries = printEntriesOf(settings);
    if (!editPrintEntries(parent, entries)) {
        return false;
    }
    storePrintEntries(entries, settings);
    return true;
}

void openReportPreview(CPageGloss& page, const QString& model, const PrintSettings& settings) {
    auto snapshot = reportSnapshotOf(page, model, printEntriesOf(settings));
    auto* preview = new ReportPreview(std::move(snapshot), page.window(), page.filePath());
    preview->open();
}

void exportReportPdf(CPageGloss& page, const QString& model, const PrintSettings& settings) {
    const ReportPainter report(reportSnapshotOf(page, model, printEntriesOf(settings)));
    const auto prompts = ReportPreviewPrompts::interactive();
    const QString path =
        prompts.choosePdfPath(page.window(), reportPdfName(page.filePath(), QDir::homePath()));
    if (path.isEmpty()) {
        return;
    }
    QString reason;
    if (!writeReportPdf(report, path, &reason)) {
        QString text = uiText(34613);
        text.replace(QStringLiteral("<%title%>"), QDir::toNativeSeparators(path));
        prompts.tell(page.window(), text + QStringLiteral("\n") + reason);
    }
}

}  // namespace lumetra
