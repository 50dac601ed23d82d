/*
 * Implements the windowless meter read. MeterReader opens one port and runs a local event loop
 * until the link reports the end of the memory read or a lost link. It then writes what was read,
 * choosing a standard file or per-standard workbook/CSV files from the output path's ending.
 * Control runs capacityAnswered → startRead → readDone → finish → save, and done_ and result_ keep
 * the first outcome. Every message goes to the given stream with a "lumetra: " prefix, and each
 * failure returns 1.
 */
#include "app/shell/read_meter.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>
#include <cerrno>
#include <numeric>
#include <vector>

#include "export/instrument_export.h"
#include "export/wizard/export_saving.h"
#include "link/instrument_link.h"
#include "protocol/memory_read_plan.h"
#include "ui/app_paths.h"
#include "ui/language.h"
#include "ui/text_ids.h"
#include "ui/ui_text.h"

namespace lumetra {

namespace {

enum class OutputKind { None, StandardFile, Workbooks, XlsxWorkbooks, Csv };

// The .xlsx ending is tested first because its file name needs more than 5 characters, while the
// others need more than 4. Example: night/meter1.xls has the file name meter1.xls (10 characters),
// so it gives Workbooks; a bare .csv has 4 characters and gives None.
OutputKind outputKindOf(const QString& out) {
    const QString end = out.right(4).toLower();
    if (out.right(5).toLower() == QLatin1String(".xlsx"))
        return QFileInfo(out).fileName().size() > 5 ? OutputKind::XlsxWorkbooks : OutputKind::None;
    if (QFileInfo(out).fileName().size() <= 4)
        return OutputKind::None;  // ".vkg" alone names no file
    if (end == QLatin1String(".vkg"))
        return OutputKind::StandardFile;
    if (end == QLatin1String(".xls"))
        return OutputKind::Workbooks;
    if (end == QLatin1String(".csv"))
        return OutputKind::Csv;
    return OutputKind::None;
}

std::string utf8(int id) {
    return uiText(id).toStdString();
}

QString withR(int id, const QString& value) {
    return uiText(id).replace(QStringLiteral("<r>"), value);
}

// A line per tenth of each phase: a script's log stays short.
class ProgressLines {
public:
    explicit ProgressLines(QTextStream& err) : err_(err) {}
    void show(int received, int total, int phase) {
        // Example: 37 of 120 received gives tenth 3, so a line appears only when the tenth or the
        // phase changes. A zero total counts as complete (10) rather than dividing by zero.
        const int tenth = total > 0 ? received * 10 / total : 10;
        if (phase == phase_ && tenth == tenth_)
            return;
        phase_ = phase;
        tenth_ = tenth;
        const int id = phase == int(gloss::ReadPhase::Records) ? text::kReadingRecords : text::kReadingSlots;
        err_ << "lumetra: "
             << uiText(id)
                    .replace(QStringLiteral("<r0>"), QString::number(received))
                    .replace(QStringLiteral("<r1>"), QString::number(total))
             << Qt::endl;
    }

private:
    QTextStream& err_;
    int phase_ = -1;
    int tenth_ = -1;
};

class MeterReader {
public:
    MeterReader(const ReadMeterRequest& request, QTextStream& err)
        : request_(request), err_(err), progress_(err) {}

