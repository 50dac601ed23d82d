/*
 * Shows one page of the standards library in a list, pairing each row of rows_ with an item whose
 * hidden number column carries that row's index as user data. Every command goes through the store
 * the page owns. refresh is the one place that rebuilds rows_ and the items together.
 * refreshInPlace wraps it to keep the selection by id, and it waits while a ModalScope is open so
 * a dialog's row never moves under it. Change notices from the store start a short single-shot
 * timer, and a lost connection starts a retry timer that stops once a reconnect succeeds. An edit
 * that finds its row changed elsewhere reloads and reopens the dialog with the user's changed
 * fields laid over the new values.
 */
#include "standards/page/page_standbase.h"

#include <QComboBox>
#include <QDateTime>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QTimer>
#include <QTreeWidget>

#include "measure/detail/data_dlg.h"
#include "measure/local_time.h"
#include "standards/library_text.h"
#include "standards/page/library_service.h"
#include "ui/prompts.h"
#include "ui/text_ids.h"
#include "ui/ui_text.h"

namespace lumetra {

namespace {

// Heading text id, alignment and starting width for one list column; a text id of zero leaves the
// heading empty.
struct ColumnSpec {
    int text;
    Qt::Alignment align;
    int width;
};
// Indexed by the Column enum, so its order must match ColNumber through ColRemark; buildControls,
// retranslate, fillLine and stretchLastColumn all read it by column number.
const ColumnSpec kColumnSpecs[CPageStandbase::kColumns] = {
    {text::kColumnNumber, Qt::AlignRight, 0},  // hidden
    {text::kColumnName, Qt::AlignLeft, 100},
    {text::kColumnTime, Qt::AlignLeft, 138},
    {text::kColumn20, Qt::AlignRight, 80},
    {text::kColumn60, Qt::AlignRight, 80},
    {text::kColumn85, Qt::AlignRight, 80},
    {text::kColumnTolerance, Qt::AlignHCenter, 80},
    {0, Qt::AlignLeft, 90},  // the remark's heading stays empty
};
// Given to each item through the name column's size hint.
constexpr int kRowHeight = 22;
constexpr int kListLeft = 12;
constexpr int kListTop = 50;
// The model for which fillLine shows "-" instead of the 20° and 85° values.
const QString kSingleAngleModel = QStringLiteral("tr300");

// The 1 is only a minimum width, so 12.345 gives "12.3" and 123.45 gives "123.5" without
// truncation.
QString oneDecimal(float v) {
    return QString::asprintf("%1.1f", double(v));
}

QString twoDecimals(float v) {
    return QString::asprintf("%1.2f", double(v));
}

// A library date is seconds since 1970 UTC; it is shown in local time.
QString dateText(std::uint32_t seconds) {
    // fromSecsSinceEpoch gives local time, so the fields read below are the local clock's; 0 shows
    // the epoch moment in local time.
    const QDateTime t = QDateTime::fromSecsSinceEpoch(qint64(seconds));
    const QDate d = t.date();
    const QTime c = t.time();
    return QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d", d.year(), d.month(), d.day(), c.hour(),
                             c.minute(), c.second());
}

}  // namespace

