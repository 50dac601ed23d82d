// The test page's widgets: building them, where they stand (the places come
// from test_page_layout.h), which of them show, and the floating test tool's place.
#include <QButtonGroup>
#include <QGroupBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTableView>
#include <algorithm>

#include "measure/chart/graph_ctrl.h"
#include "measure/ui/page_gloss.h"
#include "measure/ui/test_page_layout.h"
#include "measure/ui/test_tool.h"
#include "ui/text_ids.h"
#include "ui/ui_text.h"

namespace lumetra {

namespace {

// Every row is this tall; leastListHeight counts two rows of it, so the fixed section size set in
// buildControls and that sum stay in step.
constexpr int kRowHeight = 22;
// Gives the list its object name, "list1018".
constexpr int kListId = 1018;
// Colour of each trend series; entry a goes with entry a of kSeriesNames when buildControls adds
// the series.
const QColor kSeriesColours[3] = {QColor(187, 81, 83), QColor(153, 204, 0), QColor(85, 134, 190)};
constexpr int kSeriesNames[3] = {text::kColumn20, text::kColumn60, text::kColumn85};
// One starting width per list column; buildControls indexes it up to GlossListModel::ColumnCount,
// so that count must not exceed nine.
constexpr int kInitialWidths[9] = {120, 138, 68, 68, 68, 68, 68, 68, 68};
// Widths of the first eight columns once an instrument is linked; later columns keep theirs, and
// the filler column is refitted afterwards.
constexpr int kLinkedWidths[8] = {120, 138, 70, 70, 70, 70, 70, 70};
// The narrow linked set: a width of 0 shrinks columns 2, 3, 6 and 7 to nothing, while columns 4
// and 5 take 120 each.
constexpr int kNarrowWidths[8] = {120, 138, 0, 0, 120, 120, 0, 0};
// The statistics lines: a small fixed-pitch text (about 9 points).
constexpr int kStatisticsPixelSize = 12;

}  // namespace

// Looks up a text of the test page dialog by its control id.
QString CPageGloss::pageText(int control) {
    return dialogText(text::kTestPageDialog, control);
}

// Creates every child of the page once, with the page as parent; layoutControls returns early
// until list_ and hintIcon_ exist, so resizes before this call do nothing.
void CPageGloss::buildControls() {
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("status1101"));

