#include "page_gloss.h"

#include <QButtonGroup>
#include <QCoreApplication>
#include <QDir>
#include <QGroupBox>
#include <QHeaderView>
#include <QIcon>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTableView>
#include <QToolButton>
#include <algorithm>

#include "app_paths.h"
#include "data_dlg.h"
#include "graph_ctrl.h"
#include "measure/reflectance.h"
#include "page_link.h"
#include "prompts.h"
#include "test_settings_dlg.h"
#include "test_tool.h"
#include "ui/text_ids.h"
#include "ui_text.h"

namespace lumetra {

namespace {

constexpr int kRowHeight = 22;
constexpr int kListId = 1018;
constexpr int kSeriesIds[3] = {1, 2, 3};
const QColor kSeriesColours[3] = {QColor(187, 81, 83), QColor(153, 204, 0), QColor(85, 134, 190)};
constexpr int kSeriesNames[3] = {text::kColumn20, text::kColumn60, text::kColumn85};
constexpr int kInitialWidths[9] = {120, 138, 68, 68, 68, 68, 68, 68, 68};
constexpr int kLinkedWidths[8] = {120, 138, 70, 70, 70, 70, 70, 70};
constexpr int kNarrowWidths[8] = {120, 138, 0, 0, 120, 120, 0, 0};
// The statistics lines: a small fixed-pitch text (about 9 points), one line
// every 13 pixels.
constexpr int kStatisticsPixelSize = 12;
constexpr int kStatisticsPitch = 13;
// A trend graph lower than this shows too little to be worth its room: the
// list takes the height instead.
constexpr int kLeastGraphHeight = 60;

QString pageText(int control) {
    return dialogText(text::kTestPageDialog, control);
}

float angleValue(const gloss::Reading& r, int angle) {
    return angle == 0 ? r.gloss20 : angle == 1 ? r.gloss60 : r.gloss85;
}

QString replaced(QString text, const QString& placeholder, const QString& value) {
    return text.replace(placeholder, value);
}

QColor fromWindowsColour(int value) {
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

}  // namespace

CPageGloss::CPageGloss(const TestPageSettings& settings, Prompts* prompts, DetailState& detail,
                       QWidget* parent)
    : QWidget(parent), prompts_(prompts), detailState_(detail) {
    if (prompts_ == nullptr) {
        ownPrompts_ = std::make_unique<Prompts>();
        prompts_ = ownPrompts_.get();
    }
    resourceDir_ = appPaths().resource(QStringLiteral("res"));
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);

    document_.addObserver(&model_);
    // A precise timer: a run's first request must not come before its interval.
    intervalTimer_.setTimerType(Qt::PreciseTimer);
    intervalTimer_.setSingleShot(true);
    connect(&intervalTimer_, &QTimer::timeout, this, [this] { apply(control_.intervalElapsed()); });

    buildControls();

    // The view the user chose last time; a missing key selects reflectance.
    const ViewMode view = settings.dispRef != 0 ? ViewMode::Reflectance : ViewMode::Gloss;
    model_.setInitialView(view);
    document_.setReflectance(view == ViewMode::Reflectance);
    (view == ViewMode::Gloss ? glossRadio_ : reflectanceRadio_)->setChecked(true);
    graph_->setUnitText(uiText(view == ViewMode::Gloss ? text::kUnitGloss : text::kUnitReflectance));
    rewriteStatusLine();

    const StatusFont& font = settings.statusFont;
    setHintFont(font.faceName, font.height, font.width, font.weight);
    setHintColours(fromWindowsColour(font.color), fromWindowsColour(font.tipColor));
    setTestToolPosition(settings.testToolPos);
    // A detail dialog opened from any page sets the current tolerance; the line shows it.
    connect(&detailState_, &DetailState::toleranceChanged, this, [this](float tolerance) {
        status_->setText(model_.standard() != nullptr ? toleranceLine(tolerance) : noStandardLine());
        placeStatusLine();
    });

