#pragma once
// The test page (first tab of the main window): the current standard and the
// test samples with their differences and tolerance marks, the statistics,
// the gloss/reflectance switch, the trend graph, the row buttons and the
// floating test tool.
//
// What the main window calls:
//   setLink(PageLink*)            once; the adapter over the instrument link
//   onLinked() / onUnlinked()     after the identification answer / when the link closed
//   onReading(Reading)            a measurement arrived
//   modeCommand(32783|32784|32785)  menu 136 (the test tool's mode button uses it too)
//   newPage(), openFile(), saveFile(), saveFileAs(): the file commands; the save
//       calls return true on success (the caller then shows string 141)
//   askSaveIfChanged()            before closing: false means stay open
//   setStandardFromLibrary(record)  a standard chosen in the standards library
//   currentStandard(), viewState(), hasRows(), firstRowIsStandard(): command states;
//       viewStateChanged tells when the view state changes
//   windowTitleText() / titleChanged: the main window's caption
//   setJournalPath(path)          where the unsaved session is journalled (none: not kept)
//   hasUnendedSession() / restoreSession() / discardSession(): a session a crash left
//   statusText: a line for the status area (crash protection off, or back on)
//   testToolPosition() / setTestToolPosition(): kept under TestTool/PosX, PosY
// Printing and workbooks read document(), listModel(), graph() and currentTolerance().
//
// The rows, their file, the changed state, the journal and the record limit
// live in the session (gloss::TestSession), the test control in
// gloss::TestControl; the page asks the questions, lays out the widgets
// (test_page_layout.h), keeps list, graph, statistics lines and title in step
// with the session's document and runs the control's interval timer.
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "measure/angle_guidance.h"
#include "measure/row_origin.h"
#include "measure/samples.h"
#include "measure/statistics.h"
#include "measure/test_control.h"
#include "measure/test_document.h"
#include "measure/test_session.h"
#include "measure/ui/gloss_list_model.h"
#include "ui/page_settings.h"

class QButtonGroup;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QTableView;

namespace lumetra {

class CGraphCtrl;
class CTestTool;
class PageLink;
class DetailState;
class Prompts;

class CPageGloss : public QWidget {
    Q_OBJECT
public:
    using Mode = gloss::TestMode;
    static constexpr Mode CollectStandard = Mode::CollectStandard;
    static constexpr Mode ManualTest = Mode::ManualTest;
    static constexpr Mode AutomaticTest = Mode::AutomaticTest;
    enum Command { CmdCollect = 32783, CmdManual = 32784, CmdAutomatic = 32785, CmdTest = 32793 };
    static constexpr int kUnlinkedRecordLimit = gloss::kUnlinkedRecordLimit;
    static constexpr int kV6V7RecordLimit = gloss::kV6V7RecordLimit;
    static constexpr int kRunRowCeiling = gloss::kRunRowCeiling;

    // prompts and detail stay owned by the caller and must outlive the page;
    // prompts may be null (message boxes and file dialogs are then used).
    CPageGloss(const TestPageSettings& settings, Prompts* prompts, DetailState& detail,
               QWidget* parent = nullptr);
    ~CPageGloss() override;

    void setLink(PageLink* link) { link_ = link; }
    void setCaption(const QString& caption);
    void setResourceDir(const QString& dir);
    // The workbook template to fill; unless told, the one of the user's
    // language beside the program (Template/Excel01.xls, _en, _TW).
    void setWorkbookTemplate(const QString& path) { workbookTemplate_ = path; }
    // The hint font of label 1009 (face, pixel height, width, weight) and the hint colours.
    void setHintFont(const QString& face, int height, int width, int weight);
    void setHintColours(const QColor& status, const QColor& tip);

    // ---- link ----
    void onLinked();
    void onUnlinked();
    void onReading(const gloss::Reading& reading);
    bool isLinked() const { return linked_; }