    list_ = new QTableView(this);
    list_->setObjectName(QStringLiteral("list%1").arg(kListId));
    list_->setModel(&model_);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setShowGrid(false);
    list_->setWordWrap(false);
    list_->setContextMenuPolicy(Qt::NoContextMenu);
    list_->verticalHeader()->hide();
    // Rows keep one fixed height, so the two-row sum in leastListHeight is exact.
    list_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    list_->verticalHeader()->setDefaultSectionSize(kRowHeight);
    // The last section does not stretch; fitLastColumn sizes the filler column to the viewport
    // instead.
    list_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    list_->horizontalHeader()->setStretchLastSection(false);
    list_->horizontalHeader()->setHighlightSections(false);
    list_->setIconSize(QSize(16, 16));
    for (int c = 0; c < GlossListModel::ColumnCount; ++c) {
        list_->setColumnWidth(c, kInitialWidths[c]);
    }
    // A selection change, a model reset or removed rows each re-run updateButtons, so the row
    // buttons follow what is selected.
    connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { updateButtons(); });
    connect(&model_, &QAbstractItemModel::modelReset, this, [this] { updateButtons(); });
    connect(&model_, &QAbstractItemModel::rowsRemoved, this, [this] { updateButtons(); });
    // A double click does what the detail button does.
    connect(list_, &QTableView::doubleClicked, this, [this] { detailSelected(); });

    // Three statistics lines, named statistics1086 to statistics1088, in a fixed-pitch font so
    // their digits line up; statisticsWidth measures its sample with the first line's font.
    for (int a = 0; a < 3; ++a) {
        statistics_[std::size_t(a)] = new QLabel(this);
        statistics_[std::size_t(a)]->setObjectName(QStringLiteral("statistics%1").arg(1086 + a));
        QFont mono = statistics_[std::size_t(a)]->font();
        mono.setStyleHint(QFont::TypeWriter);
        // The families are tried in order, and the TypeWriter hint applies when none of them is
        // installed.
        mono.setFamilies({QStringLiteral("Noto Sans Mono CJK SC"), QStringLiteral("DejaVu Sans Mono"),
                          QStringLiteral("Monospace")});
        mono.setPixelSize(kStatisticsPixelSize);
        statistics_[std::size_t(a)]->setFont(mono);
    }

    viewGroup_ = new QGroupBox(pageText(text::kTestPageViewGroup), this);
    viewGroup_->setObjectName(QStringLiteral("group1098"));
    glossRadio_ = new QRadioButton(pageText(text::kTestPageGloss), this);
    reflectanceRadio_ = new QRadioButton(pageText(text::kTestPageReflectance), this);
    // The button group makes the two radios exclusive, with ids 0 and 1. Because clicked rather
    // than toggled is connected, only a click calls setView, and setChecked does not.
    auto* radios = new QButtonGroup(this);
    radios->addButton(glossRadio_, 0);
    radios->addButton(reflectanceRadio_, 1);
    connect(glossRadio_, &QRadioButton::clicked, this, [this] { setView(ViewMode::Gloss); });
    connect(reflectanceRadio_, &QRadioButton::clicked, this, [this] { setView(ViewMode::Reflectance); });

    legend_ = new QLabel(this);
    legend_->setObjectName(QStringLiteral("legend1030"));
    separator_ = new QLabel(this);
    separator_->setObjectName(QStringLiteral("separator1029"));
    // A one-pixel grey line; its length comes from the separator rectangle of the layout.
    separator_->setFixedHeight(1);
    separator_->setStyleSheet(QStringLiteral("background-color: rgb(200,200,200);"));

    back_ = new QPushButton(pageText(text::kTestPageBack), this);
    forward_ = new QPushButton(pageText(text::kTestPageForward), this);
    // Both arrow buttons keep a fixed width of 28 pixels.
    for (QPushButton* b : {back_, forward_}) {
        b->setFixedWidth(28);
    }
    connect(back_, &QPushButton::clicked, this, &CPageGloss::graphBack);
    connect(forward_, &QPushButton::clicked, this, &CPageGloss::graphForward);

    addToLibrary_ = new QPushButton(pageText(text::kTestPageAddToLibrary), this);
    setStandard_ = new QPushButton(pageText(text::kTestPageSetStandard), this);
    delete_ = new QPushButton(pageText(text::kTestPageDelete), this);
    detail_ = new QPushButton(pageText(text::kTestPageDetail), this);
    // Without the standards library the button is never enabled, and says why.
    addToLibrary_->setToolTip(uiText(text::kLibraryLater));
    connect(addToLibrary_, &QPushButton::clicked, this, &CPageGloss::addSelectedToLibrary);
    connect(setStandard_, &QPushButton::clicked, this, &CPageGloss::setSelectedAsStandard);
    connect(delete_, &QPushButton::clicked, this, &CPageGloss::deleteSelected);
    connect(detail_, &QPushButton::clicked, this, &CPageGloss::detailSelected);
    capability_ = new QPushButton(pageText(text::kTestPageCapability), this);
    capability_->setObjectName(QStringLiteral("capability"));
    connect(capability_, &QPushButton::clicked, this, &CPageGloss::capabilityRequested);

    graph_ = new CGraphCtrl(this);
    graph_->setObjectName(QStringLiteral("graph"));
    // Adds one series per entry of the colour and name tables, in their order.
    for (int a = 0; a < 3; ++a) {
        graph_->addSeries(kSeriesIds[a], kSeriesColours[a], uiText(kSeriesNames[a]));
    }
    graph_->setAxisTitle(uiText(text::kColumnName));

    hintIcon_ = new QLabel(this);
    hintIcon_->setObjectName(QStringLiteral("hint1046"));
    hintIcon_->setFixedSize(48, 48);
    hintTitle_ = new QLabel(pageText(text::kTestPageHintTitle), this);
    hintTitle_->setObjectName(QStringLiteral("hint1009"));
    hintText_ = new QLabel(pageText(text::kTestPageHintText), this);
    hintText_->setObjectName(QStringLiteral("hint1010"));

    // The floating tool starts hidden; updateToolVisibility shows it only while linked_ is set.
    // Its moved signal keeps toolPlace_ up to date, the spot that placeTestTool clamps from.
    tool_ = new CTestTool(this);
    tool_->hide();
    tool_->showMode(int(control_.mode()));
    tool_->testButton()->setText(uiText(text::kTestCaption));
    connect(tool_, &CTestTool::testClicked, this, &CPageGloss::testPressed);
    connect(tool_, &CTestTool::modeChosen, this, &CPageGloss::modeCommand);
    connect(tool_, &CTestTool::moved, this, [this](const QPoint& p) { toolPlace_ = p; });
}

void CPageGloss::setColumnWidths(bool linked) {
    // When linked, eight widths are applied, the narrow set when narrowLayout() holds; when not
    // linked, the widths stay as they are. Either way the filler column is refitted.
    if (linked) {
        const int* widths = narrowLayout() ? kNarrowWidths : kLinkedWidths;
        for (int c = 0; c < 8; ++c) {
            list_->setColumnWidth(c, widths[c]);
        }
    }
    fitLastColumn();
}

