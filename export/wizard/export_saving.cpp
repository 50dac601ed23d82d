/*
 * Turns a finished wizard state into files. saveExport sends format 1 to saveStandardFile, which
 * first checks the record caps and then writes every chosen standard into one file. Every other
 * format goes to saveIntoFolder, which drives a FolderExport job one file at a time. SaveProgress
 * stands between the job and the user, either calling the context's progress hook or showing a
 * delayed window-modal dialog whose Cancel stops the loop. Failures are gathered from the job's
 * reports and told in one message at the end, and defaultExportFolder picks the folder pages 3 and
 * 5 start with.
 */
#include "export/wizard/export_saving.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QProgressDialog>
#include <QStandardPaths>
#include <QUrl>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>
#include <span>

#include "export/instrument_export.h"
#include "export/wizard/export_pages.h"
#include "export/wizard/export_wizard.h"
#include "ui/app_paths.h"
#include "ui/name_text.h"
#include "ui/prompts.h"
#include "ui/text_ids.h"
#include "ui/ui_text.h"

namespace lumetra {

namespace {

using gloss::xls::FileFailure;
using gloss::xls::FileOutcome;
using gloss::xls::FileReport;

// QProgressDialog waits this long before it shows, so a save that ends sooner never flashes a
// dialog.
constexpr int kProgressDelayMs = 500;  // a moment: quicker saves show no dialog

std::string utf8(int id) {
    return uiText(id).toStdString();
}

// Fills every "<r>" in the text with value.
QString withR(int id, const QString& value) {
    return uiText(id).replace(QStringLiteral("<r>"), value);
}

// Turns one failed file's report into its line in the final message, usually the matching text
// with the detail put in.
QString failureText(const FileReport& report) {
    const QString detail = QString::fromStdString(report.detail);
    switch (report.failure) {
        case FileFailure::FolderNotMade:
            return withR(text::kFolderNotMade, detail);
        case FileFailure::NotAFile:
            return uiText(text::kFolderInTheWay);
        case FileFailure::TemplateMissing:
            return uiText(text::kTemplateMissing);
        case FileFailure::CannotWrite:
            return withR(text::kCannotWriteFile, detail);
        // A workbook error, or a report with no failure kind, shows the library's own detail, or
        // the generic workbook text when the detail is empty.
        case FileFailure::WorkbookError:
        case FileFailure::None:
            break;
    }
    return detail.isEmpty() ? uiText(text::kWorkbookError) : detail;
}

gloss::xls::DataRow csvHeadings() {
    gloss::xls::DataRow headings;
    // The headings come as one text, one title per line; extra titles are ignored and missing ones
    // leave the remaining columns at their defaults.
    const QStringList titles = uiText(text::kCsvHeadings).split(u'\n');
    for (int c = 0; c < gloss::xls::kDataColumns && c < titles.size(); ++c)
        headings[c] = titles[c].toStdString();
    return headings;
}

// Tells after each file; false stops. The dialog appears after a moment.
class SaveProgress {
public:
    // A progress hook from the context replaces the dialog entirely; a single file or none gets no
    // dialog either.
    SaveProgress(QWidget* parent, int total, const ExportWizardContext& context) : hook_(context.progress) {
        if (hook_ || total <= 1)
            return;
        dialog_.emplace(QString(), uiText(text::kButtonCancel), 0, total, parent);
        dialog_->setWindowTitle(uiText(text::kNotice));
        dialog_->setWindowModality(Qt::WindowModal);
        dialog_->setMinimumDuration(kProgressDelayMs);
        // With auto reset and auto close off, the dialog stays up at full value until the
        // destructor closes it, and wasCanceled keeps its answer.
        dialog_->setAutoReset(false);
        dialog_->setAutoClose(false);
        show(0, total);
    }
    ~SaveProgress() {
        if (dialog_)
            dialog_->close();
    }
    // Returns false only when the hook says so or Cancel was pressed; with neither hook nor dialog
    // the save always goes on.
    bool advance(int done, int total) {
        if (hook_)
            return hook_(done, total);
        if (!dialog_)
            return true;
        show(done, total);
        return !dialog_->wasCanceled();
    }

private:
    void show(int done, int total) {
        QString label = uiText(text::kSavingProgress);
        label.replace(QStringLiteral("<r0>"),
                      QString::number(std::min(done + 1, total)));  // the file in hand
        label.replace(QStringLiteral("<r1>"), QString::number(total));
        dialog_->setLabelText(label);
        dialog_->setValue(done);  // a window-modal dialog handles its events here (Cancel)
    }