// The controls are built before the store opens because a failed open places its label over the
// list through layoutControls.
CPageStandbase::CPageStandbase(const DatabaseSettings& settings, const QString& libraryFile,
                               StandbaseServices services, Prompts* prompts, DetailState& detail,
                               QWidget* parent)
    : QWidget(parent), services_(std::move(services)), prompts_(prompts), detail_(detail) {
    setObjectName(QStringLiteral("pageStandbase143"));
    // The page and its controls paint on white.
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
    buildControls();

    // Other stations' changes come in bursts; one reload shows them all.
    changedElsewhereReload_ = new QTimer(this);
    // start() restarts a running single-shot timer, so a burst of notices less than 50 ms apart
    // ends in one refreshInPlace, 50 ms after the last.
    changedElsewhereReload_->setSingleShot(true);
    changedElsewhereReload_->setInterval(50);
    connect(changedElsewhereReload_, &QTimer::timeout, this, &CPageStandbase::refreshInPlace);
    reconnectRetry_ = new QTimer(this);
    reconnectRetry_->setInterval(5000);
    connect(reconnectRetry_, &QTimer::timeout, this, &CPageStandbase::retryConnection);
    store_.setChangeListener([this] { changedElsewhereReload_->start(); });

    QString error;
    // A failed open leaves the page usable: the label keeps the reason over the empty list, and
    // the message below is shown once here.
    if (!store_.open(settings, libraryFile, &error)) {
        const QString problem = uiText(text::kLibraryOpenFailed) + u'\n' + error;
        openProblem_ = new QLabel(problem, this);
        openProblem_->setObjectName(QStringLiteral("libraryOpenProblem"));
        openProblem_->setWordWrap(true);
        openProblem_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        openProblem_->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layoutControls();
        // this-> is needed because the constructor parameter prompts hides the member function of
        // that name.
        this->prompts().tell(this, uiText(text::kNotice), problem);
    }

    // The first page is loaded a moment after the page is made, when the
    // window is already up.
    firstLoad_ = new QTimer(this);
    // The timer repeats until its handler stops it; refresh also stops it, so an earlier refresh
    // makes this first load never fire.
    firstLoad_->setInterval(500);
    connect(firstLoad_, &QTimer::timeout, this, [this] {
        firstLoad_->stop();
        refresh();
    });
    firstLoad_->start();
}

// refreshing_ keeps the selection handler from touching the buttons while the items are removed.
CPageStandbase::~CPageStandbase() {
    refreshing_ = true;
    list_->clear();
    rows_.clear();
}

// Scopes nest: refreshInPlace called while any scope lives only sets reloadWaiting_, and only the
// outermost scope's end starts one reload through the timer.
CPageStandbase::ModalScope::ModalScope(CPageStandbase& page) : page_(page) {
    ++page_.modalDepth_;
}

CPageStandbase::ModalScope::~ModalScope() {
    if (--page_.modalDepth_ == 0 && page_.reloadWaiting_) {
        page_.reloadWaiting_ = false;
        page_.changedElsewhereReload_->start();
    }
}

// Holds a ModalScope so a change notice arriving while the message is open waits until it closes.
void CPageStandbase::tell(const QString& text) {
    ModalScope modal(*this);
    prompts().tell(this, uiText(text::kNotice), text);
}

// A failed statement is shown with the store's text; a lost server is told once.
void CPageStandbase::reportFailure(const QString& error) {
    if (store_.lastProblem() == StoreProblem::ConnectionLost)
        connectionLost();
    else
        tell(storeFailureText(store_, error));
}

// Disables view and delete at once, since updateSelectionButtons reads the lost state. The message
// appears only on the first loss, until a successful reconnect clears lostReported_.
void CPageStandbase::connectionLost() {
    updateSelectionButtons();
    if (!reconnectRetry_->isActive())
        reconnectRetry_->start();
    if (!lostReported_) {
        lostReported_ = true;
        tell(uiText(text::kLibraryConnectionLost));
    }
}

// Stops itself when the store already reports the connection back; after a successful reconnect
// the page reloads in place so rows changed meanwhile appear.
void CPageStandbase::retryConnection() {
    if (!store_.connectionLost()) {
        reconnectRetry_->stop();
        return;
    }
    if (!store_.reconnect())
        return;
    reconnectRetry_->stop();
    lostReported_ = false;
    refreshInPlace();
}

// While the server is away the page stays as it is; each command tries once more.
bool CPageStandbase::libraryReachable() {
    // False only when this one retry still leaves the connection lost; callers then do nothing and
    // the old rows stay.
    if (store_.connectionLost())
        retryConnection();
    return !store_.connectionLost();
}

// View and delete need the server; select and download work from the loaded row alone.
void CPageStandbase::updateSelectionButtons() {
    const bool selected = !list_->selectedItems().isEmpty();
    const bool writable = !store_.connectionLost();
    for (QPushButton* b : {viewButton_, deleteButton_}) b->setEnabled(selected && writable);
    for (QPushButton* b : {selectButton_, downloadButton_}) b->setEnabled(selected);
}

// Without injected prompts, a page-owned instance is made on first use and reused after that.
Prompts& CPageStandbase::prompts() {
    if (prompts_ == nullptr) {
        ownPrompts_ = std::make_unique<Prompts>();
        prompts_ = ownPrompts_.get();
    }
    return *prompts_;
}

