/*
 * Turns a --capability request into a capability selection and writes it as CSV or JSON. The
 * parser fills a CapabilityRequest and requires exactly one source, either a file or the archive,
 * before it selects the language. capabilitySourceOf then reads the test data file, workbook or
 * archive. Every reading path returns the selection or a user message in the same variant. A
 * message becomes status 1; a selection becomes the formatted text on standard output.
 */
#include "app/shell/capability_command.h"

#include <QCoreApplication>
#include <QDate>
#include <QFileInfo>

#include "app/shell/archive_command.h"
#include "app/shell/file_endings.h"
#include "archive/archive_capability.h"
#include "export/cexcel.h"
#include "export/workbook_layouts.h"
#include "measure/capability_report.h"
#include "measure/capability_selection.h"
#include "measure/test_data_file.h"
#include "ui/app_paths.h"
#include "ui/language.h"
#include "ui/text_ids.h"
#include "ui/ui_text.h"

namespace lumetra {

namespace {

const char* const kCapabilityUsage =
    "Usage: lumetra --capability SOURCE [--standard N] [--format csv|json]\n"
    "       lumetra --capability --archive [--from YYYY-MM-DD] [--to YYYY-MM-DD] [--standard-name NAME]\n"
    "                            [--station NAME] [--format csv|json]\n"
    "  SOURCE      a test data file (.vkg) or a workbook (.xls, .xlsx): its test rows against its\n"
    "              standard\n"
    "  --standard  which standard of a test data file with several (default 1)\n"
    "  --format    csv (default): angle,n,mean,sd,min,max,lsl,usl,cp,cpk, one line per angle;\n"
    "              json: the standard, the angles and \"guidance\" (20 or 85, the angle that separates\n"
    "              such samples better, or null); undefined figures are empty or null\n"
    "Exit status: 0 written; 1 the source cannot be read; 2 wrong arguments.\n";

// Appends the path, in parentheses, to the translated open-failure text.
QString openFailed(const QString& path) {
    return uiText(text::kOpenFailed) + QStringLiteral(" (%1)").arg(path);
}

CapabilitySource ofTestFile(const QString& path, int standardNumber) {
    gloss::StandardList list;
    gloss::TestFileSource source;
    // Only the standards, their records and the source's model are wanted here; the other outputs
    // are passed as null.
    const gloss::TestFileResult result =
        gloss::readTestFile(path.toStdString(), nullptr, list, nullptr, &source);
    if (!result.ok())
        return openFailed(path);
    if (list.count() == 0)
        return openFailed(path) + QStringLiteral(": no standard");
    // For example, a file with 2 standards and --standard 3 is refused with a message naming 2 and
    // 3. The number is 1-based, so standard 2 is index 1.
    if (standardNumber > list.count())
        return QStringLiteral("%1 holds %2 standard(s); there is no standard %3.")
            .arg(path)
            .arg(list.count())
            .arg(standardNumber);
    const int chosen = standardNumber - 1;
    // A file that ends inside the chosen standard's records would give figures of part of them.
    if (result.note == gloss::TestFileNote::Incomplete && chosen == list.count() - 1)
        return QStringLiteral("%1 ends inside the records of standard %2.").arg(path).arg(standardNumber);
    const auto standard = gloss::StandardRecord::fromEntry(list.item(chosen)->entry);
    std::vector<gloss::TestRecord> tests;
    // Each record is taken as a span of kTestRecordSize elements from the list and converted into
    // a test record.
    tests.reserve(std::size_t(list.recordCount(chosen)));
    for (int j = 0; j < list.recordCount(chosen); ++j)
        tests.push_back(
            gloss::TestRecord::fromEntry(std::span(list.record(chosen, j), gloss::kTestRecordSize)));
    // The source's model decides whether the figures are those of a single-angle meter.
    return gloss::capabilitySelectionOf(&standard, tests, gloss::isSingleAngleModel(source.model));
}

CapabilitySource ofWorkbook(const QString& path) {
    gloss::xls::TestWorkbookContent content;
    // The workbook reader reports success as 1; any other value counts as an open failure.
    if (gloss::xls::readTestWorkbook(path.toStdString(), {}, content, {}) != 1)
        return openFailed(path);
    // A workbook without a standard still yields a selection, with a null standard.
    const gloss::StandardRecord* standard = content.standard ? &*content.standard : nullptr;
    return gloss::capabilitySelectionOf(standard, content.samples,
                                        gloss::isSingleAngleModel(content.fileModel));
}

bool isDate(const QString& text) {
    return QDate::fromString(text, QStringLiteral("yyyy-MM-dd")).isValid();
}

// The archive of this program's configuration, by the request's filters.
CapabilitySource capabilitySelectionOfArchive(const CapabilityRequest& request) {
    ArchiveFilter filter;
    // The parser has already checked these texts; an empty one gives a null date.
    filter.from = QDate::fromString(request.from, QStringLiteral("yyyy-MM-dd"));
    filter.to = QDate::fromString(request.to, QStringLiteral("yyyy-MM-dd"));
    filter.standardName = request.standardName;
    filter.station = request.station;
    gloss::CapabilitySelection selection;
    QString error;
    // The paths come from the running program's own location, not from the command's programDir
    // argument.
    const AppPaths paths = AppPaths::forProgram(QCoreApplication::applicationFilePath());
    switch (archiveSelectionFor(paths, filter, selection, error)) {
        case ArchiveSelectionResult::Ready:
            return selection;
        case ArchiveSelectionResult::NoSessions:
        case ArchiveSelectionResult::SeveralStandards:
        case ArchiveSelectionResult::DatabaseFailed:
            break;
    }
    // Every result other than Ready ends here. It returns the text the archive left in error, or a
    // fixed no-match message when there is none.
    return error.isEmpty() ? QStringLiteral("no session in the archive matches.") : error;
}

}  // namespace

CapabilitySource capabilitySelectionOfFile(const QString& path, int standardNumber) {
    // A missing path, or a folder, is refused before its ending is looked at.
    if (!QFileInfo(path).isFile())
        return uiText(text::kNoSuchFile) + QStringLiteral(" (%1)").arg(path);
    // A workbook has a single standard, so standardNumber matters only for test data files.
    if (isWorkbookFile(path))
        return ofWorkbook(path);
    return ofTestFile(path, standardNumber);
}

CapabilitySource capabilitySourceOf(const CapabilityRequest& request) {
    if (request.archive)
        return capabilitySelectionOfArchive(request);
    return capabilitySelectionOfFile(request.source, request.standardNumber);
}

std::string formatCapability(const gloss::CapabilitySelection& selection, CapabilityFormat format) {
    return format == CapabilityFormat::Json ? gloss::capabilityJson(selection)
                                            : gloss::capabilityCsv(selection);
}

bool isCapabilityCommand(const QStringList& arguments) {
    return arguments.contains(QStringLiteral("--capability"));
}

int runCapabilityCommand(const QStringList& arguments, const QString& programDir, QTextStream& out,
                         QTextStream& err) {
    // Each wrong argument prints its reason and the full usage to err, and gives status 2.
    auto usageError = [&](const QString& reason) {
        err << "lumetra: " << reason << Qt::endl << kCapabilityUsage;
        err.flush();
        return 2;
    };
    CapabilityRequest request;
    QStringList positional;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        // Takes the next argument as the option's value and moves i past it; at the end of the
        // list it gives nullopt.
        auto value = [&]() -> std::optional<QString> {
            if (i + 1 >= arguments.size())
                return std::nullopt;
            return arguments[++i];
        };
        // The command's own flag may sit anywhere in the list and is skipped.
        if (a == QLatin1String("--capability")) {
            continue;
        } else if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            out << kCapabilityUsage;
            out.flush();
            return 0;
        } else if (a == QLatin1String("--archive")) {
            request.archive = true;
        } else if (a == QLatin1String("--standard")) {
            bool ok = false;
            const auto text = value();
            const int n = text ? text->toInt(&ok) : 0;
            if (!ok || n < 1)
                return usageError(QStringLiteral("--standard takes a number from 1."));
            request.standardNumber = n;
        } else if (a == QLatin1String("--format")) {
            const auto text = value();
            // A missing value equals neither text, so it falls through to the usage error.
            if (text == QStringLiteral("csv"))
                request.format = CapabilityFormat::Csv;
            else if (text == QStringLiteral("json"))
                request.format = CapabilityFormat::Json;
            else
                return usageError(QStringLiteral("--format takes csv or json."));
        } else if (a == QLatin1String("--from") || a == QLatin1String("--to")) {
            const auto text = value();
            if (!text || !isDate(*text))
                return usageError(QStringLiteral("%1 takes a date YYYY-MM-DD.").arg(a));
            (a == QLatin1String("--from") ? request.from : request.to) = *text;
        } else if (a == QLatin1String("--standard-name") || a == QLatin1String("--station")) {
            const auto text = value();
            if (!text)
                return usageError(QStringLiteral("%1 takes a name.").arg(a));
            (a == QLatin1String("--station") ? request.station : request.standardName) = *text;
        } else if (a.startsWith(QLatin1String("--"))) {
            return usageError(QStringLiteral("unknown option %1.").arg(a));
        } else {
            positional << a;
        }
    }
    const bool archiveFilters = !request.from.isEmpty() || !request.to.isEmpty() ||
                                !request.standardName.isEmpty() || !request.station.isEmpty();
    // Refuses both a source and --archive, or neither, and also two or more sources.
    if (request.archive == !positional.isEmpty() || positional.size() > 1)
        return usageError(QStringLiteral("--capability takes one source file, or --archive."));
    if (archiveFilters && !request.archive)
        return usageError(QStringLiteral("--from, --to, --standard-name and --station go with --archive."));
    // Only the ending is checked here; capabilitySelectionOfFile checks whether the file exists.
    if (!request.archive) {
        request.source = positional.front();
        if (!isTestDataFile(request.source) && !isWorkbookFile(request.source))
            return usageError(
                QStringLiteral("--capability reads a .vkg, .xls or .xlsx file, not %1.").arg(request.source));
    }

    // Set after the arguments pass, so the messages from reading come in the language that
    // Language.ini names.
    selectLanguage(programDir);
    const CapabilitySource source = capabilitySourceOf(request);
    // A message instead of a selection means the source could not be read, which gives status 1.
    if (const auto* refusal = std::get_if<QString>(&source)) {
        err << "lumetra: " << *refusal << Qt::endl;
        err.flush();
        return 1;
    }
    out << QString::fromStdString(
        formatCapability(std::get<gloss::CapabilitySelection>(source), request.format));
    out.flush();
    return 0;
}

}  // namespace lumetra
