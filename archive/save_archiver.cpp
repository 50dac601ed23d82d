/*
 * Archives the test page's session after each save, and queues the file when the archive cannot be
 * written. documentSaved builds a session from the document and writes it through a connection
 * that reach opens on demand. On success it drops the file from the pending list and replays the
 * rest with catchUp; on failure missed queues the path and drops the connection. told_ links the
 * two, so the notice callback gets one Missed per outage and one CaughtUp once the queue is empty
 * again.
 */
#include "archive/save_archiver.h"

#include <QFileInfo>

#include "archive/session_archive.h"
#include "protocol/debug_log.h"

namespace lumetra {

SaveArchiver::SaveArchiver(Setup setup) : setup_(std::move(setup)), pending_(setup_.pendingMarker) {}

SaveArchiver::~SaveArchiver() = default;

// Reuses an open connection. Otherwise it opens a fresh one with the settings callback's current
// value, and leaves archive_ null on failure so the next call tries again.
bool SaveArchiver::reach() {
    if (archive_ && archive_->isOpen())
        return true;
    archive_ = std::make_unique<SessionArchive>();
    QString error;
    if (archive_->open(setup_.settings ? setup_.settings() : DatabaseSettings{}, setup_.libraryFile, &error))
        return true;
    gloss::debugTrace("save_archiver.cpp: the archive cannot be reached: %s", qPrintable(error));
    archive_.reset();
    return false;
}

void SaveArchiver::missed(const QString& path) {
    pending_.add(path);
    // The connection may be what failed: the next save opens a new one.
    archive_.reset();
    // told_ stays true until catchUp empties the list, so a run of failed saves gives a single
    // Missed notice.
    if (!told_ && setup_.notice)
        setup_.notice(ArchiveNotice::Missed);
    told_ = true;
}

bool SaveArchiver::documentSaved(const gloss::TestDocument& document, const QString& path) {
    const QString file = QFileInfo(path).absoluteFilePath();
    const SessionFacts facts = setup_.facts ? setup_.facts() : SessionFacts{};
    ArchivedSession session = sessionOfDocument(document, file, facts);
    QString error;
    if (!reach() || archive_->saveSession(session, error) == ArchiveWrite::Failed) {
        missed(file);
        return false;
    }
    pending_.remove(file);
    catchUp();
    return true;
}

bool SaveArchiver::catchUp() {
    const QStringList waiting = pending_.files();
    if (waiting.isEmpty())
        return true;
    if (!reach())
        return false;
    SessionFacts facts = setup_.facts ? setup_.facts() : SessionFacts{};
    // The meter is the one the file records, not the one linked now.
    facts.model.clear();
    facts.version.clear();
    for (const QString& file : waiting) {
        std::vector<ArchivedSession> sessions;
        QString error;
        // A file removed or spoilt since is no session any more.
        if (!QFileInfo::exists(file) || !sessionsOfFile(file, facts, sessions, error)) {
            pending_.remove(file);
            continue;
        }
        for (ArchivedSession& s : sessions) {
            // Stops at the first failed write and keeps the file pending. Sessions already written
            // from it match by document key or digest on the next pass.
            if (archive_->saveSession(s, error) == ArchiveWrite::Failed) {
                archive_.reset();
                return false;
            }
        }
        pending_.remove(file);
    }
    if (told_ && setup_.notice)
        setup_.notice(ArchiveNotice::CaughtUp);
    told_ = false;
    return true;
}

}  // namespace lumetra