// Empty when no model callback was given, in which case fillLine shows all three angles.
QString CPageStandbase::model() const {
    return services_.instrumentModel ? services_.instrumentModel() : QString();
}

void CPageStandbase::buildControls() {
    searchEdit_ = new QLineEdit(this);
    searchEdit_->setObjectName(QStringLiteral("c1077"));
    columnBox_ = new QComboBox(this);
    columnBox_->setObjectName(QStringLiteral("c1112"));
    // Each button's object name is "c" plus its Control id, which retranslate and control() read
    // back to get its text and the widget.
    auto button = [this](int id, void (CPageStandbase::*handler)()) {
        auto* b = new QPushButton(this);
        b->setObjectName(QStringLiteral("c%1").arg(id));
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, handler);
        return b;
    };
    searchButton_ = button(Search, &CPageStandbase::search);
    backButton_ = button(Back, &CPageStandbase::back);
    previousButton_ = button(PreviousPage, &CPageStandbase::previousPage);
    nextButton_ = button(NextPage, &CPageStandbase::nextPage);
    viewButton_ = button(ViewEdit, &CPageStandbase::viewEdit);
    deleteButton_ = button(Delete, &CPageStandbase::deleteSelected);
    selectButton_ = button(SelectAsCurrent, &CPageStandbase::selectAsCurrent);
    downloadButton_ = button(Download, &CPageStandbase::download);
    backButton_->setEnabled(false);
    for (QPushButton* b :
         {previousButton_, nextButton_, viewButton_, deleteButton_, selectButton_, downloadButton_})
        b->setEnabled(false);

    list_ = new QTreeWidget(this);
    list_->setObjectName(QStringLiteral("c1067"));
    list_->setRootIsDecorated(false);
    list_->setUniformRowHeights(true);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setAllColumnsShowFocus(true);
    list_->setColumnCount(kColumns);
    list_->header()->setStretchLastSection(false);
    list_->header()->setSectionsMovable(false);
    for (int c = 0; c < kColumns; ++c) {
        list_->setColumnWidth(c, kColumnSpecs[c].width);
        list_->headerItem()->setTextAlignment(c, kColumnSpecs[c].align | Qt::AlignVCenter);
    }
    list_->setColumnHidden(ColNumber, true);
    // The filter on the viewport lets stretchLastColumn run once the viewport's own size is known.
    list_->viewport()->installEventFilter(this);
    connect(list_, &QTreeWidget::itemSelectionChanged, this, [this] {
        if (refreshing_)
            return;  // a refresh keeps the buttons as they were
        updateSelectionButtons();
    });
    connect(list_, &QTreeWidget::itemDoubleClicked, this, [this] { viewEdit(); });
    retranslate();
}

// Keeps the chosen search column across a reload of the texts; with no current index (-1) it falls
// back to the first.
void CPageStandbase::retranslate() {
    const int column = std::max(0, columnBox_->currentIndex());
    columnBox_->clear();
    columnBox_->addItems(dialogText(text::kStandardsPageDialog, SearchColumn).split(u'\n'));
    columnBox_->setCurrentIndex(column);
    // mid(1) drops the leading "c" of the object name, leaving the Control id, which serves as the
    // dialog text id.
    for (QPushButton* b : {searchButton_, backButton_, previousButton_, nextButton_, viewButton_,
                           deleteButton_, selectButton_, downloadButton_})
        b->setText(dialogText(text::kStandardsPageDialog, b->objectName().mid(1).toInt()));
    QStringList headings;
    for (const ColumnSpec& spec : kColumnSpecs) headings << (spec.text ? uiText(spec.text) : QString());
    list_->setHeaderLabels(headings);
    layoutControls();
}