    // ---- test control ----
    void modeCommand(int command);
    void testPressed();
    Mode mode() const { return control_.mode(); }
    int interval() const { return control_.interval(); }
    int count() const { return control_.count(); }
    int remaining() const { return control_.remaining(); }
    int requestState() const { return int(control_.requestState()); }  // 0 none, 1 sent, 2 answered
    bool runActive() const { return control_.runActive(); }
    // The interval of a run has passed and the run waits for the previous answer.
    bool awaitingAnswer() const { return control_.awaitingAnswer(); }
    const gloss::TestControl& testControl() const { return control_; }
    int recordLimit() const { return session_.recordLimit(); }
    int sampleCounter() const { return session_.sampleCounter(); }
    void setSampleCounter(int n) { session_.setSampleCounter(n); }
    CTestTool& testTool() { return *tool_; }
    const QTimer& intervalTimer() const { return intervalTimer_; }
    QPoint testToolPosition() const;
    void setTestToolPosition(const QPoint& pos);

    // ---- rows and commands on them ----
    void setStandardFromLibrary(const gloss::StandardRecord& standard);
    // The add-to-library service of the standards library ("添加到标准库");
    // without one the button stays disabled.
    void setLibraryService(std::function<void(const gloss::StandardRecord&)> addToLibrary);
    void addSelectedToLibrary();
    const gloss::StandardRecord* currentStandard() const { return document().standard(); }
    int viewState() const { return viewState_; }
    bool hasRows() const { return document().count() > 0; }
    bool firstRowIsStandard() const { return document().hasStandard(); }
    void selectRow(int row);
    int selectedRow() const;
    void deleteSelected();
    void detailSelected();
    void setSelectedAsStandard();
    void setView(ViewMode view);
    ViewMode viewMode() const { return model_.view(); }
    void graphBack();
    void graphForward();

    // ---- file commands ----
    void newPage();
    bool openFile();
    bool openPath(const QString& path);  // the open command after its dialog
    // A file named from outside (the desktop, the command line): asks about
    // unsaved rows as Open does, then opens it; says so when it cannot.
    bool openFileAt(const QString& path);
    // Opens path as openPath does, and the rows then belong to no file (a
    // copy to look at or save anew, as an archived session).
    bool openAsNewDocument(const QString& path);
    bool saveFile();
    bool saveFileAs();
    bool askSaveIfChanged();
    QString filePath() const { return QString::fromStdString(session_.filePath()); }
    bool isChanged() const { return session_.changed(); }
    QString windowTitleText() const;

    // ---- the unsaved session ----
    // The journal keeps every change of unsaved work from the first one on;
    // saving, New, Open and the page's end end it.
    void setJournalPath(const QString& path);
    QString journalPath() const;
    bool hasUnendedSession() const;  // a journal a crash left behind
    // Takes the rows of that journal back as unsaved work; false when there is nothing to take.
    bool restoreSession();
    // Says that such a journal was found and asks whether to restore it;
    // the answer No sets it aside. True when rows were restored.
    bool offerSessionRestore();
    // Sets the journal aside (beside it, ".discarded") without taking it back.
    void discardSession();

    // ---- what the page shows (also for printing and tests) ----
    const gloss::TestDocument& document() const { return session_.document(); }
    // The work on the page as a file; it saves and opens through here.
    gloss::TestSession& session() { return session_; }
    const gloss::TestSession& session() const { return session_; }
    GlossListModel& listModel() { return model_; }
    const GlossListModel& listModel() const { return model_; }
    CGraphCtrl& graph() { return *graph_; }
    QTableView& listView() { return *list_; }
    float currentTolerance() const;
    QString statusLineText() const;
    QString statisticsLineText(int angle) const;
    bool statisticsLineVisible(int angle) const;
    QPushButton* button(int id) const;  // 1031, 1032, 1113, 1114, 1084, 1085, 1115 (capability)
    // The angle advice the status area was last given (None until the rows' level crosses a limit).
    gloss::AngleAdvice shownAngleAdvice() const { return shownAdvice_; }
    bool hintVisible() const;

signals:
    void titleChanged(const QString& title);
    void viewStateChanged(int viewState);
    // The user switched the view; PageGloss/DispRef keeps it (0 gloss, 1 reflectance).
    void viewSwitched(int dispRef);
    // A line for the main window's status area: the unsaved rows are no
    // longer kept safe on disk (a write of the journal failed), or are again.
    void statusText(const QString& text);
    // The rows were written to path (a test data file or a workbook).
    void saved(const QString& path);
    // The capability button was pressed: the shell opens the capability window.
    void capabilityRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // The trend graph's series: 20°, 60° and 85°.
    static constexpr int kSeriesIds[3] = {1, 2, 3};
    static QString pageText(int control);  // a control's text in dialog 132