    std::function<bool(int, int)> hook_;
    std::optional<QProgressDialog> dialog_;
};

// Nothing opens when the folder does not exist, for example when it could not be made.
void openFolder(const ExportWizardContext& context, const QString& folder) {
    if (!QFileInfo(folder).isDir())
        return;
    if (context.openFolder)
        context.openFolder(folder);
    else
        QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

bool saveIntoFolder(QWidget* parent, const gloss::StandardList& standards, const ExportWizardState& state,
                    const ExportWizardContext& context, Prompts& prompts) {
    gloss::xls::FolderExportSettings settings;
    // Any format but 2 (CSV) or 3 (".xlsx") saves ".xls" workbooks; format 1 never reaches here.
    settings.format = state.format == 2   ? gloss::xls::ExportFormat::Csv
                      : state.format == 3 ? gloss::xls::ExportFormat::XlsxWorkbook
                                          : gloss::xls::ExportFormat::Workbook;
    settings.folder = QDir::cleanPath(state.folder).toStdString();
    // The page-3 button id is passed through unchanged as the policy.
    settings.policy = gloss::xls::ExistingFilePolicy(state.policy);
    settings.model = context.model.toStdString();
    // The template file is picked by the language index and looked up under Template in the
    // program directory.
    settings.templatePath =
        resolvePath(context.programDir,
                    QStringLiteral("Template/") +
                        QString::fromStdString(gloss::xls::templateFileName(context.languageIndex)))
            .toStdString();
    settings.texts = {utf8(text::kWorkbookSummaryStandards), utf8(text::kWorkbookSummarySamples),
                      utf8(text::kWorkbookModel), utf8(text::kWorkbookRecordCount)};
    settings.csvHeadings = csvHeadings();

    QWidget* questionParent = parent;
    // The job calls back for the "ask" policy, one Yes or No question per existing file; only Yes
    // overwrites.
    gloss::xls::FolderExport job(standards, state.selectedIndexes, settings, [&](const std::string& path) {
        const QString question =
            withR(text::kAskOverwriteFile, QDir::toNativeSeparators(QString::fromStdString(path)));
        return prompts.ask(questionParent, uiText(text::kNotice), question,
                           QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    });
    bool cancelled = false;
    {
        // The progress object lives only through the loop, so its dialog is closed before any
        // message below appears.
        SaveProgress progress(parent, job.total(), context);
        while (!job.finished()) {
            job.saveNext();
            // Cancel counts only while files remain: with 3 files, pressing Cancel as the third is
            // saved still ends as a complete save.
            if (!progress.advance(job.done(), job.total()) && !job.finished()) {
                cancelled = true;
                break;
            }
        }
    }

    QStringList lines;
    QStringList written;
    bool templateMissing = false;
    for (const FileReport& report : job.reports()) {
        const QString path = QDir::toNativeSeparators(QString::fromStdString(report.path));
        if (report.outcome == FileOutcome::Written)
            written << path;
        // Written and skipped files make no failure line; only Failed reports do.
        if (report.outcome != FileOutcome::Failed)
            continue;
        lines << path + QStringLiteral(": ") + failureText(report);
        templateMissing = templateMissing || report.failure == FileFailure::TemplateMissing;
    }
    // One report at the end, whatever went wrong; a missing template, which
    // only reinstalling mends, gives it the caption of an error.
    QStringList message;
    if (!lines.isEmpty())
        message << withR(text::kFilesNotSaved, QString::number(lines.size())) << lines;
    if (cancelled) {
        // The cancel text gives the number of files left unsaved, total minus done, followed by
        // the files written before it.
        message << withR(text::kSavingCancelled, QString::number(job.total() - job.done()));
        message << withR(text::kFilesSavedBeforeCancel, QString::number(written.size())) << written;
    }
    if (!message.isEmpty())
        prompts.tell(parent, uiText(templateMissing ? text::kErrorCaption : text::kNotice),
                     message.join(u'\n'));
    // The folder opens after the message is dismissed, also when nothing was written, as long as
    // it exists.
    openFolder(context, QString::fromStdString(settings.folder));
    return lines.isEmpty() && !cancelled;
}

bool saveStandardFile(QWidget* parent, const gloss::StandardList& standards, const ExportWizardState& state,
                      const ExportWizardContext& context, Prompts& prompts) {
    gloss::TestFileSource source;
    source.version = context.version.toStdString();
    source.model = context.model.toStdString();
    source.capacity = context.capacity;
    const std::string path = QDir::cleanPath(state.standardFilePath).toStdString();
    // A standard the layout cannot hold whole is not saved cut short.
    if (const auto excess = gloss::xls::recordCapExcess(standards, state.selectedIndexes, source.version)) {
        const gloss::StandardItem* item = standards.item(excess->index);
        QString reason = uiText(text::kTooManyRecords);
        reason.replace(QStringLiteral("<r0>"),
                       nameText(gloss::StandardEntry::decode(std::span(item->entry, 28)).name));
        reason.replace(QStringLiteral("<r1>"), QString::number(excess->records));
        reason.replace(QStringLiteral("<r2>"), QString::number(excess->cap));
        QString message = withR(text::kStandardFileFailed, reason);
        message.replace(QStringLiteral("<%title%>"), QDir::toNativeSeparators(state.standardFilePath));
        prompts.tell(parent, uiText(text::kNotice), message);
        return false;
    }
    // errno is cleared first so that a value left by an earlier call is not reported as the reason
    // for this write.
    errno = 0;
    const gloss::TestFileResult result =
        gloss::xls::writeStandardFile(standards, state.selectedIndexes, path, source);
    if (result.ok())
        return true;
    QString message = withR(text::kStandardFileFailed, standardFileFailureReason(result, errno));
    message.replace(QStringLiteral("<%title%>"), QDir::toNativeSeparators(state.standardFilePath));
    prompts.tell(parent, uiText(text::kNotice), message);
    return false;
}

}  // namespace

// The program's GlossData folder is used when it is an existing writable folder, or when nothing
// of that name exists yet and the program folder itself is writable; a file of that name rules it
// out.
QString defaultExportFolder(const QString& programDir, const QString& documentsDir) {
    const QString program = QDir::cleanPath(programDir);
    const QString inProgram = program + QStringLiteral("/GlossData");
    const bool usable = QFileInfo(inProgram).isDir()
                            ? folderWritable(inProgram)
                            : !QFileInfo::exists(inProgram) && folderWritable(program);
    if (usable)
        return inProgram;
    // An empty documentsDir falls back to the user's documents folder from QStandardPaths.
    const QString documents = documentsDir.isEmpty()
                                  ? QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)
                                  : documentsDir;
    return QDir::cleanPath(documents) + QStringLiteral("/GlossData");
}

bool saveExport(QWidget* parent, const gloss::StandardList& standards, const ExportWizardState& state,
                const ExportWizardContext& context, Prompts& prompts) {
    if (state.format == 1)
        return saveStandardFile(parent, standards, state, context, prompts);
    return saveIntoFolder(parent, standards, state, context, prompts);
}

// Two statuses have their own texts; every other status reports the system message for error, or
// an empty reason when error is 0.
QString standardFileFailureReason(const gloss::TestFileResult& result, int error) {
    switch (result.status) {
        case gloss::TestFileStatus::TooManyStandards:
            return uiText(text::kTooManyStandards);
        case gloss::TestFileStatus::NoLayout:
            return uiText(text::kUnknownVersion);
        default:
            return withR(text::kCannotWriteFile,
                         error != 0 ? QString::fromLocal8Bit(std::strerror(error)) : QString());
    }
}

}  // namespace lumetra