    viewState_ = 0;
    showControls(false);
    updateButtons();
    updateScrollButtons();
    setResourceDir(resourceDir_);
}

CPageGloss::~CPageGloss() {
    // The page ends with the program or its window: unsaved work was either
    // saved or given up by then, so its journal goes.
    endSession();
    document_.removeObserver(&model_);
}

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
    list_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    list_->verticalHeader()->setDefaultSectionSize(kRowHeight);
    list_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    list_->horizontalHeader()->setStretchLastSection(false);
    list_->horizontalHeader()->setHighlightSections(false);
    list_->setIconSize(QSize(16, 16));
    for (int c = 0; c < GlossListModel::ColumnCount; ++c) {
        list_->setColumnWidth(c, kInitialWidths[c]);
    }
    connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { updateButtons(); });
    connect(&model_, &QAbstractItemModel::modelReset, this, [this] { updateButtons(); });
    connect(&model_, &QAbstractItemModel::rowsRemoved, this, [this] { updateButtons(); });
    connect(list_, &QTableView::doubleClicked, this, [this] { detailSelected(); });

    for (int a = 0; a < 3; ++a) {
        statistics_[std::size_t(a)] = new QLabel(this);
        statistics_[std::size_t(a)]->setObjectName(QStringLiteral("statistics%1").arg(1086 + a));
        QFont mono = statistics_[std::size_t(a)]->font();
        mono.setStyleHint(QFont::TypeWriter);
        mono.setFamilies({QStringLiteral("Noto Sans Mono CJK SC"), QStringLiteral("DejaVu Sans Mono"),
                          QStringLiteral("Monospace")});
        mono.setPixelSize(kStatisticsPixelSize);
        statistics_[std::size_t(a)]->setFont(mono);
    }

    viewGroup_ = new QGroupBox(pageText(text::kTestPageViewGroup), this);
    viewGroup_->setObjectName(QStringLiteral("group1098"));
    glossRadio_ = new QRadioButton(pageText(text::kTestPageGloss), this);
    reflectanceRadio_ = new QRadioButton(pageText(text::kTestPageReflectance), this);
    auto* radios = new QButtonGroup(this);
    radios->addButton(glossRadio_, 0);
    radios->addButton(reflectanceRadio_, 1);
    connect(glossRadio_, &QRadioButton::clicked, this, [this] { setView(ViewMode::Gloss); });
    connect(reflectanceRadio_, &QRadioButton::clicked, this, [this] { setView(ViewMode::Reflectance); });

    legend_ = new QLabel(this);
    legend_->setObjectName(QStringLiteral("legend1030"));
    separator_ = new QLabel(this);
    separator_->setObjectName(QStringLiteral("separator1029"));
    separator_->setFixedHeight(1);
    separator_->setStyleSheet(QStringLiteral("background-color: rgb(200,200,200);"));

    back_ = new QPushButton(pageText(text::kTestPageBack), this);
    forward_ = new QPushButton(pageText(text::kTestPageForward), this);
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

    graph_ = new CGraphCtrl(this);
    graph_->setObjectName(QStringLiteral("graph"));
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

    tool_ = new CTestTool(this);
    tool_->hide();
    tool_->showMode(int(control_.mode()));
    tool_->testButton()->setText(uiText(text::kTestCaption));
    connect(tool_, &CTestTool::testClicked, this, &CPageGloss::testPressed);
    connect(tool_, &CTestTool::modeChosen, this, &CPageGloss::modeCommand);
    connect(tool_, &CTestTool::moved, this, [this](const QPoint& p) { toolPlace_ = p; });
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
    legend_->setFixedSize(legend.isNull() ? QSize(1, 20) : legend.size());
    layoutControls();
}

