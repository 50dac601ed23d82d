#pragma once
// The archive tab: every archived session of the library's database (every
// station's on a shared server), filtered by date, standard name, station,
// meter and "out of tolerance only", newest first and read a page at a time
// by key. A session opens on the test page, the chosen ones (or, with none
// chosen, the whole filter) go to the capability window or to a CSV file or
// workbook, and chosen ones can be deleted after a question. The station and
// operator button asks the shell, which owns those settings.
//
// A session saved by another station appears by itself: on a server the
// archive's notices refresh the list; on SQLite a timer asks the file.
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "archive/archive_filter.h"
#include "archive/archive_rows.h"
#include "archive/archived_session.h"
#include "measure/capability.h"
#include "standards/database_settings.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace lumetra {

class Prompts;
class SessionArchive;

class ArchivePage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPageSize = 30;
    enum Column { Date, Station, Operator, Standard, Readings, OutOfTolerance, Cpk60, ColumnCount };

    ArchivePage(const DatabaseSettings& settings, const QString& libraryFile, Prompts* prompts,
                QWidget* parent = nullptr);
    ~ArchivePage() override;

    void retranslate();
    // Reads the first page again (the tab was selected, a session was saved).
    void refresh();

    ArchiveFilter filter() const;
    void setFilter(const ArchiveFilter& filter);
    int pageNumber() const { return int(pageStarts_.size()); }  // 1 for the first page
    const std::vector<ArchiveRow>& rows() const { return rows_; }
    QTableWidget* list() const { return list_; }
    // The workbook template export fills (by default the user's language's beside the program).
    void setWorkbookTemplate(const QString& path) { workbookTemplate_ = path; }
    // Replaces the export's progress dialog (tests): told after every thousand readings, false cancels.
    void setExportProgress(ArchiveExportProgress progress) { exportProgress_ = std::move(progress); }

    // The commands (the buttons call them; tests too).
    void search();
    bool nextPage();
    bool previousPage();
    void openChosen();
    void capabilityOfChosen();
    void exportChosen();
    void deleteChosen();

signals:
    // The session to open on the test page as a new document.
    void openSession(const lumetra::ArchivedSession& session);
    void capabilityRequested(const gloss::CapabilitySelection& selection);
    // The station and operator button: the shell edits its settings.
    void identityRequested();

private:
    void buildControls();
    void showPage();
    bool loadPage(const std::optional<ArchivePageKey>& after);
    std::vector<std::int64_t> chosenIds() const;
    // The chosen sessions with their readings, or every session of the filter.
    bool chosenSessions(std::vector<ArchivedSession>& sessions);
    void tellFailure(const QString& error);
    ArchiveExportResult writeExport(const QString& path, const std::vector<ArchivedSession>& sessions,
                                    QString& error);

    bool openArchive();

    std::unique_ptr<SessionArchive> archive_;
    DatabaseSettings settings_;
    QString libraryFile_;
    QString openError_;
    Prompts* prompts_;
    ArchiveFilter filter_;
    // Where each page read so far starts; the last is the current page's.
    std::vector<std::optional<ArchivePageKey>> pageStarts_;
    std::vector<ArchiveRow> rows_;
    bool morePages_ = false;
    QTimer changeCheckTimer_;  // SQLite: asks the file whether another station wrote
    QString workbookTemplate_;
    ArchiveExportProgress exportProgress_;

    QLabel* fromLabel_ = nullptr;
    QLineEdit* from_ = nullptr;
    QLabel* toLabel_ = nullptr;
    QLineEdit* to_ = nullptr;
    QLabel* nameLabel_ = nullptr;
    QLineEdit* name_ = nullptr;
    QLabel* stationLabel_ = nullptr;
    QLineEdit* station_ = nullptr;
    QLabel* meterLabel_ = nullptr;
    QLineEdit* meter_ = nullptr;
    QCheckBox* outOnly_ = nullptr;
    QPushButton* search_ = nullptr;
    QTableWidget* list_ = nullptr;
    QPushButton* previous_ = nullptr;
    QLabel* page_ = nullptr;
    QPushButton* next_ = nullptr;
    QPushButton* open_ = nullptr;
    QPushButton* capability_ = nullptr;
    QPushButton* export_ = nullptr;
    QPushButton* delete_ = nullptr;
    QPushButton* identity_ = nullptr;
};

}  // namespace lumetra
