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
//   currentStandard(), viewState(), hasRows(), firstRowIsStandard(): command states
//   windowTitleText() / titleChanged: the main window's caption
//   testToolPosition() / setTestToolPosition(): kept under TestTool/PosX, PosY
// Printing reads listModel(), graph() and currentTolerance().
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "gloss_list_model.h"
#include "measure/row_origin.h"
#include "measure/samples.h"
#include "measure/statistics.h"
#include "page_settings.h"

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
    enum Mode { CollectStandard = 0, ManualTest = 1, AutomaticTest = 2 };
    enum Command { CmdCollect = 32783, CmdManual = 32784, CmdAutomatic = 32785, CmdTest = 32793 };
    static constexpr int kUnlinkedRecordLimit = 10000;
    static constexpr int kV6V7RecordLimit = 100;
    static constexpr int kRunRowCeiling = 1000;

    // prompts and detail stay owned by the caller and must outlive the page;
    // prompts may be null (message boxes and file dialogs are then used).
    CPageGloss(const TestPageSettings& settings, Prompts* prompts, DetailState& detail, QWidget* parent = nullptr);
    ~CPageGloss() override;

    void setLink(PageLink* link) { link_ = link; }
    void setCaption(const QString& caption);
    void setResourceDir(const QString& dir);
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
    int mode() const { return mode_; }
    int interval() const { return interval_; }
    int count() const { return count_; }
    int remaining() const { return remaining_; }
    int requestState() const { return requestState_; }
    bool runActive() const { return remaining_ >= 1; }
    int recordLimit() const;
    int sampleCounter() const { return sampleCounter_; }
    void setSampleCounter(int n) { sampleCounter_ = n; }
    CTestTool& testTool() { return *tool_; }
    const QTimer& intervalTimer() const { return intervalTimer_; }
    const QTimer& pollTimer() const { return pollTimer_; }
    QPoint testToolPosition() const;
    void setTestToolPosition(const QPoint& pos);

    // ---- rows and commands on them ----
    void setStandardFromLibrary(const gloss::StandardRecord& standard);
    // The add-to-library service of the standards library ("添加到标准库");
    // without one the button stays disabled.
    void setLibraryService(std::function<void(const gloss::StandardRecord&)> addToLibrary);
    void addSelectedToLibrary();
    const gloss::StandardRecord* currentStandard() const { return model_.standard(); }
    int viewState() const { return viewState_; }
    bool hasRows() const { return model_.count() > 0; }
    bool firstRowIsStandard() const { return model_.hasStandard(); }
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
    bool saveFile();
    bool saveFileAs();
    bool askSaveIfChanged();
    QString filePath() const { return filePath_; }
    bool isChanged() const { return changed_; }
    QString windowTitleText() const;

    // ---- what the page shows (also for printing and tests) ----
    GlossListModel& listModel() { return model_; }
    const GlossListModel& listModel() const { return model_; }
    CGraphCtrl& graph() { return *graph_; }
    QTableView& listView() { return *list_; }
    float currentTolerance() const;
    QString statusLineText() const;
    QString statisticsLineText(int angle) const;
    bool statisticsLineVisible(int angle) const;
    QPushButton* button(int id) const;  // 1031, 1032, 1113, 1114, 1084, 1085
    bool hintVisible() const;

signals:
    void titleChanged(const QString& title);
    // The user switched the view; PageGloss/DispRef keeps it (0 gloss, 1 reflectance).
    void viewSwitched(int dispRef);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildControls();
    void layoutControls();
    void placeStatusLine();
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
    void setChanged(bool changed);
    void updateTitle();

    QString toleranceLine() const;  // with the current standard's tolerance
    QString toleranceLine(double tolerance) const;
    QString noStandardLine() const;
    void rewriteStatusLine();
    void recomputeStatistics();
    void showStatistics();

    // Row primitives.
    void insertStandardRow(const gloss::StandardRecord& standard);
    bool appendTestRow(const gloss::TestRecord& record, bool quietLimit = false);
    void removeStandardRow();
    void clearRows();
    void addGraphItem(int row);
    void rebuildGraph();
    void tellRecordLimit();

    // Test control.
    void onTestCommand();
    void requestMeasurement();
    void intervalFired();
    void pollFired();
    void setTestCaption(const QString& caption);
    void updateModeButton();

    bool saveTo(const QString& path);
    bool chooseSavePath();
    bool singleAngle() const;   // model "TR-300"
    bool narrowLayout() const;  // model "tr300"
    QString linkModel() const;

    std::unique_ptr<Prompts> ownPrompts_;
    Prompts* prompts_;
    DetailState& detailState_;
    PageLink* link_ = nullptr;
    QString caption_ = QStringLiteral("Kavelo");
    QString resourceDir_;

    GlossListModel model_;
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
    QLabel* hintIcon_ = nullptr;
    QLabel* hintTitle_ = nullptr;
    QLabel* hintText_ = nullptr;

    gloss::StatisticsAccumulator statistics_acc_;
    std::optional<gloss::PageStatistics> shownStatistics_;

    QString filePath_;
    bool changed_ = false;
    int viewState_ = 0;
    bool linked_ = false;
    gloss::RowOrigin origin_ = gloss::RowOrigin::Idle;

    int mode_ = CollectStandard;
    int interval_ = 5;
    int count_ = 10;
    int remaining_ = 0;
    bool firstOfRun_ = false;
    int requestState_ = 0;
    int sampleCounter_ = 0;
    bool limitTold_ = false;
    QPoint toolPlace_{210, 210};    // where the user put the test tool
    bool statisticsBelow_ = false;  // the statistics lines lie under the group box
    QTimer intervalTimer_;
    QTimer pollTimer_;
};

}  // namespace lumetra
