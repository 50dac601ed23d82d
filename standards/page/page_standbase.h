#pragma once
// The standards library page (tab 2, dialog 143): lists the library 30 rows a
// page, searches it by one field, shows and edits a standard in the detail
// dialog, deletes it, makes it the test page's current standard or sends it
// to the instrument. It owns the library's store; the add-to-library service
// writes through the same store.
//
// When another station changes the library the page shown reloads in place,
// keeping its page and the selected row. An edit or delete that finds its
// row changed meanwhile is refused with a word to the user; an edit then
// opens again on the reloaded row with the user's values. While the server
// cannot be reached the page keeps the rows it has, changes nothing and
// tries again every few seconds.
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "measure/samples.h"
#include "standards/database_settings.h"
#include "standards/library_standard.h"
#include "standards/standards_store.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class QTreeWidget;

namespace lumetra {

class DetailState;
class Prompts;

// What the page needs of the main window.
struct StandbaseServices {
    std::function<QString()> instrumentModel;                           // "TR-380", "tr300", ...
    std::function<void(const gloss::StandardRecord&)> setTestStandard;  // "选择为当前标准样"
    // "下载标样": the row's entry with its date as the instrument's clock reads
    // it, and the line's texts: name, 20°, 60°, 85°, tolerance.
    std::function<void(const gloss::StandardRecord& entry, const QStringList& texts)>
        sendStandardToInstrument;
};

class CPageStandbase : public QWidget {
    Q_OBJECT
public:
    enum Control {
        SearchText = 1077,
        SearchColumn = 1112,
        Search = 1078,
        Back = 1000,
        PreviousPage = 1081,
        NextPage = 1082,
        ViewEdit = 1080,
        Delete = 1032,
        SelectAsCurrent = 1083,
        Download = 1084,
        List = 1067
    };
    enum Column { ColNumber, ColName, ColTime, Col20, Col60, Col85, ColTolerance, ColRemark, kColumns };
    static constexpr int kPageSize = 30;

    // Opens the library; when that fails the user is told once (148 and the
    // reason) and the page goes on without it, showing the same text over its
    // empty list. prompts may be null (message boxes); detail is
    // the detail dialog's state shared with the other pages.
    CPageStandbase(const DatabaseSettings& settings, const QString& libraryFile, StandbaseServices services,
                   Prompts* prompts, DetailState& detail, QWidget* parent = nullptr);
    ~CPageStandbase() override;

    StandardsStore* store() { return store_.isOpen() ? &store_ : nullptr; }
    // The add-to-library service on this page's store.
    int addToLibrary(const gloss::StandardRecord& standard);

    // The tab was selected again: the search text is emptied, the page index,
    // the search column and "返回" stay.
    void refreshOnShow();
    // Reloads the page shown, keeping the page index and the selected row
    // where it still exists.
    void refreshInPlace();
    // Asks the library whether another station changed it (a SQLite file
    // says so only when asked): done when the window gets the focus.
    void checkForChanges();
    // One more try to reach a server that went away (the retry timer's work).
    void retryConnection();
    void retranslate();

    // Handlers, public for the main window's hooks and for tests.
    void refresh();
    void search();
    void back();
    void previousPage();
    void nextPage();
    void viewEdit();
    void deleteSelected();
    void selectAsCurrent();
    void download();

    QWidget* control(int id) const;
    QTreeWidget* list() const { return list_; }
    // Why the library is not open, as shown on the page; empty when it is open.
    QString openProblemText() const;
    int pageIndex() const { return pageIndex_; }
    QString cellText(int line, int column) const;
    int lineCount() const;
    void selectLine(int line);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    void layoutControls();
    void stretchLastColumn();
    void fillLine(int line, const LibraryStandard& row);
    const LibraryStandard* selectedRow(int* line = nullptr) const;
    QString model() const;
    Prompts& prompts();
    int lineOf(std::int32_t id) const;
    void tell(const QString& text);
    void reportFailure(const QString& error);
    void connectionLost();
    bool libraryReachable();
    void updateSelectionButtons();
    void showSaved(const LibraryStandard& row, const QString& remark);

    // Reloads wait while a dialog or question of the page is open: the rows
    // it works on stay where they are.
    class ModalScope {
    public:
        explicit ModalScope(CPageStandbase& page);
        ~ModalScope();
        ModalScope(const ModalScope&) = delete;
        ModalScope& operator=(const ModalScope&) = delete;

    private:
        CPageStandbase& page_;
    };

    StandbaseServices services_;
    std::unique_ptr<Prompts> ownPrompts_;
    Prompts* prompts_ = nullptr;
    DetailState& detail_;
    StandardsStore store_;
    QString searchText_;
    int searchColumn_ = 0;
    int pageIndex_ = 0;
    std::vector<LibraryStandard> rows_;

    QTimer* firstLoad_ = nullptr;
    QTimer* changedElsewhereReload_ = nullptr;  // gathers a burst of other stations' changes
    QTimer* reconnectRetry_ = nullptr;
    int modalDepth_ = 0;
    bool reloadWaiting_ = false;
    bool lostReported_ = false;
    QLineEdit* searchEdit_ = nullptr;
    QComboBox* columnBox_ = nullptr;
    QPushButton* searchButton_ = nullptr;
    QPushButton* backButton_ = nullptr;
    QPushButton* previousButton_ = nullptr;
    QPushButton* nextButton_ = nullptr;
    QPushButton* viewButton_ = nullptr;
    QPushButton* deleteButton_ = nullptr;
    QPushButton* selectButton_ = nullptr;
    QPushButton* downloadButton_ = nullptr;
    QTreeWidget* list_ = nullptr;
    // Over the empty list while the library is not open: what was said at start.
    QLabel* openProblem_ = nullptr;
    bool refreshing_ = false;
};

}  // namespace lumetra