void CPageGloss::setHintFont(const QString& face, int height, int width, int weight) {
    QFont font;
    font.setFamilies({face, QStringLiteral("Noto Sans CJK SC"), QStringLiteral("WenQuanYi Zen Hei")});
    font.setPixelSize(std::max(1, height));
    font.setWeight(QFont::Weight(std::clamp(weight, 1, 1000)));
    // The configured character width is kept as the ratio of width to height.
    if (height > 0 && width > 0) {
        font.setStretch(std::clamp(width * 200 / height, 50, 200));
    }
    hintTitle_->setFont(font);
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
bool CPageGloss::singleAngle() const {
    return linkModel() == QLatin1String("TR-300");
}
bool CPageGloss::narrowLayout() const {
    return linkModel() == QLatin1String("tr300");
}

// ---------------------------------------------------------------- layout

void CPageGloss::setColumnWidths(bool linked) {
    if (linked) {
        const int* widths = narrowLayout() ? kNarrowWidths : kLinkedWidths;
        for (int c = 0; c < 8; ++c) {
            list_->setColumnWidth(c, widths[c]);
        }
    }
    fitLastColumn();
}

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
        if (a != 1 && narrowLayout() && linked_) {
            continue;
        }
        const QString sample = QString::fromStdString(
            gloss::formatStatisticsLine(uiText(text::kStatistics20 + a).toStdString(), typical));
        widest =
            std::max({widest, fm.horizontalAdvance(sample), statistics_[std::size_t(a)]->sizeHint().width()});
    }
    return widest;
}

bool CPageGloss::statisticsFitBeside() const {
    const int legendRight = 24 + glossRadio_->sizeHint().width() + 8 + reflectanceRadio_->sizeHint().width() +
                            36 + legend_->width();
    return width() - 12 - statisticsWidth() >= legendRight + 12;
}

int CPageGloss::leastListHeight() const {
    // The headings, two rows and the horizontal scroll bar.
    return list_->horizontalHeader()->sizeHint().height() + 2 * kRowHeight +
           list_->horizontalScrollBar()->sizeHint().height() + 2 * list_->frameWidth();
}

void CPageGloss::placeStatusLine() {
    status_->adjustSize();
    // A little right of the middle; a line longer than the narrow page allows
    // is pulled back so that it ends at the list's right edge.
    const int x = std::min(width() / 2 - status_->width() / 3, width() - 12 - status_->width());
    status_->move(std::max(12, x), 12);
}

void CPageGloss::layoutControls() {
    if (list_ == nullptr || hintIcon_ == nullptr) {
        return;
    }
    const int w = width();
    const int h = height();

    hintIcon_->move(118, (h - hintIcon_->height()) / 2 - 28);
    hintTitle_->adjustSize();
    hintText_->adjustSize();
    hintTitle_->move(118 + hintIcon_->width() + 18, hintIcon_->y());
    hintText_->move(hintTitle_->x(), hintTitle_->geometry().bottom() + 1 + 8);

    placeStatusLine();
    const int listTop = status_->geometry().bottom() + 1 + 8;

    // The band under the list: the view switch in its group box and the
    // legend picture at the left, the statistics lines right-aligned. When
    // the page is too narrow for both side by side, the statistics lines go
    // under the group box and the band grows by their height.
    glossRadio_->adjustSize();
    reflectanceRadio_->adjustSize();
    const int groupHeight = 16 + glossRadio_->height() + 6;
    const bool statisticsBelow = !statisticsFitBeside();
    statisticsBelow_ = statisticsBelow;
    int lineHeight = 0;
    for (QLabel* line : statistics_) {
        line->adjustSize();
        lineHeight = std::max(lineHeight, line->height());
    }
    const int statisticsHeight = 2 * kStatisticsPitch + lineHeight;
    // The separator's offset from the band's top; never through a group box
    // that a tall font made higher.
    const int separatorOffset = std::max(legend_->height() + 25, groupHeight + 3);
    const int extra =
        statisticsBelow ? std::max(0, groupHeight + 4 + statisticsHeight + 4 - separatorOffset) : 0;

    // The list takes half of the height less 100 (the bands' height) and the
    // graph the rest. A band grown for the statistics is taken from both
    // alike; the list keeps room for two rows while the page has it, and a
    // graph too low to show anything leaves its room to the list.
    int buttonHeight = 0;
    for (QPushButton* b : {detail_, delete_, setStandard_, addToLibrary_}) {
        b->adjustSize();
        buttonHeight = std::max(buttonHeight, b->height());
    }
    const int bands = 12 + separatorOffset + extra + 8 + buttonHeight + 12;
    const int room = std::max(0, h - listTop - bands);
    int listHeight = std::clamp((h - 100 - extra) / 2, std::min(leastListHeight(), room), room);
    if (room - listHeight < kLeastGraphHeight) {
        listHeight = room;
    }
    list_->setGeometry(12, listTop, std::max(0, w - 24), listHeight);
    fitLastColumn();

    const int below = list_->geometry().bottom() + 1 + 12;
    const int radioY = below + 16;
    glossRadio_->move(24, radioY);
    reflectanceRadio_->move(glossRadio_->geometry().right() + 1 + 8, radioY);
    legend_->move(reflectanceRadio_->geometry().right() + 1 + 36, radioY);
    viewGroup_->setGeometry(16, below, reflectanceRadio_->geometry().right() + 1 + 8 - 16, groupHeight);
    const int statisticsTop = statisticsBelow ? below + groupHeight + 4 : below;
    for (int a = 0; a < 3; ++a) {
        QLabel* line = statistics_[std::size_t(a)];
        line->move(w - 12 - line->width(), statisticsTop + kStatisticsPitch * a);
    }

    const int separatorY = below + separatorOffset + extra;
    separator_->setGeometry(12, separatorY, std::max(0, w - 24), 1);

    const int buttonsY = separatorY + 8;
    back_->move(32, buttonsY);
    forward_->move(back_->geometry().right() + 1 + 5, buttonsY);
    int right = w - 8;
    for (QPushButton* b : {detail_, delete_, setStandard_, addToLibrary_}) {
        b->move(right - b->width(), buttonsY);
        right = b->x() - 8;
    }
    const int graphTop = buttonsY + buttonHeight + 12;
    graph_->setGeometry(12, graphTop, std::max(0, w - 24), std::max(0, h - graphTop));
    updateScrollButtons();
}

