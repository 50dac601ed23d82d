/*
 * Imports each file into the archive in its own transaction. A file's sessions are read and each
 * is written through importSession, and the transaction is committed only when every write
 * succeeds. Any failure rolls that file back, counts it in failedFiles and reports it, and the
 * loop goes on with the next file.
 */
#include "archive/archive_import.h"

#include <QFileInfo>

#include "archive/session_archive.h"

namespace lumetra {

ArchiveImportCounts importFiles(SessionArchive& archive, const QStringList& files, const SessionFacts& facts,
                                const std::function<void(const QString&, const QString&)>& failed) {
    ArchiveImportCounts counts;
    auto fail = [&](const QString& file, const QString& reason) {
        ++counts.failedFiles;
        if (failed)
            failed(file, reason);
    };
    for (const QString& file : files) {
        std::vector<ArchivedSession> sessions;
        QString error;
        // Read from the absolute path, although failed hears the file as it was given.
        if (!sessionsOfFile(QFileInfo(file).absoluteFilePath(), facts, sessions, error)) {
            fail(file, error);
            continue;
        }
        if (!archive.begin()) {
            fail(file, QStringLiteral("the archive is not open"));
            continue;
        }
        int added = 0, skipped = 0;
        bool ok = true;
        for (ArchivedSession& s : sessions) {
            const ArchiveWrite done = archive.importSession(s, error);
            if (done == ArchiveWrite::Failed) {
                ok = false;
                break;
            }
            (done == ArchiveWrite::Skipped ? skipped : added) += 1;
        }
        // A failed write or a failed commit undoes the whole file, so none of its sessions stay
        // half in.
        if (!ok || !archive.commit()) {
            archive.rollback();
            fail(file, error);
            continue;
        }
        // Counts join the totals only after the commit, so a rolled-back file adds nothing to
        // added or skipped.
        counts.added += added;
        counts.skipped += skipped;
    }
    return counts;
}

}  // namespace lumetra
