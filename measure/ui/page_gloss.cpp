/*
 * Shows one measuring session as a list, a trend graph, a status line and statistics, all kept in
 * step with the session's document. `model_` observes the document, so the list follows each
 * document change. The page mirrors every row into `graph_` at the same index, with row 0 as the
 * standard when there is one. Instrument readings arrive in `onReading`, which replaces the
 * standard or appends a test row. Link changes and the interval timer go through `control_`, and
 * whatever it returns is passed to `apply`. Each edit then marks the session changed, which
 * refreshes the window title.
 */
#include "measure/ui/page_gloss.h"

#include <QDir>
#include <QIcon>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <algorithm>

#include "measure/chart/graph_ctrl.h"
#include "measure/detail/data_dlg.h"
#include "measure/ui/page_link.h"
#include "measure/ui/test_tool.h"
#include "ui/app_paths.h"
#include "ui/prompts.h"
#include "ui/text_ids.h"
#include "ui/ui_text.h"

namespace lumetra {

namespace {

// Angle 0 gives the 20° value and 1 the 60° value. Every other index, 2 included, gives the 85°
// value.
float angleValue(const gloss::Reading& r, int angle) {
    return angle == 0 ? r.gloss20 : angle == 1 ? r.gloss60 : r.gloss85;
}

// Red comes from the lowest byte, green from the next and blue from the third; the top byte is
// dropped. For example, 0x00FF8040 gives red 0x40, green 0x80 and blue 0xFF.
QColor fromWindowsColour(int value) {
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

}  // namespace

CPageGloss::CPageGloss(const TestPageSettings& settings, Prompts* prompts, DetailState& detail,
                       QWidget* parent)
    : QWidget(parent), prompts_(prompts), detailState_(detail) {
    // Without a caller's `Prompts`, the page owns one, so `prompts_` is never null after
    // construction.
    if (prompts_ == nullptr) {
        ownPrompts_ = std::make_unique<Prompts>();
        prompts_ = ownPrompts_.get();
    }
    resourceDir_ = appPaths().resource(QStringLiteral("res"));
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);

    // The model is registered before any standard or view is set on the document, so the list sees
    // every change; the destructor removes it again.
    session_.document().addObserver(&model_);
    // A precise timer: a run's first request must not come before its interval.
    intervalTimer_.setTimerType(Qt::PreciseTimer);
    intervalTimer_.setSingleShot(true);
    // An elapsed interval takes the same path as the other run events: `control_` decides and
    // `apply` carries out the result.
    connect(&intervalTimer_, &QTimer::timeout, this, [this] { apply(control_.intervalElapsed()); });

    buildControls();

    // The view the user chose last time; a missing key selects reflectance.
    const ViewMode view = settings.dispRef != 0 ? ViewMode::Reflectance : ViewMode::Gloss;
    // The model and the document get the same view, so the list's columns and the stored document
    // agree from the start.
    model_.setInitialView(view);
    session_.document().setReflectance(view == ViewMode::Reflectance);
    (view == ViewMode::Gloss ? glossRadio_ : reflectanceRadio_)->setChecked(true);
    graph_->setUnitText(uiText(view == ViewMode::Gloss ? text::kUnitGloss : text::kUnitReflectance));
    rewriteStatusLine();

    const StatusFont& font = settings.statusFont;
    setHintFont(font.faceName, font.height, font.width, font.weight);
    setHintColours(fromWindowsColour(font.color), fromWindowsColour(font.tipColor));
    setTestToolPosition(settings.testToolPos);
    // A detail dialog opened from any page sets the current tolerance; the line shows it.
    connect(&detailState_, &DetailState::toleranceChanged, this, [this](float tolerance) {
        // The line is placed again after its text changes. The tolerance text is used only while a
        // standard row exists.
        status_->setText(model_.standard() != nullptr ? toleranceLine(tolerance) : noStandardLine());
        placeStatusLine();
    });