// Each button is at least 60 px wide and the column box at least 80 px, each followed by a 6 px
// gap.
void CPageStandbase::layoutControls() {
    // The search and command row above the list, each button as wide as its text.
    int x = kListLeft;
    const int y = 14;
    const int h = 26;
    searchEdit_->setGeometry(x, y, 130, h);
    x += 130 + 6;
    columnBox_->setGeometry(x, y, std::max(80, columnBox_->sizeHint().width()), h);
    x += columnBox_->width() + 6;
    for (QPushButton* b : {searchButton_, backButton_, previousButton_, nextButton_, viewButton_,
                           deleteButton_, selectButton_, downloadButton_}) {
        const int w = std::max(60, b->sizeHint().width());
        b->setGeometry(x, y, w, h);
        x += w + 6;
    }
    // The list fills the page below, its last column taking what is left.
    list_->setGeometry(kListLeft, kListTop, std::max(0, width() - 24), std::max(0, height() - 62));
    stretchLastColumn();
    if (openProblem_) {
        const int header = list_->header()->sizeHint().height();
        // Covers the list below its header with a 12 px inset and is raised so the list does not
        // hide it.
        openProblem_->setGeometry(list_->geometry().adjusted(12, header + 12, -12, -12));
        openProblem_->raise();
    }
}

// Example: name, time and four value columns give 100+138+4*80 = 558 px (the hidden number column
// counts 0); an 800 px viewport leaves the remark 242 px, never less than 90.
void CPageStandbase::stretchLastColumn() {
    int others = 0;
    for (int c = 0; c < ColRemark; ++c) others += list_->isColumnHidden(c) ? 0 : list_->columnWidth(c);
    list_->setColumnWidth(ColRemark,
                          std::max(kColumnSpecs[ColRemark].width, list_->viewport()->width() - others));
}

bool CPageStandbase::eventFilter(QObject* watched, QEvent* event) {
    // The list's viewport knows its width only once the list has had its own resize.
    if (watched == list_->viewport() && event->type() == QEvent::Resize)
        stretchLastColumn();
    return QWidget::eventFilter(watched, event);
}

// Each time the window becomes active while the page is visible, the library is asked for other
// stations' changes.
void CPageStandbase::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && isVisible())
        checkForChanges();
}

void CPageStandbase::checkForChanges() {
    if (modalDepth_ > 0)
        return;  // the window gets the focus back when the dialog closes
    store_.checkForChanges();
    if (store_.connectionLost())
        connectionLost();
}

void CPageStandbase::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutControls();
}

QString CPageStandbase::openProblemText() const {
    return openProblem_ ? openProblem_->text() : QString();
}

// List returns the list widget directly. Other ids are found by their "c" object name among the
// page's direct children, giving null when none matches.
QWidget* CPageStandbase::control(int id) const {
    if (id == List)
        return list_;
    return findChild<QWidget*>(QStringLiteral("c%1").arg(id), Qt::FindDirectChildrenOnly);
}

int CPageStandbase::lineCount() const {
    return list_->topLevelItemCount();
}

QString CPageStandbase::cellText(int line, int column) const {
    const QTreeWidgetItem* item = list_->topLevelItem(line);
    return item ? item->text(column) : QString();
}

void CPageStandbase::selectLine(int line) {
    list_->clearSelection();
    if (QTreeWidgetItem* item = list_->topLevelItem(line)) {
        list_->setCurrentItem(item);
        item->setSelected(true);
    }
}

// The item's user data maps it back to rows_; no selection or an index out of range gives null.
// line gets the item's position in the list, which can differ from the index once an item was
// deleted.
const LibraryStandard* CPageStandbase::selectedRow(int* line) const {
    const QList<QTreeWidgetItem*> selected = list_->selectedItems();
    if (selected.isEmpty())
        return nullptr;
    const int index = selected.first()->data(ColNumber, Qt::UserRole).toInt();
    if (index < 0 || std::size_t(index) >= rows_.size())
        return nullptr;
    if (line)
        *line = list_->indexOfTopLevelItem(selected.first());
    return &rows_[std::size_t(index)];
}