    void buildControls();
    void layoutControls();
    void placeStatusLine();
    void placeStatisticsLines();
    int statisticsWidth() const;
    bool statisticsFitBeside() const;
    int leastListHeight() const;
    void setColumnWidths(bool linked);
    void fitLastColumn();
    void showControls(bool show);
    void updateButtons();
    void updateScrollButtons();
    void updateToolVisibility();
    void placeTestTool();
    void setChanged();
    void updateTitle();

    QString toleranceLine() const;  // with the current standard's tolerance
    QString toleranceLine(double tolerance) const;
    QString noStandardLine() const;
    void rewriteStatusLine();
    void showStatistics();
    void adviseAngle();  // says once in the status area when another angle would separate the samples better
    void setViewState(int viewState);

    // Row primitives.
    void insertStandardRow(const gloss::StandardRecord& standard);
    bool appendTestRow(const gloss::TestRecord& record, bool quietLimit = false);
    void removeStandardRow();
    void showLoadedRows();
    void addGraphItem(int row);
    void rebuildGraph();
    void tellRecordLimit();

    // Test control.
    bool sendRequest();
    void apply(const gloss::TestActions& actions);
    QString captionText(gloss::TestCaption caption) const;
    void setTestCaption(const QString& caption);
    void updateModeButton();
    void takeRestoredRows(const gloss::TestDocument& restored, const std::string& sourcePath);

    gloss::SessionInstrument sessionInstrument() const;
    gloss::xls::WorkbookWriteContext workbookWriting();
    gloss::xls::WorkbookMessages workbookReading();
    bool saveAt(const QString& path);
    void tellSaveFailure(const gloss::SaveResult& result);
    bool takeOpenedFile(const gloss::OpenedFile& file);  // after reading: the page takes it or says why not
    bool tellOpenFailure(const gloss::OpenedFile& file);
    int chooseStandard(const gloss::OpenedFile& file);
    void showOpenedFile(bool refused);
    void showNoFile();
    QString chooseSavePath();
    bool singleAngle() const;   // model "TR-300"
    bool narrowLayout() const;  // model "tr300"
    QString linkModel() const;

    std::unique_ptr<Prompts> ownPrompts_;
    Prompts* prompts_;
    DetailState& detailState_;
    PageLink* link_ = nullptr;
    QString caption_ = QStringLiteral("Kavelo");
    QString resourceDir_;
    QString workbookTemplate_;

    gloss::TestSession session_{{[this] { return sessionInstrument(); }, [this] { return workbookWriting(); },
                                 [this] { return workbookReading(); }}};
    GlossListModel model_{session_.document()};
    gloss::TestControl control_{[this] { return sendRequest(); }};
    QTableView* list_ = nullptr;
    CGraphCtrl* graph_ = nullptr;
    CTestTool* tool_ = nullptr;
    QLabel* status_ = nullptr;
    std::array<QLabel*, 3> statistics_{};
    QGroupBox* viewGroup_ = nullptr;
    QRadioButton* glossRadio_ = nullptr;
    QRadioButton* reflectanceRadio_ = nullptr;
    QLabel* legend_ = nullptr;
    QLabel* separator_ = nullptr;
    QPushButton* back_ = nullptr;
    QPushButton* forward_ = nullptr;
    QPushButton* addToLibrary_ = nullptr;
    std::function<void(const gloss::StandardRecord&)> libraryService_;
    QPushButton* setStandard_ = nullptr;
    QPushButton* delete_ = nullptr;
    QPushButton* detail_ = nullptr;
    QPushButton* capability_ = nullptr;
    QLabel* hintIcon_ = nullptr;
    QLabel* hintTitle_ = nullptr;
    QLabel* hintText_ = nullptr;

    std::optional<gloss::PageStatistics> shownStatistics_;
    gloss::AngleAdvice shownAdvice_ = gloss::AngleAdvice::None;

    int viewState_ = 0;
    bool linked_ = false;
    gloss::RowOrigin origin_ = gloss::RowOrigin::Idle;

    bool limitTold_ = false;
    QPoint toolPlace_{210, 210};    // where the user put the test tool
    bool statisticsBelow_ = false;  // the statistics lines lie under the group box
    QTimer intervalTimer_;          // the time between the requests of a run
};

}  // namespace lumetra