    // The state is assigned directly rather than through `setViewState`, so no `viewStateChanged`
    // is emitted during construction; 0 is the unlinked, empty state that `onUnlinked` also uses.
    viewState_ = 0;
    showControls(false);
    updateButtons();
    updateScrollButtons();
    // Loads the icons and legend from `resourceDir_` and lays the controls out.
    setResourceDir(resourceDir_);
}

CPageGloss::~CPageGloss() {
    // The page ends with the program or its window: unsaved work was either
    // saved or given up by then, so its journal goes.
    session_.endJournal();
    // The observer goes only after the journal has ended.
    session_.document().removeObserver(&model_);
}

void CPageGloss::setCaption(const QString& caption) {
    caption_ = caption;
    updateTitle();
}

void CPageGloss::setResourceDir(const QString& dir) {
    resourceDir_ = dir;
    const QDir res(dir);
    const QIcon flag(res.filePath(QStringLiteral("flag.ico")));
    model_.setFlagIcon(flag);
    tool_->setTestIcon(QIcon(res.filePath(QStringLiteral("gear.ico"))));
    hintIcon_->setPixmap(QIcon(res.filePath(QStringLiteral("UnLink.ico"))).pixmap(48, 48));
    const QPixmap legend(res.filePath(QStringLiteral("pagegloss_exp.bmp")));
    legend_->setPixmap(legend);
    // A legend bitmap that fails to load gives a null pixmap; the label then keeps a 1×20 size, so
    // the layout still reserves its height.
    legend_->setFixedSize(legend.isNull() ? QSize(1, 20) : legend.size());
    layoutControls();
}

void CPageGloss::setHintFont(const QString& face, int height, int width, int weight) {
    QFont font;
    // The two CJK families follow the configured face as fallbacks for the Chinese hint text.
    font.setFamilies({face, QStringLiteral("Noto Sans CJK SC"), QStringLiteral("WenQuanYi Zen Hei")});
    font.setPixelSize(std::max(1, height));
    // The weight is clamped into Qt's range of 1 to 1000, and the pixel size is at least 1.
    font.setWeight(QFont::Weight(std::clamp(weight, 1, 1000)));
    // The configured character width is kept as the ratio of width to height.
    if (height > 0 && width > 0) {
        // Integer arithmetic, then clamped. Height 16 with width 8 gives 100 (no stretch); height
        // 20 with width 6 gives 60; width 20 with height 10 gives 400, which is cut to 200.
        // Without a positive width and height the default stretch stays.
        font.setStretch(std::clamp(width * 200 / height, 50, 200));
    }
    hintTitle_->setFont(font);
    // The title takes its size from the new font before `layoutControls` places it.
    hintTitle_->adjustSize();
    layoutControls();
}

void CPageGloss::setHintColours(const QColor& status, const QColor& tip) {
    QPalette p = hintTitle_->palette();
    p.setColor(QPalette::WindowText, status);
    hintTitle_->setPalette(p);
    p = hintText_->palette();
    p.setColor(QPalette::WindowText, tip);
    hintText_->setPalette(p);
}

QString CPageGloss::linkModel() const {
    return link_ != nullptr ? link_->model() : QString();
}
// The comparisons are exact and case-sensitive, so `singleAngle` and `narrowLayout` match
// different model strings. Both are false without a link.
bool CPageGloss::singleAngle() const {
    return linkModel() == QLatin1String("TR-300");
}
bool CPageGloss::narrowLayout() const {
    return linkModel() == QLatin1String("tr300");
}

void CPageGloss::updateButtons() {
    const bool selected = selectedRow() >= 0;
    detail_->setEnabled(selected);
    delete_->setEnabled(selected);
    setStandard_->setEnabled(selected);
    // Adding to the library needs a selected row and a library service.
    addToLibrary_->setEnabled(selected && libraryService_);
}

void CPageGloss::setLibraryService(std::function<void(const gloss::StandardRecord&)> addToLibrary) {
    libraryService_ = std::move(addToLibrary);
    // The tool tip explains the disabled button only while no service is set; with a service it is
    // cleared.
    addToLibrary_->setToolTip(libraryService_ ? QString() : uiText(text::kLibraryLater));
    updateButtons();
}

void CPageGloss::addSelectedToLibrary() {
    const int row = selectedRow();
    if (row < 0 || !libraryService_) {
        return;
    }
    // The standard row goes as it is; a test row under its number, with the
    // current standard's tolerance.
    gloss::StandardRecord b;
    // Row 0 is the standard only when the model has one; otherwise row 0 is a test row like any
    // other.
    if (row == 0 && model_.hasStandard()) {
        b = *model_.standard();
    } else if (const auto* test = std::get_if<gloss::TestRecord>(&model_.sample(row))) {
        // The name is the row's shown number, cut to six characters: 1234567 becomes "123456".
        b.setName(std::to_string(gloss::rowNumber(row, model_.hasStandard())).substr(0, 6));
        b.setReading(test->reading());
        b.setTime(test->time());
        b.setTolerance(model_.standard() != nullptr ? model_.standard()->tolerance()
                                                    : gloss::kPageStandardTolerance);
    } else {
        return;
    }
    // The dialog edits `b` through a pointer. `b` outlives the dialog, and only an accepted dialog
    // sends the edited record to the service.
    CDataDlg dialog(detailState_, DetailOrigin::AddToLibrary, this);
    dialog.setCaption(uiText(text::kAddToLibrary));
    dialog.setModel(linkModel());
    dialog.setStandard(&b);
    dialog.setEditingValues(true);
    if (prompts_->run(dialog)) {
        libraryService_(b);
    }
}

void CPageGloss::updateScrollButtons() {
    const int first = graph_->firstVisible();
    back_->setEnabled(first > 0);
    // Forward stays enabled while items lie beyond the window. With 30 items, first 20 and 10
    // visible, 20 + 10 is not below 30, so it is disabled.
    forward_->setEnabled(first + graph_->visibleCount() < graph_->itemCount());
}

void CPageGloss::graphBack() {
    // The same bounds as the buttons' enabled state, so an extra click at either end changes
    // nothing.
    if (graph_->firstVisible() > 0) {
        graph_->setFirstVisible(graph_->firstVisible() - 1);
    }
    updateScrollButtons();
}

void CPageGloss::graphForward() {
    if (graph_->firstVisible() + graph_->visibleCount() < graph_->itemCount()) {
        graph_->setFirstVisible(graph_->firstVisible() + 1);
    }
    updateScrollButtons();
}

QPushButton* CPageGloss::button(int id) const {
    // Maps control numbers to the page's buttons; any other number gives null.
    switch (id) {
        case 1031:
            return detail_;
        case 1032:
            return delete_;
        case 1113:
            return setStandard_;
        case 1114:
            return addToLibrary_;
        case 1084:
            return back_;
        case 1085:
            return forward_;
        case text::kTestPageCapability:
            return capability_;
        default:
            return nullptr;
    }
}

// ---------------------------------------------------------------- title

// The journal is on disk before the page repaints.
void CPageGloss::setChanged() {
    session_.markChanged();
    updateTitle();
}

void CPageGloss::setViewState(int viewState) {
    // Emits only on a real change of state.
    if (viewState_ == viewState) {
        return;
    }
    viewState_ = viewState;
    emit viewStateChanged(viewState_);
}

QString CPageGloss::windowTitleText() const {
    const QString path = filePath();
    // For example, caption "Gloss" and path "a.vkg" give "Gloss - [a.vkg]", or "Gloss - [a.vkg *]"
    // while changes are unsaved.
    return isChanged() ? QStringLiteral("%1 - [%2 *]").arg(caption_, path)
                       : QStringLiteral("%1 - [%2]").arg(caption_, path);
}

void CPageGloss::updateTitle() {
    const QString title = windowTitleText();
    // When the page is its own top-level window its title is left alone, but the signal goes out
    // either way.
    if (window() != this) {
        window()->setWindowTitle(title);
    }
    emit titleChanged(title);
}

// ---------------------------------------------------------------- rows

int CPageGloss::selectedRow() const {
    const QModelIndexList rows = list_->selectionModel()->selectedRows();
    // The first selected row, or -1 when nothing is selected.
    return rows.isEmpty() ? -1 : rows.front().row();
}

void CPageGloss::selectRow(int row) {
    // Any index outside the model, -1 included, clears the selection; the buttons follow in both
    // cases.
    if (row < 0 || row >= model_.count()) {
        list_->clearSelection();
    } else {
        list_->selectionModel()->setCurrentIndex(
            model_.index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    updateButtons();
}

void CPageGloss::addGraphItem(int row) {
    // The graph item takes the row's index and its number text, so graph items and list rows stay
    // index for index.
    const int item = graph_->insertItem(row, model_.cellText(row, GlossListModel::Number));
    const gloss::Reading r = gloss::readingOf(model_.sample(row));
    // A single-angle instrument gets one point at position 0, holding the 60° value under the 60°
    // series id. Others get three points in angle order.
    if (singleAngle()) {
        graph_->addPoint(item, 0, GlossListModel::inView(model_.view(), 1, r.gloss60), kSeriesIds[1]);
        return;
    }
    for (int a = 0; a < 3; ++a) {
        graph_->addPoint(item, a, GlossListModel::inView(model_.view(), a, angleValue(r, a)), kSeriesIds[a]);
    }
}

void CPageGloss::rebuildGraph() {
    const int first = graph_->firstVisible();
    graph_->removeAll();
    for (int i = 0; i < model_.count(); ++i) {
        addGraphItem(i);
    }
    // Keeps the old scroll position but no later than the last full page. First 15 with 12 items
    // and 10 visible gives min(15, 2) = 2.
    graph_->setFirstVisible(std::min(first, std::max(0, graph_->itemCount() - graph_->visibleCount())));
    updateScrollButtons();
}

void CPageGloss::insertStandardRow(const gloss::StandardRecord& standard) {
    // The angle count is set before the document changes, so the observing model knows it when it
    // sees the new row.
    model_.setSingleAngle(singleAngle());
    session_.document().setStandard(standard);
    // The standard is row 0, so the list and the graph both go back to their start to show it.
    list_->scrollToTop();
    selectRow(0);
    rewriteStatusLine();
    addGraphItem(0);
    graph_->setFirstVisible(0);
    updateScrollButtons();
}

gloss::SessionInstrument CPageGloss::sessionInstrument() const {
    gloss::SessionInstrument instrument;
    // Without a link the instrument is returned with its defaults and is not marked present.
    if (link_ != nullptr) {
        instrument.present = true;
        instrument.linked = linked_;
        instrument.version = link_->version().toStdString();
        instrument.model = link_->model().toStdString();
        instrument.capacity = {link_->standardsCapacity(), link_->recordsPerStandard()};
    }
    return instrument;
}

void CPageGloss::tellRecordLimit() {
    if (limitTold_) {
        return;
    }
    // The flag is set before the prompt, so the message appears only while `limitTold_` is false.
    limitTold_ = true;
    QString message = uiText(text::kRecordLimit);
    // The text's `ntemp` placeholder becomes the limit itself.
    message.replace(QStringLiteral("ntemp"), QString::number(recordLimit()));
    prompts_->tell(this, uiText(text::kNotice), message);
}

bool CPageGloss::appendTestRow(const gloss::TestRecord& record, bool quietLimit) {
    gloss::TestDocument& document = session_.document();
    // Only test rows count against the limit. A refused row still goes to `control_`, and
    // `quietLimit` only suppresses the message.
    if (document.testCount() >= recordLimit()) {
        apply(control_.rowRefused());
        if (!quietLimit) {
            tellRecordLimit();
        }
        return false;
    }
    model_.setSingleAngle(singleAngle());
    // The document returns the new row's index, which the graph item then takes.
    const int row = document.appendTest(record);
    selectRow(row);
    list_->scrollToBottom();
    addGraphItem(row);
    graph_->showLastPage();
    updateScrollButtons();
    return true;
}

void CPageGloss::removeStandardRow() {
    // The graph loses item 0 only when a standard was actually removed, which keeps items aligned
    // with rows.
    if (session_.document().removeStandard()) {
        graph_->removeItem(0);
    }
}

// List, graph and statistics after the document took a whole set of rows
// (a file, a restored session): as if each row had been added in turn.
void CPageGloss::showLoadedRows() {
    graph_->removeAll();
    for (int i = 0; i < document().count(); ++i) {
        addGraphItem(i);
    }
    // With test rows the newest page is shown; a document holding at most the standard starts at
    // the first item.
    if (document().testCount() > 0) {
        graph_->showLastPage();
    } else {
        graph_->setFirstVisible(0);
    }
    rewriteStatusLine();
    list_->scrollToTop();
    selectRow(0);
    showStatistics();
    updateScrollButtons();
}

void CPageGloss::setStandardFromLibrary(const gloss::StandardRecord& standard) {
    removeStandardRow();
    gloss::StandardRecord s = standard;
    // Library standards carry a system-clock time; the page keeps LocalSeconds.
    s.setTime(gloss::rowInsertionTime(origin_, true, standard.time()));
    insertStandardRow(s);
    showStatistics();
    setChanged();
    // The controls are shown even without a link, because the page now holds a row.
    showControls(true);
    updateToolVisibility();
}

void CPageGloss::deleteSelected() {
    const int row = selectedRow();
    // No selection and the standard row both end here with the cannot-delete notice.
    if (row < 0 || (row == 0 && model_.hasStandard())) {
        prompts_->tell(this, uiText(text::kNotice), uiText(text::kCannotDeleteStandard));
        return;
    }
    if (prompts_->ask(this, uiText(text::kNotice), uiText(text::kAskDelete),
                      QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes) {
        return;
    }
    // The graph is rebuilt after the removal because every later row's index shifts down by one.
    session_.document().removeAt(row);
    selectRow(-1);
    setChanged();
    model_.refreshComparisons();
    showStatistics();
    rebuildGraph();
}

void CPageGloss::detailSelected() {
    const int row = selectedRow();
    if (row < 0) {
        return;
    }
    CDataDlg dialog(detailState_, DetailOrigin::TestPageDetail, this);
    dialog.setModel(linkModel());
    if (row == 0 && model_.hasStandard()) {
        // The standard is edited on a copy; the document gets it back only if the dialog is
        // accepted.
        gloss::StandardRecord edited = *model_.standard();
        dialog.setStandard(&edited);
        dialog.setEditingValues(true);
        if (!prompts_->run(dialog)) {
            return;
        }
        session_.document().setStandard(edited);
        // The label is set before `rebuildGraph`, which in turn takes all labels from the model.
        graph_->setItemLabel(0, model_.cellText(0, GlossListModel::Number));
        setChanged();
        model_.refreshComparisons();
        rewriteStatusLine();
        showStatistics();
        rebuildGraph();
        return;
    }
    const auto* test = std::get_if<gloss::TestRecord>(&model_.sample(row));
    if (test == nullptr) {
        return;
    }
    // The dialog gets a copy of the standard, or null when there is none, so it cannot alter the
    // document's standard.
    std::optional<gloss::StandardRecord> standard;
    if (model_.standard() != nullptr) {
        standard = *model_.standard();
    }
    dialog.setStandard(standard ? &*standard : nullptr);
    dialog.setTest(*test, QString::number(gloss::rowNumber(row, model_.hasStandard())));
    // An accepted test dialog only marks the session changed; the row itself is not replaced here.
    if (prompts_->run(dialog)) {
        setChanged();
    }
}

void CPageGloss::setSelectedAsStandard() {
    const int row = selectedRow();
    if (row < 0) {
        return;
    }
    if (!(row == 0 && model_.hasStandard())) {
        gloss::TestDocument& document = session_.document();
        // The sample is copied before `removeAt`, because the row is gone afterwards.
        const gloss::TestSample chosen = document.sample(row);
        // The chosen row is removed while the old standard still sits at row 0, so `row` still
        // names it.
        document.removeAt(row);
        if (const gloss::StandardRecord* old = document.standard()) {
            const gloss::TestRecord demoted = gloss::makeTest(old->reading(), old->time());
            document.removeStandard();
            // The old standard becomes a test row at the end, with its own time, through the same
            // limit check as new readings.
            appendTestRow(demoted);
        }
        insertStandardRow(gloss::makeStandard(gloss::readingOf(chosen), gloss::timeOf(chosen)));
    }
    setChanged();
    model_.refreshComparisons();
    rewriteStatusLine();
    showStatistics();
    // The steps above change the document without touching the graph in step, so the graph is
    // rebuilt from the document here.
    rebuildGraph();
}

void CPageGloss::setView(ViewMode view) {
    (view == ViewMode::Gloss ? glossRadio_ : reflectanceRadio_)->setChecked(true);
    graph_->setUnitText(uiText(view == ViewMode::Gloss ? text::kUnitGloss : text::kUnitReflectance));
    emit viewSwitched(int(view));
    model_.setSingleAngle(singleAngle());
    model_.setView(view);
    session_.document().setReflectance(view == ViewMode::Reflectance);
    if (model_.count() == 0) {
        rewriteStatusLine();
        return;
    }
    // Points are updated in place with the values converted to the new view; the loop stops at the
    // shorter of list and graph.
    for (int i = 0; i < model_.count() && i < graph_->itemCount(); ++i) {
        const gloss::Reading r = gloss::readingOf(model_.sample(i));
        if (singleAngle()) {
            graph_->setPoint(i, 0, GlossListModel::inView(view, 1, r.gloss60), kSeriesIds[1]);
            continue;
        }
        for (int a = 0; a < 3; ++a) {
            graph_->setPoint(i, a, GlossListModel::inView(view, a, angleValue(r, a)), kSeriesIds[a]);
        }
    }
    const gloss::StandardRecord* s = model_.standard();
    // A standard whose tolerance is -1 shows the no-standard line instead of the tolerance line.
    if (s != nullptr && s->tolerance() == -1.0f) {
        status_->setText(noStandardLine());
    } else {
        rewriteStatusLine();
    }
    showStatistics();
}

// ---------------------------------------------------------------- link

void CPageGloss::onLinked() {
    linked_ = true;
    // State 1 is the linked state; `onUnlinked` uses 0 and 2.
    setViewState(1);
    model_.setSingleAngle(singleAngle());
    showControls(true);
    setColumnWidths(true);
    const bool narrow = narrowLayout();
    // The narrow layout hides the 20° and 85° statistics and graph series, leaving 60°.
    statistics_[0]->setVisible(!narrow);
    statistics_[2]->setVisible(!narrow);
    graph_->setSeriesVisible(kSeriesIds[0], !narrow);
    graph_->setSeriesVisible(kSeriesIds[2], !narrow);
    // A request left unanswered by the previous link must not keep the button disabled.
    control_.linkChanged();
    apply({});
    updateToolVisibility();
}

void CPageGloss::onUnlinked() {
    linked_ = false;
    // Unlinked with no rows hides the controls (state 0); with rows they stay shown for viewing
    // (state 2).
    if (model_.count() == 0) {
        setViewState(0);
        showControls(false);
    } else {
        setViewState(2);
        showControls(true);
    }
    control_.linkChanged();
    apply({});
    updateToolVisibility();
}

void CPageGloss::onReading(const gloss::Reading& reading) {
    // The row first: a row the record limit refuses stops the run's timing
    // before the answer could let its next request go.
    if (control_.mode() == CollectStandard) {
        // Collecting a standard replaces the existing standard row, whose graph item goes with it.
        removeStandardRow();
        insertStandardRow(gloss::makeStandard(reading));
        model_.refreshComparisons();
        rewriteStatusLine();
        setChanged();
        showStatistics();
    } else {
        // The sample is counted even when the record limit then refuses the row.
        session_.countSample();
        appendTestRow(gloss::makeTest(reading));
        setChanged();
        showStatistics();
    }
    // The answer reaches `control_` only after the row was handled.
    apply(control_.answerArrived());
}

}  // namespace lumetra