// line must name an existing item. The name is converted from instrument text, and the values show
// one decimal, so 85.27 shows as "85.3".
void CPageStandbase::fillLine(int line, const LibraryStandard& row) {
    QTreeWidgetItem* item = list_->topLevelItem(line);
    const bool singleAngle = model() == kSingleAngleModel;
    item->setText(ColNumber, QStringLiteral("0"));
    item->setText(ColName, fromInstrumentText(row.entry.name));
    item->setText(ColTime, dateText(row.entry.time));
    item->setText(Col20, singleAngle ? QStringLiteral("-") : oneDecimal(row.entry.gloss20));
    item->setText(Col60, oneDecimal(row.entry.gloss60));
    item->setText(Col85, singleAngle ? QStringLiteral("-") : oneDecimal(row.entry.gloss85));
    item->setText(ColTolerance, oneDecimal(row.entry.tolerance));
    item->setText(ColRemark, row.remark);
    for (int c = 0; c < kColumns; ++c) item->setTextAlignment(c, kColumnSpecs[c].align | Qt::AlignVCenter);
    item->setSizeHint(ColName, QSize(0, kRowHeight));
}

// The search box is reset to the text in force, so text typed but not searched is dropped.
void CPageStandbase::refresh() {
    searchEdit_->setText(searchText_);
    // What these timers would show comes now.
    firstLoad_->stop();
    changedElsewhereReload_->stop();
    std::vector<LibraryStandard> rows;
    QString error;
    // The query starts at pageIndex_ times 30, so page 2 starts at row 60.
    const LibraryQuery query{searchColumn_, searchText_, pageIndex_ * kPageSize, kPageSize, model()};
    const int code = store_.queryPage(query, rows, error);
    if (code == kQueryFailed && store_.lastProblem() == StoreProblem::ConnectionLost) {
        // The rows read before stay until the server answers again.
        connectionLost();
        return;
    }
    // refreshing_ keeps the selection handler silent while the items are cleared and rebuilt, so
    // the buttons keep their state.
    refreshing_ = true;
    list_->clear();
    rows_ = std::move(rows);
    refreshing_ = false;
    // Without a library every refresh says why, as any failed query does.
    if (code == kQueryFailed)
        tell(storeFailureText(store_, error));
    // The detail dialog numbers the names it proposes for new library rows from here.
    detail_.libraryRowCount = int(rows_.size());
    refreshing_ = true;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        auto* item = new QTreeWidgetItem(list_);
        // The row index goes in user data so lookups still find the right row after items are
        // removed.
        item->setData(ColNumber, Qt::UserRole, int(i));
        fillLine(int(i), rows_[i]);
    }
    refreshing_ = false;
    previousButton_->setEnabled(pageIndex_ > 0);
    // Next is enabled only on a full page of 30 lines, so a library of exactly 60 matching rows
    // allows a move to an empty third page.
    nextButton_->setEnabled(lineCount() == kPageSize);
}

// The selected row is remembered by id, since other stations' changes can move it. If the row is
// no longer on the page, the selection is cleared, and the buttons are updated once at the end.
void CPageStandbase::refreshInPlace() {
    if (modalDepth_ > 0) {
        reloadWaiting_ = true;
        return;
    }
    const LibraryStandard* selected = selectedRow();
    const bool hadSelection = selected != nullptr;
    const std::int32_t id = selected ? selected->id : 0;
    refresh();
    if (!hadSelection)
        return;
    const int line = lineOf(id);
    refreshing_ = true;
    if (line >= 0)
        selectLine(line);
    else
        list_->clearSelection();
    refreshing_ = false;
    updateSelectionButtons();
}

// Linear search over the lines; -1 when no line's row has that id, as after a removal or a reload.
int CPageStandbase::lineOf(std::int32_t id) const {
    for (int line = 0; line < lineCount(); ++line) {
        const int index = list_->topLevelItem(line)->data(ColNumber, Qt::UserRole).toInt();
        if (index >= 0 && std::size_t(index) < rows_.size() && rows_[std::size_t(index)].id == id)
            return line;
    }
    return -1;
}

// The combo box index goes to the query as the search column; Back becomes available only after a
// non-empty search.
void CPageStandbase::search() {
    if (!libraryReachable())
        return;
    searchText_ = searchEdit_->text();
    searchColumn_ = std::max(0, columnBox_->currentIndex());
    pageIndex_ = 0;
    refresh();
    backButton_->setEnabled(!searchText_.isEmpty());
}

void CPageStandbase::back() {
    if (!libraryReachable())
        return;
    searchText_.clear();
    searchEdit_->clear();
    pageIndex_ = 0;
    refresh();
    backButton_->setEnabled(false);
}