void CPageGloss::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutControls();
    placeTestTool();
}

void CPageGloss::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    updateToolVisibility();
}

void CPageGloss::showControls(bool show) {
    for (QWidget* c : std::initializer_list<QWidget*>{
             list_, status_, statistics_[0], statistics_[1], statistics_[2], viewGroup_, glossRadio_,
             reflectanceRadio_, legend_, separator_, back_, forward_, addToLibrary_, setStandard_, delete_,
             detail_, graph_}) {
        c->setVisible(show);
    }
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
    return !hintTitle_->isHidden();
}

void CPageGloss::updateToolVisibility() {
    tool_->setVisible(linked_);
}

QPoint CPageGloss::testToolPosition() const {
    return toolPlace_;
}

void CPageGloss::setTestToolPosition(const QPoint& pos) {
    toolPlace_ = pos;
    placeTestTool();
}

// The tool stands where the user put it, pulled inside while the page is
// smaller than that; the place itself is kept, so that the tool goes back to
// it when the page grows again (a page not yet laid out is tiny).
void CPageGloss::placeTestTool() {
    QPoint p = toolPlace_;
    if (width() > 0 && height() > 0) {
        p.setX(std::clamp(p.x(), 0, std::max(0, width() - tool_->width())));
        p.setY(std::clamp(p.y(), 0, std::max(0, height() - tool_->height())));
    }
    tool_->move(p);
}

void CPageGloss::updateButtons() {
    const bool selected = selectedRow() >= 0;
    detail_->setEnabled(selected);
    delete_->setEnabled(selected);
    setStandard_->setEnabled(selected);
    addToLibrary_->setEnabled(selected && libraryService_);
}

void CPageGloss::setLibraryService(std::function<void(const gloss::StandardRecord&)> addToLibrary) {
    libraryService_ = std::move(addToLibrary);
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
    if (row == 0 && model_.hasStandard()) {
        b = *model_.standard();
    } else if (const auto* test = std::get_if<gloss::TestRecord>(&model_.sample(row))) {
        b.setName(std::to_string(gloss::rowNumber(row, model_.hasStandard())).substr(0, 6));
        b.setReading(test->reading());
        b.setTime(test->time());
        b.setTolerance(model_.standard() != nullptr ? model_.standard()->tolerance()
                                                    : gloss::kPageStandardTolerance);
    } else {
        return;
    }
    detailState_.origin = DetailState::TestPageAddToLibrary;
    detailState_.freshOpen = true;
    CDataDlg dialog(detailState_, this);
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
    forward_->setEnabled(first + graph_->visibleCount() < graph_->itemCount());
}

void CPageGloss::graphBack() {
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
        default:
            return nullptr;
    }
}

// ---------------------------------------------------------------- title