    int run() {
        link_.setDeviceFinder([] { return QString(); });  // only the port asked for
        link_.setAnswerTimeoutMs(request_.answerTimeoutMs);
        // Every connection uses loop_ as its context, so all of them can be cut together once the
        // loop ends.
        QObject::connect(&link_, &InstrumentLink::capacityAnswered, &loop_, [this] { startRead(); });
        QObject::connect(&link_, &InstrumentLink::readProgress, &loop_,
                         [this](int r, int t, int phase) { progress_.show(r, t, phase); });
        QObject::connect(&link_, &InstrumentLink::readDone, &loop_, [this] { finish(0); });
        QObject::connect(&link_, &InstrumentLink::linkClosed, &loop_, [this] {
            // read_ picks the message: a close before the memory read started means the meter
            // never answered.
            finish(fail(read_ ? QStringLiteral("the link to the meter on %1 was lost during the read.")
                              : QStringLiteral("no answer from a meter on %1."),
                        request_.port));
        });
        // Only a return of exactly 1 counts as opened; anything else fails before the loop runs.
        if (link_.connectPort(request_.port) != 1)
            return fail(QStringLiteral("cannot open the port %1."), request_.port);
        // A signal handled during connectPort may already have finished the run. quit() before
        // exec() would not stop the loop, hence this check.
        if (!done_)
            loop_.exec();
        // The handlers are cut before the link is closed, so a linkClosed from the closing reaches
        // no handler. fail() would print its line even though finish would ignore the result.
        link_.disconnect(&loop_);
        link_.disconnectLink();
        // A failure recorded during the read skips saving altogether.
        if (result_ != 0)
            return result_;
        return save();
    }

private:
    void startRead() {
        // Guarded so that a repeated capacity answer, or one arriving after the run ended, cannot
        // start a second read.
        if (read_ || done_)
            return;
        read_ = true;
        const int started = link_.startMemoryRead();
        if (started != LINK_OK)
            finish(fail(started == LINK_IMAGE_UNUSABLE
                            ? QStringLiteral("the meter on %1 names a memory layout that cannot be read.")
                            : QStringLiteral("the meter on %1 did not tell its version."),
                        request_.port));
    }
    void finish(int result) {
        // The first outcome wins, so a later readDone or linkClosed cannot overwrite result_.
        if (done_)
            return;
        done_ = true;
        result_ = result;
        loop_.quit();
    }
    int fail(const QString& text, const QString& arg = {}) {
        // A null arg means the text has no %1 to fill.
        err_ << "lumetra: " << (arg.isNull() ? text : text.arg(arg)) << Qt::endl;
        return 1;
    }

    int save() {
        const gloss::StandardList& list = link_.standards();
        // Indices run from 0 to count-1, so every standard on the meter is saved. Records are
        // summed only for the closing summary line.
        std::vector<int> all(std::size_t(list.count()));
        std::iota(all.begin(), all.end(), 0);
        int records = 0;
        for (int i = 0; i < list.count(); ++i) records += list.recordCount(i);
        const int result = outputKindOf(request_.out) == OutputKind::StandardFile
                               ? saveStandardFile(list, all)
                               : saveFolder(list, all);
        if (result == 0)
            err_ << "lumetra: " << list.count() << " standard(s) with " << records << " record(s) from "
                 << link_.model() << " (" << link_.version() << ") saved as " << request_.out << Qt::endl;
        return result;
    }

    int saveStandardFile(const gloss::StandardList& list, const std::vector<int>& all) {
        gloss::TestFileSource source;
        source.version = link_.version().toStdString();
        source.model = link_.model().toStdString();
        source.capacity = link_.capacity();
        // Checked before writing, so an over-full standard leaves no partial file. The message
        // numbers standards from 1.
        if (const auto excess = gloss::xls::recordCapExcess(list, all, source.version))
            return fail(
                QStringLiteral("standard %1 holds %2 records; a standard file of this meter keeps %3. "
                               "%4 was not written.")
                    .arg(excess->index + 1)
                    .arg(excess->records)
                    .arg(excess->cap)
                    .arg(request_.out));
        // errno is cleared just before the write and read right after it, so the failure reason
        // reflects this write alone.
        errno = 0;
        const auto written =
            gloss::xls::writeStandardFile(list, all, QDir::cleanPath(request_.out).toStdString(), source);
        const int error = errno;
        if (written.ok())
            return 0;
        return fail(uiText(text::kStandardFileFailed)
                        .replace(QStringLiteral("<r>"), standardFileFailureReason(written, error))
                        .replace(QStringLiteral("<%title%>"), request_.out));
    }