void CPageStandbase::previousPage() {
    if (!libraryReachable())
        return;
    if (pageIndex_ > 0) {
        --pageIndex_;
        refresh();
    }
}

void CPageStandbase::nextPage() {
    if (!libraryReachable())
        return;
    ++pageIndex_;
    refresh();
}

void CPageStandbase::refreshOnShow() {
    searchText_.clear();
    store_.checkForChanges();  // forgets page starts another station made stale
    refresh();
}

// Loops until the edit is saved, cancelled, refused for a reason other than a conflict, or its row
// leaves the page. Each pass compares the dialog's record with the one it opened on to learn which
// fields the user changed.
void CPageStandbase::viewEdit() {
    DetailState& shared = detail_;
    int line = -1;
    const LibraryStandard* shown = selectedRow(&line);
    if (shown == nullptr || store_.connectionLost())
        return;
    // A copy, because refreshInPlace below replaces rows_ and would leave shown dangling.
    LibraryStandard base = *shown;
    // The remark starts from the line's text and reaches the dialog through the shared detail
    // state.
    shared.remark = cellText(line, ColRemark);
    gloss::StandardRecord record = gloss::StandardRecord::fromEntry(base.entry.encode());
    for (;;) {
        const gloss::StandardRecord opened = record;
        const QString openedRemark = shared.remark;
        {
            ModalScope modal(*this);
            CDataDlg dialog(detail_, DetailOrigin::StandardsPage, this);
            dialog.setStandard(&record);
            dialog.setEditingValues(true);
            dialog.setModel(model());
            // Cancelling ends the edit with nothing written.
            if (!prompts().run(dialog))
                return;
        }
        // Built from base so its stored values and cut flags go along to the update.
        LibraryStandard edited = base;
        const gloss::Reading r = record.reading();
        edited.entry.name = record.name();
        edited.entry.gloss20 = r.gloss20;
        edited.entry.gloss60 = r.gloss60;
        edited.entry.gloss85 = r.gloss85;
        edited.entry.tolerance = record.tolerance();
        QString error;
        // Example of the merge below: the user changed 60° from 90.0 to 91.0 while another station
        // changed 20° to 10.0; the dialog reopens with 20° at 10.0 and 60° at 91.0.
        if (store_.updateStandard(edited, shared.remark, error) == 1) {
            showSaved(edited, shared.remark);
            return;
        }
        if (store_.lastProblem() != StoreProblem::Changed) {
            // The row keeps the dialog's values until the next refresh.
            if (const int at = lineOf(edited.id); at >= 0) {
                const int index = list_->topLevelItem(at)->data(ColNumber, Qt::UserRole).toInt();
                rows_[std::size_t(index)].entry = edited.entry;
            }
            reportFailure(error);
            return;
        }
        // Changed or deleted at another station: show what the library holds
        // now, and offer the user's values again on top of it.
        tell(uiText(text::kEditConflict));
        refreshInPlace();
        const int at = lineOf(base.id);
        if (at < 0)
            return;  // gone, or no longer on this page
        selectLine(at);
        // base takes the reloaded row with its new stored values, so the next update is checked
        // against what the library holds now.
        base = rows_[std::size_t(list_->topLevelItem(at)->data(ColNumber, Qt::UserRole).toInt())];
        // The dialog opens on the row as it is now, with what the user changed in it.
        gloss::StandardRecord again = gloss::StandardRecord::fromEntry(base.entry.encode());
        if (record.name() != opened.name())
            again.setName(record.name());
        const gloss::Reading mine = record.reading(), before = opened.reading();
        gloss::Reading now = again.reading();
        if (mine.gloss20 != before.gloss20)
            now.gloss20 = mine.gloss20;
        if (mine.gloss60 != before.gloss60)
            now.gloss60 = mine.gloss60;
        if (mine.gloss85 != before.gloss85)
            now.gloss85 = mine.gloss85;
        again.setReading(now);
        if (record.tolerance() != opened.tolerance())
            again.setTolerance(record.tolerance());
        // The remark follows the reloaded line only when the user left it as it was opened.
        if (shared.remark == openedRemark)
            shared.remark = cellText(at, ColRemark);
        record = again;
    }
}

