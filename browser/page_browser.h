#pragma once
// The device data page (CPageBrowser, dialog 140, tab 1 of the main window):
// on the left the standards read from the instrument under the header "仪器"
// (string 32807), on the right the selected standard's row and its test
// records with their differences from it. Three states: not linked (the hint
// with the unlinked icon), reading (the progress group with the linked icon
// and a Cancel button) and showing data.
//
// What the main window calls (through the shell's adapter):
//   beginRead()            tab 1 selected while linked: starts the memory read;
//                          true when a read now runs (the shell stays locked
//                          until showStandards, a lost link or Cancel)
//   showReadProgress(r, t, phase) a block arrived: r of t in its phase
//                          (slot heads looked at, then records read)
//   showStandards(header)  the read is done: the instrument's group is rebuilt
//   onLinkLost()           the link closed: the instrument's group goes
//   openFile(), saveFile() commands 32776 and 32777 while the page is current
//   standardCount()        standard entries listed (Save is enabled with any)
//
// Groups. Besides the instrument's group the list may hold one file group,
// headed by the name of the test data file that Open read (a later Open
// replaces it). A read or a lost link touches only the instrument's group,
// found by what it is and not by its header's text. The list index of an
// entry is counted from its own group's header, so the first standard of
// each group has index 0 in that group's list.
//
// Save hands one list to the export wizard: the group of the selected entry
// (header or standard) when it has standards, otherwise the instrument's
// group, otherwise the file group.
//
// Delete and edit change only the downloaded list (or the file's list in
// memory), never the instrument or the file.
#include <QPointer>
#include <QString>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>

#include "measure/samples.h"
#include "measure/test_data_file.h"
#include "protocol/standard_list.h"

class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QTreeWidget;
class QListWidgetItem;

namespace lumetra {

class BrowserLink;
class CMyListBox;
class DetailState;
class Prompts;

class CPageBrowser : public QWidget {
    Q_OBJECT
public:
    enum State { NotLinked = 0, Reading = 1, ShowingData = 2 };
    enum Command { CmdDelete = 32809, CmdEdit = 32810, CmdAddToLibrary = 32811 };
    enum MenuSource { FromStandards = 0, FromRecords = 1 };
    enum Group { InstrumentGroup = 0, FileGroup = 1 };

    // Runs the wizard on the list; true when it saved. file: the instrument
    // a file's group was written with (its header), nullptr for the meter's group.
    using ExportService =
        std::function<bool(QWidget*, const gloss::StandardList&, const gloss::TestFileSource* file)>;
    using LibraryService = std::function<void(const gloss::StandardRecord&)>;
    // Shows the popup menu at a global position; the chosen command, 0 for none.
    using MenuRunner = std::function<int(QMenu&, const QPoint&)>;

    // prompts and detail stay owned by the caller and must outlive the page;
    // prompts may be null (message boxes and file dialogs are then used).
    CPageBrowser(Prompts* prompts, DetailState& detail, QWidget* parent = nullptr);
    ~CPageBrowser() override;

    void setLink(BrowserLink* link) { link_ = link; }
    void setLibraryService(LibraryService service) { libraryService_ = std::move(service); }
    void setExportService(ExportService service) { exportService_ = std::move(service); }
    void setMenuRunner(MenuRunner runner) { menuRunner_ = std::move(runner); }
    void setResourceDir(const QString& dir);
    void retranslate();

    // ---- what the main window calls ----
    bool beginRead();
    void showReadProgress(int received, int total, int phase = 0);
    void showStandards(const QString& header);
    void onLinkLost();
    bool hasNoStandards() const;
    int standardCount() const;
    void openFile();
    bool openPath(const QString& path);  // Open after its dialog
    bool saveFile();
    // The progress group's Cancel: the read stops, the page shows what it
    // showed before the read (or the hint when that was nothing).
    void cancelRead();

    // ---- popup menu 159 and its commands ----
    void standardsMenu();  // the standards list asked for it
    void recordsMenu();    // right click in the records list
    void runCommand(int command);
    int menuSource() const { return menuSource_; }

    // ---- what the page shows (also for tests) ----
    State state() const { return state_; }
    CMyListBox& standardsList() { return *standards_; }
    QTreeWidget& recordsList() { return *records_; }
    QProgressBar& progressBar() { return *progress_; }
    QPushButton* cancelButton() const { return cancel_; }
    QString progressText() const;
    bool hintVisible() const;
    // The entry's index in its group's list; -1 for a header or no entry.
    int listIndex(int position) const;
    const gloss::StandardList* fileStandards() const { return fileList_.get(); }
    const gloss::StandardList* exportList() const;

signals:
    // Entries were added or removed: the Save command's state follows.
    void standardsChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Entry {
        int group = -1;
        int index = -1;
        gloss::StandardItem* item = nullptr;
    };
    struct GroupPlace {
        QListWidgetItem* header = nullptr;
        gloss::StandardList* list = nullptr;
    };

    void buildControls();
    void setUpRecordsList();
    void layoutControls();
    void fitLastColumn();
    void setState(State state);
    void leaveReading();

    Entry entryAt(int position) const;
    Entry selectedEntry() const;
    int selectedRecordRow() const;
    int groupEnd(int group) const;  // the position after the group's last entry
    void insertGroup(int group, int position, const QString& header, gloss::StandardList& list);
    void removeGroup(int group);
    void fillRecords();
    bool singleAngle() const;

    void deleteSelected();
    void editSelected();
    void addSelectedToLibrary();
    void showMenu(MenuSource source);

    std::unique_ptr<Prompts> ownPrompts_;
    Prompts* prompts_;
    DetailState& detail_;
    BrowserLink* link_ = nullptr;
    LibraryService libraryService_;
    ExportService exportService_;
    MenuRunner menuRunner_;
    QString resourceDir_;

    State state_ = NotLinked;
    int menuSource_ = FromStandards;
    std::array<GroupPlace, 2> groups_{};
    std::unique_ptr<gloss::StandardList> fileList_;
    gloss::TestFileSource fileSource_;  // the instrument fileList_'s file names

    QLabel* caption_ = nullptr;
    CMyListBox* standards_ = nullptr;
    QTreeWidget* records_ = nullptr;
    QLabel* icon_ = nullptr;
    QLabel* hintTitle_ = nullptr;
    QLabel* hintText_ = nullptr;
    QLabel* progressText_ = nullptr;
    // The last progress shown, so that a change of language says it again.
    int progressReceived_ = 0;
    int progressTotal_ = 0;
    int progressPhase_ = 0;
    QProgressBar* progress_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

}  // namespace lumetra