// Gives the filler column whatever the viewport leaves after the columns before it, never below 0:
// earlier columns adding to 678 leave it 122 in an 800-wide viewport, and 0 in a 600-wide one.
void CPageGloss::fitLastColumn() {
    int used = 0;
    for (int c = 0; c < GlossListModel::Filler; ++c) {
        used += list_->columnWidth(c);
    }
    list_->setColumnWidth(GlossListModel::Filler, std::max(0, list_->viewport()->width() - used));
}

int CPageGloss::statisticsWidth() const {
    // While the lines are empty, a line of three-digit values stands in, so
    // that the page does not rearrange itself at the first reading.
    const QFontMetrics fm(statistics_[0]->font());
    gloss::AngleStatistics typical;
    typical.mean = typical.maximum = typical.minimum = typical.spread = typical.deviation = 100.0;
    int widest = 0;
    for (int a = 0; a < 3; ++a) {
        // On a narrow linked page only the middle line counts, the one that showControls leaves
        // shown.
        if (a != 1 && narrowLayout() && linked_) {
            continue;
        }
        // Assumes the three line captions have consecutive text ids starting at kStatistics20.
        const QString sample = QString::fromStdString(
            gloss::formatStatisticsLine(uiText(text::kStatistics20 + a).toStdString(), typical));
        // A current text wider than the sample wins through the label's size hint.
        widest =
            std::max({widest, fm.horizontalAdvance(sample), statistics_[std::size_t(a)]->sizeHint().width()});
    }
    return widest;
}

bool CPageGloss::statisticsFitBeside() const {
    const int legendRight =
        capabilityButtonRight(viewSwitchRight(glossRadio_->sizeHint().width(),
                                              reflectanceRadio_->sizeHint().width(), legend_->width()),
                              capability_->sizeHint().width());
    return width() - kTestPagePlaces.margin - statisticsWidth() >= legendRight + kTestPagePlaces.margin;
}

int CPageGloss::leastListHeight() const {
    // The headings, two rows and the horizontal scroll bar.
    return list_->horizontalHeader()->sizeHint().height() + 2 * kRowHeight +
           list_->horizontalScrollBar()->sizeHint().height() + 2 * list_->frameWidth();
}

// Moves only the status line, fitted to its new text, without a full layout.
void CPageGloss::placeStatusLine() {
    status_->adjustSize();
    status_->move(statusLinePlace(width(), status_->size()).topLeft());
}

void CPageGloss::layoutControls() {
    // Does nothing until buildControls has run. Each control first fits its text; those sizes and
    // the beside-or-below choice feed layoutTestPage, whose rectangles are then applied.
    if (list_ == nullptr || hintIcon_ == nullptr) {
        return;
    }
    // The controls fit themselves to their texts first; where they stand
    // follows from those sizes.
    for (QWidget* w : std::initializer_list<QWidget*>{
             hintTitle_, hintText_, status_, glossRadio_, reflectanceRadio_, statistics_[0], statistics_[1],
             statistics_[2], detail_, delete_, setStandard_, addToLibrary_, capability_}) {
        w->adjustSize();
    }
    TestPageSizes sizes;
    sizes.page = size();
    sizes.hintIcon = hintIcon_->size();
    sizes.hintTitle = hintTitle_->size();
    sizes.hintText = hintText_->size();
    sizes.status = status_->size();
    sizes.glossRadio = glossRadio_->size();
    sizes.reflectanceRadio = reflectanceRadio_->size();
    sizes.legend = legend_->size();
    sizes.capability = capability_->size();
    for (std::size_t a = 0; a < statistics_.size(); ++a) {
        sizes.statistics[a] = statistics_[a]->size();
    }
    sizes.back = back_->size();
    sizes.forward = forward_->size();
    const std::array<QPushButton*, 4> rowButtons{detail_, delete_, setStandard_, addToLibrary_};
    for (std::size_t i = 0; i < rowButtons.size(); ++i) {
        sizes.rowButtons[i] = rowButtons[i]->size();
    }
    sizes.leastListHeight = leastListHeight();
    // Decided before layoutTestPage runs, since the band's height depends on it; kept in
    // statisticsBelow_ for later reads.
    sizes.statisticsBelow = !statisticsFitBeside();
    statisticsBelow_ = sizes.statisticsBelow;

    const TestPageGeometry g = layoutTestPage(sizes);
    hintIcon_->move(g.hintIcon.topLeft());
    hintTitle_->move(g.hintTitle.topLeft());
    hintText_->move(g.hintText.topLeft());
    status_->move(g.status.topLeft());
    list_->setGeometry(g.list);
    // Must follow the list's setGeometry, since the filler width depends on the new viewport
    // width.
    fitLastColumn();
    glossRadio_->move(g.glossRadio.topLeft());
    reflectanceRadio_->move(g.reflectanceRadio.topLeft());
    legend_->move(g.legend.topLeft());
    capability_->move(g.capability.topLeft());
    // The group box gets a full rectangle while the radios inside it are only moved; showControls
    // lowers it so that the radios stay in front.
    viewGroup_->setGeometry(g.viewGroup);
    for (std::size_t a = 0; a < statistics_.size(); ++a) {
        statistics_[a]->move(g.statistics[a].topLeft());
    }
    separator_->setGeometry(g.separator);
    back_->move(g.back.topLeft());
    forward_->move(g.forward.topLeft());
    for (std::size_t i = 0; i < rowButtons.size(); ++i) {
        rowButtons[i]->move(g.rowButtons[i].topLeft());
    }
    graph_->setGeometry(g.graph);
    updateScrollButtons();
}