// Updates the saved line without a reload. shownName and shownRemark follow only values that
// changed, which clears their cut flags, and the values show two decimals here, so 85.27 shows as
// "85.27".
void CPageStandbase::showSaved(const LibraryStandard& saved, const QString& remark) {
    const int line = lineOf(saved.id);
    if (line < 0)
        return;
    QTreeWidgetItem* item = list_->topLevelItem(line);
    LibraryStandard& row = rows_[std::size_t(item->data(ColNumber, Qt::UserRole).toInt())];
    row = saved;
    if (row.entry.name != row.shownName) {
        row.shownName = row.entry.name;
        row.nameCut = false;
    }
    if (remark != row.shownRemark) {
        row.shownRemark = remark;
        row.remarkCut = false;
    }
    row.remark = remark;
    item->setText(ColName, fromInstrumentText(row.entry.name));
    item->setText(Col20, twoDecimals(row.entry.gloss20));
    item->setText(Col60, twoDecimals(row.entry.gloss60));
    item->setText(Col85, twoDecimals(row.entry.gloss85));
    item->setText(ColTolerance, twoDecimals(row.entry.tolerance));
    item->setText(ColRemark, remark);
}

// Nothing happens without a selection or while the server is away.
void CPageStandbase::deleteSelected() {
    const LibraryStandard* row = selectedRow();
    if (row == nullptr || store_.connectionLost())
        return;
    // Copied so the delete and the line removal work from the row as it was when confirmed.
    const LibraryStandard target = *row;
    const QString question = uiText(text::kAskDeleteStandard)
                                 .replace(QStringLiteral("<r>"), fromInstrumentText(target.entry.name));
    {
        ModalScope modal(*this);
        if (prompts().ask(this, uiText(text::kNotice), question, QMessageBox::Yes | QMessageBox::No) !=
            QMessageBox::Yes)
            return;
    }
    QString error;
    if (store_.deleteStandard(target, error) == 1) {
        // The page is not reloaded: one line fewer until the next refresh.
        if (const int line = lineOf(target.id); line >= 0)
            delete list_->takeTopLevelItem(line);
        return;
    }
    // Only a conflict reloads the page; any other failure is reported and the list stays as it is.
    if (store_.lastProblem() != StoreProblem::Changed) {
        reportFailure(error);
        return;
    }
    tell(uiText(text::kDeleteConflict));
    refreshInPlace();
}

// Needs no server: the entry comes from the loaded row.
void CPageStandbase::selectAsCurrent() {
    const LibraryStandard* row = selectedRow();
    if (row == nullptr || !services_.setTestStandard)
        return;
    // The date goes as the library keeps it; the test page converts library dates.
    services_.setTestStandard(gloss::StandardRecord::fromEntry(row->entry.encode()));
}

void CPageStandbase::download() {
    int line = -1;
    const LibraryStandard* row = selectedRow(&line);
    if (row == nullptr || !services_.sendStandardToInstrument)
        return;
    // The dialog shows the texts exactly as the line shows them; a single-angle
    // instrument's dialog shows the entry's values instead (its line has "-").
    gloss::StandardRecord entry = gloss::StandardRecord::fromEntry(row->entry.encode());
    // The library keeps system-clock dates, the instrument its local clock's;
    // a row without a date stays without one.
    entry.setTime(row->entry.time == 0 ? 0 : gloss::localSecondsFromSystemClock(row->entry.time));
    services_.sendStandardToInstrument(
        entry, {cellText(line, ColName), cellText(line, Col20), cellText(line, Col60), cellText(line, Col85),
                cellText(line, ColTolerance)});
}

// The ModalScope holds reloads while the service's message is open. After a lost connection,
// lostReported_ is set first so connectionLost starts the retry without a second message.
int CPageStandbase::addToLibrary(const gloss::StandardRecord& standard) {
    int added = 0;
    {
        ModalScope modal(*this);
        added = lumetra::addToLibrary(&store_, standard, detail_.remark, prompts(), this);
    }
    if (store_.connectionLost()) {
        lostReported_ = true;  // the failure text said so
        connectionLost();
    }
    return added;
}

}  // namespace lumetra
