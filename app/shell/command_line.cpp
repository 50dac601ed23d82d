/*
 * Runs the program without a window. wantsCommandLine decides from the arguments whether the
 * command line takes over. runCommandLine hands --archive-import and --capability to their own
 * runners, then parses the options of --convert and --read-meter. A conversion is chosen by the
 * input and output endings: test data file to workbook, workbook to test data file, either to a
 * PDF report, or either to CSV. Converter does the first three and a separate module does CSV.
 * Every message goes to err with the program's prefix. Status 0 means done, 1 a failed read or
 * write, 2 wrong arguments.
 */
#include "app/shell/command_line.h"

#include <QCoreApplication>
#include <QFileInfo>

#include "app/pages/report_of_file.h"
#include "app/shell/archive_command.h"
#include "app/shell/capability_command.h"
#include "app/shell/configuration.h"
#include "app/shell/csv_conversion.h"
#include "app/shell/file_endings.h"
#include "app/shell/file_instrument.h"
#include "app/shell/print_settings_editor.h"
#include "app/shell/read_meter.h"
#include "export/cexcel.h"
#include "export/workbook_layouts.h"
#include "measure/atomic_file.h"
#include "measure/test_data_file.h"
#include "ui/app_paths.h"
#include "ui/language.h"
#include "ui/language_module.h"
#include "ui/text_ids.h"
#include "ui/ui_text.h"

namespace lumetra {

namespace {

const char* const kUsage =
    "Usage: lumetra [FILE]               open the window, and FILE (.vkg, .xls) on the test page; with\n"
    "                                    Lumetra running, FILE goes to its window\n"
    "       lumetra --convert IN OUT [--language 0|1|2] [--standard N]\n"
    "                                    convert a test data file (.vkg) to a workbook (.xls, .xlsx) or "
    "back,\n"
    "                                    by the endings, without a window; messages go to standard error\n"
    "       lumetra --convert IN OUT.csv [--language 0|1|2] [--standard N]\n"
    "                                    write a standard of a test data file or workbook as the export\n"
    "                                    wizard's CSV file\n"
    "       lumetra --convert IN OUT.pdf [--language 0|1|2] [--standard N]\n"
    "                                    write the report of a test data file or workbook as a PDF file,\n"
    "                                    as the test page prints it, with the configuration's print "
    "settings\n"
    "       lumetra --read-meter PORT OUT [--language 0|1|2] [--answer-timeout MS]\n"
    "                                    read the memory of the meter on PORT (e.g. /dev/ttyACM0) and save\n"
    "                                    it by OUT's ending: .vkg one standard file; .xls, .xlsx or .csv "
    "one\n"
    "                                    file per standard in the folder OUT without its ending; progress\n"
    "                                    goes to standard error\n"
    "       lumetra --archive-import FILE...\n"
    "                                    add the sessions of test data files and workbooks to the archive;\n"
    "                                    prints how many were added and skipped (already archived)\n"
    "       lumetra --capability SOURCE [--standard N] [--format csv|json]\n"
    "                                    the capability of a test data file or workbook (--capability\n"
    "                                    --help says more)\n"
    "       lumetra --help\n"
    "  --language   0 English, 1 Simplified Chinese, 2 Traditional Chinese (default: Language.ini)\n"
    "  --standard   which standard of a test data file with several to convert (default 1)\n"
    "  --answer-timeout  how long the meter may take to answer, in ms (default 10000)\n"
    "Exit status: 0 converted or saved; 1 conversion failed, or the meter did not answer, the link was\n"
    "lost or the files could not be written; 2 wrong arguments.\n";

// Without --language, the choice in Language.ini holds. With it, any loaded module is dropped
// first. The Simplified Chinese index loads no module, English loads ResEN.dll, and any other
// index loads ResTW.dll from the Language folder; then the index is stored.
void selectLanguageIndex(const QString& programDir, std::optional<int> index) {
    if (!index) {
        selectLanguage(programDir);
        return;
    }
    unloadLanguageModule();
    if (*index != LANG_SIMPLIFIED) {
        const QString module =
            *index == LANG_ENGLISH ? QStringLiteral("ResEN.dll") : QStringLiteral("ResTW.dll");
        loadLanguageModule(resolvePath(programDir, QStringLiteral("Language/") + module));
    }
    setLanguageIndex(*index);
}

// Does the conversions whose code is here. Each returns the exit status, and every failure prints
// one prefixed line through fail.
class Converter {
public:
    Converter(QString programDir, QTextStream& err) : programDir_(std::move(programDir)), err_(err) {}

