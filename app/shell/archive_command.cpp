/*
 * Implements the archive side of the command line: importing files, and turning --capability's
 * archive options into a filter and a selection. The import checks its arguments and first lets a
 * save archiver catch up on pending sessions. It then opens the archive and imports every file
 * with the configured station and operator. Per-file failures go to err, and a count summary goes
 * to out. The selection opens the archive from the same database settings and passes the filter
 * on.
 */
#include "app/shell/archive_command.h"

#include <QDateTime>

#include "app/pages/archive_database.h"
#include "app/shell/configuration.h"
#include "archive/archive_import.h"
#include "archive/save_archiver.h"
#include "archive/session_archive.h"

namespace lumetra {

int runArchiveImport(const QStringList& files, const AppPaths& paths, QTextStream& out, QTextStream& err) {
    if (files.isEmpty()) {
        err << "lumetra: --archive-import takes one or more test data files or workbooks." << Qt::endl;
        return 2;
    }
    for (const QString& file : files) {
        // Any argument that starts with two dashes refuses the whole run with status 2, before the
        // configuration or the archive is touched.
        if (file.startsWith(QLatin1String("--"))) {
            err << "lumetra: unknown option " << file << "." << Qt::endl;
            return 2;
        }
    }
    const Configuration config = Configuration::load(paths.configFile);
    const ArchiveDatabase database = archiveDatabaseOf(paths);
    // One set of facts, with a single time read here, serves both the catch-up and every imported
    // file.
    SessionFacts facts;
    facts.station = config.archiveStation();
    facts.operatorName = config.archiveOperator();
    facts.savedAt = QDateTime::currentDateTime();

    // Sessions saved while the archive was away go in first.
    SaveArchiver::Setup waiting;
    waiting.settings = [&database] { return database.settings; };
    waiting.libraryFile = database.libraryFile;
    waiting.pendingMarker = archivePendingMarker();
    waiting.facts = [&facts] { return facts; };
    // The archiver is a temporary that lives only for catchUp. Its lambdas capture database and
    // facts by reference, and both outlive it.
    SaveArchiver(waiting).catchUp();

    SessionArchive archive;
    QString error;
    if (!archive.open(database.settings, database.libraryFile, &error)) {
        err << "lumetra: the archive cannot be opened: " << error << Qt::endl;
        return 1;
    }
    const ArchiveImportCounts counts =
        importFiles(archive, files, facts, [&err](const QString& file, const QString& reason) {
            err << "lumetra: " << file << ": " << reason << Qt::endl;
        });
    out << counts.added << " sessions added, " << counts.skipped << " skipped";
    if (counts.failedFiles)
        out << ", " << counts.failedFiles << " files failed";
    out << Qt::endl;
    // Status is 1 as soon as one file failed, even though the other files were still imported.
    return counts.failedFiles ? 1 : 0;
}

}  // namespace lumetra

namespace lumetra {

bool archiveFilterOf(const QStringList& options, ArchiveFilter& filter, QString& error) {
    ArchiveFilter f;
    for (int i = 0; i < options.size(); ++i) {
        const QString& option = options[i];
        const bool known = option == QLatin1String("--from") || option == QLatin1String("--to") ||
                           option == QLatin1String("--standard-name") || option == QLatin1String("--station");
        if (!known) {
            error = QStringLiteral("unknown option %1.").arg(option);
            return false;
        }
        // An option given as the last argument has no value and is refused.
        if (i + 1 >= options.size()) {
            error = QStringLiteral("%1 takes a value.").arg(option);
            return false;
        }
        const QString value = options[++i];
        if (option == QLatin1String("--from") || option == QLatin1String("--to")) {
            // Exactly YYYY-MM-DD, and a real day.
            const QDate day =
                value.size() == 10 ? QDate::fromString(value, QStringLiteral("yyyy-MM-dd")) : QDate();
            if (!day.isValid()) {
                error = QStringLiteral("%1 takes a date YYYY-MM-DD, not %2.").arg(option, value);
                return false;
            }
            (option == QLatin1String("--from") ? f.from : f.to) = day;
        } else {
            (option == QLatin1String("--station") ? f.station : f.standardName) = value;
        }
    }
    // The filter is replaced only when every option passed, so a refusal leaves the caller's
    // filter unchanged.
    filter = f;
    return true;
}

ArchiveSelectionResult archiveSelectionFor(const AppPaths& paths, const ArchiveFilter& filter,
                                           gloss::CapabilitySelection& selection, QString& error) {
    const ArchiveDatabase database = archiveDatabaseOf(paths);
    SessionArchive archive;
    // When the database cannot be opened, its reason is left in error.
    if (!archive.open(database.settings, database.libraryFile, &error))
        return ArchiveSelectionResult::DatabaseFailed;
    return capabilitySelectionOf(archive, filter, selection, error);
}

}  // namespace lumetra