    int saveFolder(const gloss::StandardList& list, const std::vector<int>& all) {
        gloss::xls::FolderExportSettings settings;
        const OutputKind kind = outputKindOf(request_.out);
        settings.format = kind == OutputKind::Csv             ? gloss::xls::ExportFormat::Csv
                          : kind == OutputKind::XlsxWorkbooks ? gloss::xls::ExportFormat::XlsxWorkbook
                                                              : gloss::xls::ExportFormat::Workbook;
        // The folder is the output path without its ending: night/meter1.xlsx chops 5 characters
        // to night/meter1, and night/meter1.csv chops 4.
        settings.folder =
            QDir::cleanPath(request_.out.chopped(kind == OutputKind::XlsxWorkbooks ? 5 : 4)).toStdString();
        settings.policy = gloss::xls::ExistingFilePolicy::Overwrite;  // a nightly archive run again
        settings.model = link_.model().toStdString();
        settings.templatePath =
            resolvePath(request_.programDir,
                        QStringLiteral("Template/") +
                            QString::fromStdString(gloss::xls::templateFileName(languageIndex())))
                .toStdString();
        settings.texts = {utf8(text::kWorkbookSummaryStandards), utf8(text::kWorkbookSummarySamples),
                          utf8(text::kWorkbookModel), utf8(text::kWorkbookRecordCount)};
        // The headings come from one newline-separated text. Extra lines are ignored, and with
        // fewer lines the later columns are left unassigned.
        const QStringList titles = uiText(text::kCsvHeadings).split(u'\n');
        for (int c = 0; c < gloss::xls::kDataColumns && c < titles.size(); ++c)
            settings.csvHeadings[c] = titles[c].toStdString();
        // With no standards, the folder is made here so the run still leaves it in place.
        if (list.count() == 0 && !QDir().mkpath(QString::fromStdString(settings.folder)))
            return fail(withR(text::kFolderNotMade, QString::fromStdString(settings.folder)));

        gloss::xls::FolderExport job(list, all, settings, [](const std::string&) { return true; });
        int failed = 0;
        // Each saveNext handles one file. Failures are printed one per line and counted, and the
        // job goes on with the remaining files.
        while (!job.finished()) {
            const gloss::xls::FileReport& report = job.saveNext();
            if (report.outcome != gloss::xls::FileOutcome::Failed)
                continue;
            ++failed;
            fail(QString::fromStdString(report.path) + QStringLiteral(": ") + failureText(report));
        }
        if (failed)
            return fail(withR(text::kFilesNotSaved, QString::number(failed)));
        return 0;
    }

    static QString failureText(const gloss::xls::FileReport& report) {
        const QString detail = QString::fromStdString(report.detail);
        switch (report.failure) {
            case gloss::xls::FileFailure::FolderNotMade:
                return withR(text::kFolderNotMade, detail);
            case gloss::xls::FileFailure::NotAFile:
                return uiText(text::kFolderInTheWay);
            case gloss::xls::FileFailure::TemplateMissing:
                return uiText(text::kTemplateMissing);
            case gloss::xls::FileFailure::CannotWrite:
                return withR(text::kCannotWriteFile, detail);
            case gloss::xls::FileFailure::WorkbookError:
            case gloss::xls::FileFailure::None:
                break;
        }
        // Workbook errors and unclassified failures show the detail when there is one, and
        // otherwise the generic workbook error text.
        return detail.isEmpty() ? uiText(text::kWorkbookError) : detail;
    }

    // This is a reference, so the request must outlive the reader, as it does within readMeter.
    const ReadMeterRequest& request_;
    QTextStream& err_;
    ProgressLines progress_;
    InstrumentLink link_;
    QEventLoop loop_;
    bool read_ = false;
    bool done_ = false;
    int result_ = 0;
};

}  // namespace

bool isReadMeterOutput(const QString& out) {
    return outputKindOf(out) != OutputKind::None;
}

int readMeter(const ReadMeterRequest& request, QTextStream& err) {
    MeterReader reader(request, err);
    const int result = reader.run();
    // The stream is flushed here so every line reaches it before the result goes back to the
    // caller.
    err.flush();
    return result;
}

}  // namespace lumetra