    int toWorkbook(const QString& in, const QString& out, int standardNumber) {
        gloss::StandardList list;
        // An instrument mismatch gets its own message; every other read failure gets the general
        // open-failure text.
        const auto result = gloss::readTestFile(in.toStdString(), nullptr, list, nullptr);
        if (!result.ok())
            return fail(uiText(result.isInstrumentMismatch() ? text::kModelMismatch : text::kOpenFailed) +
                        QStringLiteral(" (%1)").arg(in));
        if (list.count() == 0)
            return fail(uiText(text::kOpenFailed) + QStringLiteral(" (%1: no standard)").arg(in));
        // For example, a file with 3 standards and --standard 4 gives status 1, and nothing is
        // written.
        if (standardNumber < 1 || standardNumber > list.count())
            return fail(QStringLiteral("%1 holds %2 standard(s); there is no standard %3.")
                            .arg(in)
                            .arg(list.count())
                            .arg(standardNumber));
        const int chosen = standardNumber - 1;
        // Reading stops inside the last standard it took when the file ends there.
        if (result.note == gloss::TestFileNote::Incomplete && chosen == list.count() - 1)
            return fail(QStringLiteral("%1 ends inside the records of standard %2; %3 was not written.")
                            .arg(in)
                            .arg(standardNumber)
                            .arg(out));
        const gloss::StandardRecord standard = gloss::StandardRecord::fromEntry(list.item(chosen)->entry);
        std::vector<gloss::TestRecord> samples;
        for (int j = 0; j < list.recordCount(chosen); ++j)
            samples.push_back(
                gloss::TestRecord::fromEntry(std::span(list.record(chosen, j), gloss::kTestRecordSize)));

        gloss::xls::WorkbookWriteContext context;
        // The template is picked by the current language index, so selectLanguageIndex must run
        // before the conversion.
        context.templatePath =
            resolvePath(programDir_,
                        QStringLiteral("Template/") +
                            QString::fromStdString(gloss::xls::templateFileName(languageIndex())))
                .toStdString();
        // No meter is linked: the file's own instrument counts as the linked one.
        context.model = instrumentOfFile(in).model;
        context.texts = {uiText(text::kWorkbookSummaryStandards).toStdString(),
                         uiText(text::kWorkbookSummarySamples).toStdString(),
                         uiText(text::kWorkbookModel).toStdString(),
                         uiText(text::kWorkbookRecordCount).toStdString()};
        // Writer messages become lines on err; only the writer's result decides whether the
        // conversion failed.
        context.messages.engineError = [this](const std::string& t) { tell(QString::fromStdString(t)); };
        context.messages.templateMissing = [this] {
            tell(uiText(text::kErrorCaption) + QStringLiteral(": ") + uiText(text::kTemplateMissing));
        };
        // The writer reports success as 1.
        if (gloss::xls::writeTestWorkbook(out.toStdString(), &standard, samples, context) != 1)
            return fail(QStringLiteral("%1 was not written.").arg(out));
        return 0;
    }

    int toReport(const QString& in, const QString& out, int standardNumber) {
        // The PDF uses the configuration beside the running program: its test page view, print
        // header entries and capability-page choice.
        const AppPaths paths = AppPaths::forProgram(QCoreApplication::applicationFilePath());
        const Configuration config = Configuration::load(paths.configFile);
        FileReportRequest request;
        request.in = in;
        request.out = out;
        request.standardNumber = standardNumber;
        request.page = config.testPage;
        request.entries = printEntriesOf(config.print);
        request.capabilityPage = config.print.capabilityPage;
        request.resourceDir = paths.resource(QStringLiteral("res"));
        // What the page says comes out as one line, with the reason of a failure.
        QStringList said;
        const bool written =
            writeFileReportPdf(request, [&said](const QString& text) { said << text.simplified(); });
        // On failure, the messages collected so far and the not-written note come out as one line
        // with status 1. On success, any messages are still shown and the status stays 0.
        if (!written) {
            said << QStringLiteral("%1 was not written.").arg(out);
            return fail(said.join(QStringLiteral(" ")));
        }
        if (!said.isEmpty())
            tell(said.join(QStringLiteral(" ")));
        return 0;
    }