void CPageGloss::setChanged(bool changed) {
    if (changed_ != changed) {
        changed_ = changed;
    }
    // Unsaved work is journalled from its first change on (the snapshot
    // includes that change); the journal is on disk before the page repaints.
    if (changed_ && journal_ != nullptr && !journal_->isOpen()) {
        journal_->begin(document_, filePath_.toStdString());
    }
    updateTitle();
}

void CPageGloss::endSession() {
    if (journal_ != nullptr) {
        journal_->end();
    }
}

void CPageGloss::setViewState(int viewState) {
    if (viewState_ == viewState) {
        return;
    }
    viewState_ = viewState;
    emit viewStateChanged(viewState_);
}

QString CPageGloss::windowTitleText() const {
    return changed_ ? QStringLiteral("%1 - [%2 *]").arg(caption_, filePath_)
                    : QStringLiteral("%1 - [%2]").arg(caption_, filePath_);
}

void CPageGloss::updateTitle() {
    const QString title = windowTitleText();
    if (window() != this) {
        window()->setWindowTitle(title);
    }
    emit titleChanged(title);
}

// ---------------------------------------------------------------- status and statistics

QString CPageGloss::noStandardLine() const {
    return model_.view() == ViewMode::Gloss ? pageText(text::kNoToleranceGloss)
                                            : uiText(text::kNoToleranceReflectance);
}

QString CPageGloss::toleranceLine() const {
    const gloss::StandardRecord* s = model_.standard();
    return s == nullptr ? noStandardLine() : toleranceLine(s->tolerance());
}

QString CPageGloss::toleranceLine(double t) const {
    QString line;
    if (model_.view() == ViewMode::Gloss) {
        line = uiText(text::kToleranceGloss);
        for (int a = 0; a < 3; ++a) {
            line.replace(QStringLiteral("<r%1>").arg(a), QString::asprintf("%.1f", t));
        }
    } else {
        line = uiText(text::kToleranceReflectance);
        for (int a = 0; a < 3; ++a) {
            line.replace(QStringLiteral("<r%1>").arg(a),
                         QString::asprintf("%.1f", t / gloss::kReflectanceDivisors[std::size_t(a)]));
        }
    }
    return line;
}

void CPageGloss::rewriteStatusLine() {
    status_->setText(toleranceLine());
    placeStatusLine();
}

QString CPageGloss::statusLineText() const {
    return status_->text();
}

float CPageGloss::currentTolerance() const {
    const gloss::StandardRecord* s = document_.standard();
    return s != nullptr ? s->tolerance() : detailState_.currentTolerance();
}

void CPageGloss::showStatistics() {
    shownStatistics_ = document_.statistics();
    for (int a = 0; a < 3; ++a) {
        QLabel* line = statistics_[std::size_t(a)];
        if (!shownStatistics_) {
            line->clear();
        } else {
            const QString lineTemplate = uiText(text::kStatistics20 + a);
            line->setText(QString::fromStdString(gloss::formatStatisticsLine(
                lineTemplate.toStdString(), (*shownStatistics_)[std::size_t(a)])));
        }
    }
    if (statisticsFitBeside() == statisticsBelow_) {
        layoutControls();  // longer lines no longer fit beside the view switch, or shorter ones do
        return;
    }
    const int top = statistics_[0]->y();
    for (int a = 0; a < 3; ++a) {
        QLabel* line = statistics_[std::size_t(a)];
        line->adjustSize();
        line->move(width() - 12 - line->width(), top + kStatisticsPitch * a);
    }
}

QString CPageGloss::statisticsLineText(int angle) const {
    return statistics_.at(std::size_t(angle))->text();
}

bool CPageGloss::statisticsLineVisible(int angle) const {
    return !statistics_.at(std::size_t(angle))->isHidden();
}

// ---------------------------------------------------------------- rows

int CPageGloss::selectedRow() const {
    const QModelIndexList rows = list_->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.front().row();
}