// The statistics lines alone, after their texts changed within the same band.
void CPageGloss::placeStatisticsLines() {
    // Keeps the first line's current top and right-aligns each line to the margin, one pitch
    // apart: a top of 300 gives 300, 313 and 326.
    const int top = statistics_[0]->y();
    for (std::size_t a = 0; a < statistics_.size(); ++a) {
        QLabel* line = statistics_[a];
        line->adjustSize();
        line->move(width() - kTestPagePlaces.margin - line->width(),
                   top + kTestPagePlaces.statisticsPitch * int(a));
    }
}

// The page is laid out again first, and then the tool is pulled back inside the new size.
void CPageGloss::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutControls();
    placeTestTool();
}

void CPageGloss::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The tool's visibility is settled again each time the page is shown.
    updateToolVisibility();
}

void CPageGloss::showControls(bool show) {
    // With true, the working controls are shown and the not-linked hint is hidden; with false, the
    // reverse.
    for (QWidget* c : std::initializer_list<QWidget*>{
             list_, status_, statistics_[0], statistics_[1], statistics_[2], viewGroup_, glossRadio_,
             reflectanceRadio_, legend_, separator_, back_, forward_, addToLibrary_, setStandard_, delete_,
             detail_, capability_, graph_}) {
        c->setVisible(show);
    }
    // On a narrow linked page only the middle statistics line stays, matching what statisticsWidth
    // measures.
    if (show && narrowLayout() && linked_) {
        statistics_[0]->hide();
        statistics_[2]->hide();
    }
    hintIcon_->setVisible(!show);
    hintTitle_->setVisible(!show);
    hintText_->setVisible(!show);
    viewGroup_->lower();
    layoutControls();  // the statistics lines shown may differ
}

bool CPageGloss::hintVisible() const {
    // isHidden reads the widget's own hidden flag, so the answer holds even while the page itself
    // is not shown.
    return !hintTitle_->isHidden();
}

void CPageGloss::updateToolVisibility() {
    tool_->setVisible(linked_);
}

QPoint CPageGloss::testToolPosition() const {
    return toolPlace_;
}

void CPageGloss::setTestToolPosition(const QPoint& pos) {
    // The spot is stored first, so later resizes clamp from it, and then the tool is moved.
    toolPlace_ = pos;
    placeTestTool();
}

// The tool stands where the user put it, pulled inside while the page is
// smaller than that; the place itself is kept, so that the tool goes back to
// it when the page grows again (a page not yet laid out is tiny).
void CPageGloss::placeTestTool() {
    QPoint p = toolPlace_;
    // Example: on a page of 400 by 300 with a tool of 120 by 80, a place of (500, 20) moves the
    // tool to (280, 20), while toolPlace_ stays (500, 20). With zero width or height, the raw
    // place is used.
    if (width() > 0 && height() > 0) {
        p.setX(std::clamp(p.x(), 0, std::max(0, width() - tool_->width())));
        p.setY(std::clamp(p.y(), 0, std::max(0, height() - tool_->height())));
    }
    tool_->move(p);
}

QString CPageGloss::statisticsLineText(int angle) const {
    // at() throws std::out_of_range for an angle outside 0 to 2.
    return statistics_.at(std::size_t(angle))->text();
}

bool CPageGloss::statisticsLineVisible(int angle) const {
    // Reads the hidden flag, as hintVisible does, so the answer does not depend on the page being
    // shown.
    return !statistics_.at(std::size_t(angle))->isHidden();
}

}  // namespace lumetra