    int toTestFile(const QString& in, const QString& out) {
        gloss::xls::WorkbookMessages messages;
        messages.engineError = [this](const std::string& t) { tell(QString::fromStdString(t)); };
        // Reader messages are printed as they arrive; success is judged only by the returned 1.
        messages.modelMismatch = [this] { tell(uiText(text::kWorkbookModelMismatch)); };
        gloss::xls::TestWorkbookContent content;
        if (gloss::xls::readTestWorkbook(in.toStdString(), {}, content, messages) != 1)
            return fail(uiText(text::kOpenFailed) + QStringLiteral(" (%1)").arg(in));
        // A workbook without a standard has nothing to save as a test data file.
        if (!content.standard)
            return fail(uiText(text::kCannotSave));
        // The workbook names the model, not the version: the layout is the one
        // of a V6/V7 instrument when the records fit it (what the test page writes
        // before any instrument answered), else the V8 one.
        gloss::TestFileSource source;
        source.model = content.fileModel;
        // For example, one sample more than kV6V7FileRecordCap switches to the V8 layout, and more
        // than kV8FileRecordCap cannot be written at all.
        if (content.samples.size() > gloss::kV6V7FileRecordCap)
            source.version = "V8";
        if (content.samples.size() > gloss::kV8FileRecordCap)
            return fail(
                QStringLiteral("%1 holds %2 test samples; a test data file holds at most %3 per standard.")
                    .arg(in)
                    .arg(content.samples.size())
                    .arg(gloss::kV8FileRecordCap));
        gloss::StandardList list;
        // Every sample goes under index 0, the single standard appended here.
        list.append(content.standard->entry());
        for (std::size_t k = 0; k < content.samples.size(); ++k) {
            gloss::TestRecord record = content.samples[k];
            record.setName(std::to_string(k + 1));  // as the test page names its rows
            list.appendRecord(0, record.entry());
        }
        // The file is written only once the whole list is built, and writeTestFile's result
        // decides the status.
        if (!gloss::writeTestFile(out.toStdString(), list, source).ok())
            return fail(QStringLiteral("%1 was not written.").arg(out));
        return 0;
    }

private:
    void tell(const QString& text) { err_ << "lumetra: " << text << Qt::endl; }
    int fail(const QString& text) {
        tell(text);
        return 1;
    }

    QString programDir_;
    QTextStream& err_;
};

}  // namespace

namespace {
// The handler installed before quietQtMessages, kept so that fatal messages can still reach it.
QtMessageHandler g_qtHandler = nullptr;
}  // namespace

// With GLOSS_DEBUG set, Qt's messages are left alone. Otherwise every Qt message is dropped except
// fatal ones, which go to the previous handler when there was one.
void quietQtMessages() {
    if (qEnvironmentVariableIsSet("GLOSS_DEBUG"))
        return;
    g_qtHandler =
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& text) {
            if (type == QtFatalMsg && g_qtHandler)
                g_qtHandler(type, context, text);
        });
}

// Prints the reason and the usage, and gives status 2, the same as runCommandLine's own
// usageError.
int refuseArguments(const QString& reason, QTextStream& err) {
    err << "lumetra: " << reason << Qt::endl << kUsage;
    err.flush();
    return 2;
}

bool wantsCommandLine(const QStringList& arguments) {
    // Qt's own options (-platform, --style ...) still open the window; any
    // other option is the command line's, which refuses those it does not know.
    for (const QString& a : arguments) {
        // One match anywhere decides, so a file name together with --help still runs the command
        // line.
        if (a == QLatin1String("--convert") || a == QLatin1String("--read-meter") ||
            a == QLatin1String("--archive-import") || a == QLatin1String("--capability") ||
            a == QLatin1String("--help") || a == QLatin1String("-h"))
            return true;
    }
    return false;
}

// A PDF report is made through a test page that is never shown. So any argument that isPdfFile
// accepts calls for the widget classes.
bool commandLineNeedsWidgets(const QStringList& arguments) {
    for (const QString& a : arguments) {
        if (isPdfFile(a))
            return true;
    }
    return false;
}