void CPageGloss::selectRow(int row) {
    if (row < 0 || row >= model_.count()) {
        list_->clearSelection();
    } else {
        list_->selectionModel()->setCurrentIndex(
            model_.index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    updateButtons();
}

void CPageGloss::addGraphItem(int row) {
    const int item = graph_->insertItem(row, model_.cellText(row, GlossListModel::Number));
    const gloss::Reading r = gloss::readingOf(model_.sample(row));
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
    graph_->setFirstVisible(std::min(first, std::max(0, graph_->itemCount() - graph_->visibleCount())));
    updateScrollButtons();
}

void CPageGloss::insertStandardRow(const gloss::StandardRecord& standard) {
    model_.setSingleAngle(singleAngle());
    document_.setStandard(standard);
    list_->scrollToTop();
    selectRow(0);
    rewriteStatusLine();
    addGraphItem(0);
    graph_->setFirstVisible(0);
    updateScrollButtons();
}

int CPageGloss::recordLimit() const {
    if (!linked_ || link_ == nullptr) {
        return gloss::recordLimit(false, {}, 0);
    }
    return gloss::recordLimit(true, link_->version().toStdString(), link_->recordsPerStandard());
}

void CPageGloss::tellRecordLimit() {
    if (limitTold_) {
        return;
    }
    limitTold_ = true;
    QString message = uiText(text::kRecordLimit);
    message.replace(QStringLiteral("ntemp"), QString::number(recordLimit()));
    prompts_->tell(this, uiText(text::kNotice), message);
}

bool CPageGloss::appendTestRow(const gloss::TestRecord& record, bool quietLimit) {
    if (document_.testCount() >= recordLimit()) {
        apply(control_.rowRefused());
        if (!quietLimit) {
            tellRecordLimit();
        }
        return false;
    }
    model_.setSingleAngle(singleAngle());
    const int row = document_.appendTest(record);
    selectRow(row);
    list_->scrollToBottom();
    addGraphItem(row);
    graph_->showLastPage();
    updateScrollButtons();
    return true;
}

void CPageGloss::removeStandardRow() {
    if (document_.removeStandard()) {
        graph_->removeItem(0);
    }
}

void CPageGloss::clearRows() {
    document_.clear();
}

// List, graph and statistics after the document took a whole set of rows
// (a file, a restored session): as if each row had been added in turn.
void CPageGloss::showLoadedRows() {
    graph_->removeAll();
    for (int i = 0; i < document_.count(); ++i) {
        addGraphItem(i);
    }
    if (document_.testCount() > 0) {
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
    setChanged(true);
    showControls(true);
    updateToolVisibility();
}

void CPageGloss::deleteSelected() {
    const int row = selectedRow();
    if (row < 0 || (row == 0 && model_.hasStandard())) {
        prompts_->tell(this, uiText(text::kNotice), uiText(text::kCannotDeleteStandard));
        return;
    }
    if (prompts_->ask(this, uiText(text::kNotice), uiText(text::kAskDelete),
                      QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes) {
        return;
    }
    document_.removeAt(row);
    selectRow(-1);
    setChanged(true);
    model_.refreshComparisons();
    showStatistics();
    rebuildGraph();
}

void CPageGloss::detailSelected() {
    const int row = selectedRow();
    if (row < 0) {
        return;
    }
    detailState_.origin = DetailState::TestPageDetail;
    detailState_.freshOpen = true;
    CDataDlg dialog(detailState_, this);
    dialog.setModel(linkModel());
    if (row == 0 && model_.hasStandard()) {
        gloss::StandardRecord edited = *model_.standard();
        dialog.setStandard(&edited);
        dialog.setEditingValues(true);
        if (!prompts_->run(dialog)) {
            return;
        }
        document_.setStandard(edited);
        graph_->setItemLabel(0, model_.cellText(0, GlossListModel::Number));
        setChanged(true);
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
    std::optional<gloss::StandardRecord> standard;
    if (model_.standard() != nullptr) {
        standard = *model_.standard();
    }
    dialog.setStandard(standard ? &*standard : nullptr);
    dialog.setTest(*test, QString::number(gloss::rowNumber(row, model_.hasStandard())));
    if (prompts_->run(dialog)) {
        setChanged(true);
    }
}

void CPageGloss::setSelectedAsStandard() {
    const int row = selectedRow();
    if (row < 0) {
        return;
    }
    if (!(row == 0 && model_.hasStandard())) {
        const gloss::TestSample chosen = document_.sample(row);
        document_.removeAt(row);
        if (const gloss::StandardRecord* old = document_.standard()) {
            const gloss::TestRecord demoted = gloss::makeTest(old->reading(), old->time());
            document_.removeStandard();
            appendTestRow(demoted);
        }
        insertStandardRow(gloss::makeStandard(gloss::readingOf(chosen), gloss::timeOf(chosen)));
    }
    setChanged(true);
    model_.refreshComparisons();
    rewriteStatusLine();
    showStatistics();
    rebuildGraph();
}

void CPageGloss::setView(ViewMode view) {
    (view == ViewMode::Gloss ? glossRadio_ : reflectanceRadio_)->setChecked(true);
    graph_->setUnitText(uiText(view == ViewMode::Gloss ? text::kUnitGloss : text::kUnitReflectance));
    emit viewSwitched(int(view));
    model_.setSingleAngle(singleAngle());
    model_.setView(view);
    document_.setReflectance(view == ViewMode::Reflectance);
    if (model_.count() == 0) {
        rewriteStatusLine();
        return;
    }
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
    setViewState(1);
    model_.setSingleAngle(singleAngle());
    showControls(true);
    setColumnWidths(true);
    const bool narrow = narrowLayout();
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
        removeStandardRow();
        insertStandardRow(gloss::makeStandard(reading));
        model_.refreshComparisons();
        rewriteStatusLine();
        setChanged(true);
        showStatistics();
    } else {
        ++sampleCounter_;
        appendTestRow(gloss::makeTest(reading));
        setChanged(true);
        showStatistics();
    }
    apply(control_.answerArrived());
}

// ---------------------------------------------------------------- test control

void CPageGloss::setTestCaption(const QString& caption) {
    tool_->testButton()->setText(caption);
}

void CPageGloss::updateModeButton() {
    tool_->showMode(int(control_.mode()));
}

QString CPageGloss::captionText(gloss::TestCaption caption) const {
    const QString remaining = QString::number(control_.remaining());
    switch (caption) {
        case gloss::TestCaption::Test:
            return uiText(text::kTestCaption);
        case gloss::TestCaption::StartRun:
            return uiText(text::kRunStartCaption);
        case gloss::TestCaption::StartRunAfterStop:
            return uiText(text::kStartRun);
        case gloss::TestCaption::StopRunStarting:
            return replaced(uiText(text::kStopRunCount), QStringLiteral("<r>"), remaining);
        case gloss::TestCaption::StopRun:
            return replaced(uiText(text::kRunStopCaption), QStringLiteral("<r>"), remaining);
    }
    return {};
}

void CPageGloss::apply(const gloss::TestActions& actions) {
    switch (actions.intervalTimer) {
        case gloss::IntervalTimerAction::Start:
            intervalTimer_.start(control_.intervalMs());
            break;
        case gloss::IntervalTimerAction::Stop:
            intervalTimer_.stop();
            break;
        case gloss::IntervalTimerAction::Keep:
            break;
    }
    if (actions.caption) {
        setTestCaption(captionText(*actions.caption));
    }
    tool_->modeButton()->setEnabled(control_.modeButtonEnabled());
    tool_->testButton()->setEnabled(control_.testButtonEnabled());
}

bool CPageGloss::sendRequest() {
    return link_ != nullptr && link_->requestMeasurement() == 0;
}

void CPageGloss::modeCommand(int command) {
    if (!control_.modeChangeAllowed()) {
        return;  // the mode button is disabled during a run
    }
    switch (command) {
        case CmdCollect:
            apply(control_.selectMode(CollectStandard));
            break;
        case CmdManual:
            apply(control_.selectMode(ManualTest));
            break;
        case CmdAutomatic: {
            CTestSetDlg dialog(control_.interval(), control_.count(), *prompts_, this);
            if (prompts_->run(dialog)) {
                apply(control_.selectAutomatic(dialog.interval(), dialog.count()));
            }
            break;
        }
        default:
            return;
    }
    updateModeButton();
}

void CPageGloss::testPressed() {
    origin_ = gloss::RowOrigin::FreshReading;
    limitTold_ = false;
    apply(control_.testPressed(document_.testCount()));
}

}  // namespace lumetra
