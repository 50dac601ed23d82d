#pragma once
// Writes the test page's session to the archive after every successful save
// of its file. The file is already written when this runs, so nothing here
// can stop a save: when the archive cannot be reached, the file is kept in
// the pending list and its session is written at the next save (or import)
// that reaches the archive. The user is told once per outage.
#include <QString>
#include <functional>
#include <memory>

#include "archive/pending_sessions.h"
#include "archive/session_sources.h"
#include "standards/database_settings.h"

namespace gloss {
class TestDocument;
}

namespace lumetra {

class SessionArchive;

enum class ArchiveNotice {
    Missed,    // the archive could not be reached: the session waits
    CaughtUp,  // waiting sessions are archived now
};

class SaveArchiver {
public:
    struct Setup {
        std::function<DatabaseSettings()> settings;
        QString libraryFile;  // SQLite
        QString pendingMarker;
        std::function<SessionFacts()> facts;  // station, operator, meter, now
        std::function<void(ArchiveNotice)> notice;
    };
    explicit SaveArchiver(Setup setup);
    ~SaveArchiver();

    // After the page saved document to path. True when archived now.
    bool documentSaved(const gloss::TestDocument& document, const QString& path);
    // Writes the sessions of files saved while the archive was away; true
    // when none are left waiting.
    bool catchUp();

    const PendingSessions& pending() const { return pending_; }

private:
    bool reach();
    void missed(const QString& path);

    Setup setup_;
    PendingSessions pending_;
    std::unique_ptr<SessionArchive> archive_;
    bool told_ = false;
};

}  // namespace lumetra