int runCommandLine(const QStringList& arguments, const QString& programDir, QTextStream& out,
                   QTextStream& err) {
    // --archive-import counts only as the first argument, and every argument after it is taken as
    // a file.
    if (arguments.value(0) == QLatin1String("--archive-import"))
        return runArchiveImport(arguments.mid(1),
                                AppPaths::forProgram(QCoreApplication::applicationFilePath()), out, err);
    // --capability is recognised anywhere in the list and is parsed by its own runner with its own
    // options.
    if (isCapabilityCommand(arguments))
        return runCapabilityCommand(arguments, programDir, out, err);
    QStringList positional;
    std::optional<int> language;
    int standard = 1;
    std::optional<int> answerTimeoutMs;
    bool convert = false;
    bool readMeterAsked = false;
    auto usageError = [&](const QString& reason) {
        err << "lumetra: " << reason << Qt::endl << kUsage;
        err.flush();
        return 2;
    };
    // Options are read left to right. --help returns 0 at once, but a wrong option before it has
    // already returned 2.
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            out << kUsage;
            out.flush();
            return 0;
        }
        if (a == QLatin1String("--convert")) {
            convert = true;
        } else if (a == QLatin1String("--read-meter")) {
            readMeterAsked = true;
        } else if (a == QLatin1String("--answer-timeout")) {
            bool ok = false;
            // The value is the next argument, whatever it looks like; a missing value gives 0,
            // which is refused.
            const int value = i + 1 < arguments.size() ? arguments[++i].toInt(&ok) : 0;
            if (!ok || value < 1)
                return usageError(QStringLiteral("--answer-timeout takes milliseconds from 1."));
            answerTimeoutMs = value;
        } else if (a == QLatin1String("--language") || a == QLatin1String("--standard")) {
            bool ok = false;
            const int value = i + 1 < arguments.size() ? arguments[++i].toInt(&ok) : 0;
            if (a == QLatin1String("--language")) {
                if (!ok || value < 0 || value > 2)
                    return usageError(QStringLiteral("--language takes 0, 1 or 2."));
                language = value;
            } else {
                if (!ok || value < 1)
                    return usageError(QStringLiteral("--standard takes a number from 1."));
                standard = value;
            }
        } else if (a.startsWith(QLatin1String("--"))) {
            return usageError(QStringLiteral("unknown option %1.").arg(a));
        } else {
            positional << a;
        }
    }
    // --read-meter and --convert exclude each other, and each needs exactly two positional
    // arguments.
    if (convert && readMeterAsked)
        return usageError(QStringLiteral("--convert and --read-meter do not go together."));
    if (readMeterAsked) {
        if (positional.size() != 2)
            return usageError(QStringLiteral("--read-meter takes a port and an output."));
        if (!isReadMeterOutput(positional[1]))
            return usageError(
                QStringLiteral("--read-meter saves to a name ending in .vkg, .xls, .xlsx or .csv, not %1.")
                    .arg(positional[1]));
        // The language is set after the arguments pass and before any work, so the run's
        // translated messages follow it.
        selectLanguageIndex(programDir, language);
        ReadMeterRequest request;
        request.port = positional[0];
        request.out = positional[1];
        request.programDir = programDir;
        if (answerTimeoutMs)
            request.answerTimeoutMs = *answerTimeoutMs;
        return readMeter(request, err);
    }
    // Without --convert, stray positional arguments or options alone also end at this usage error.
    if (!convert || positional.size() != 2)
        return usageError(QStringLiteral("--convert takes an input and an output file."));

    selectLanguageIndex(programDir, language);
    const QString in = positional[0], out_ = positional[1];
    // A missing input gives status 1, not a usage error.
    if (!QFileInfo(in).isFile()) {
        err << "lumetra: " << uiText(text::kNoSuchFile) << " (" << in << ")" << Qt::endl;
        return 1;
    }
    Converter converter(programDir, err);
    int code = 0;
    // The first matching pair of endings wins. For example, in.vkg to out.csv matches none of the
    // first three branches and goes to convertToCsv. --standard counts for workbook, PDF and CSV
    // output, but not for workbook to test data file.
    if (isTestDataFile(in) && isWorkbookFile(out_))
        code = converter.toWorkbook(in, out_, standard);
    else if (isWorkbookFile(in) && isTestDataFile(out_))
        code = converter.toTestFile(in, out_);
    else if ((isTestDataFile(in) || isWorkbookFile(in)) && isPdfFile(out_))
        code = converter.toReport(in, out_, standard);
    else if (isCsvConversionInput(in) && isCsvFile(out_))
        code = convertToCsv(in, out_, standard, err);
    else
        return usageError(
            QStringLiteral(
                "converts .vkg to .xls, .xlsx, .csv or .pdf, or .xls or .xlsx to .vkg, .csv or .pdf, not "
                "%1 to %2.")
                .arg(in, out_));
    // Flushes the conversion messages written to err before the status is returned.
    err.flush();
    return code;
}

}  // namespace lumetra
