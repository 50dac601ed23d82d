/*
 * The device data page. One CMyListBox holds two groups of standards under bold header rows: the
 * linked instrument's downloaded list, always first, and a list opened from a .vkg file, placed
 * after it. Each row stores a raw StandardItem pointer and its group number, and groups_ records
 * each group's header row and StandardList. Selecting a row refills the records tree with the
 * standard's own row followed by its records. The page switches between NotLinked (a hint),
 * Reading (progress with Cancel) and ShowingData. Popup menu 159 deletes, edits or offers an entry
 * to the library, and changes the lists in place.
 */
#include "browser/page_browser.h"

#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <algorithm>
#include <optional>

#include "browser/browser_link.h"
#include "browser/edit_std_dlg.h"
#include "browser/my_list_box.h"
#include "browser/record_rows.h"
#include "measure/detail/data_dlg.h"
#include "measure/detail/detail_state.h"
#include "measure/test_data_file.h"
#include "protocol/gbk_codec.h"
#include "protocol/memory_read_plan.h"
#include "ui/app_paths.h"
#include "ui/file_filter.h"
#include "ui/prompts.h"
#include "ui/text_ids.h"
#include "ui/ui_text.h"

namespace lumetra {
namespace {

constexpr int kItemRole = Qt::UserRole;       // the StandardItem, 0 for a header
constexpr int kGroupRole = Qt::UserRole + 1;  // the group an entry belongs to
// Same role number as kItemRole, but used on the records tree's items. selectedRecordRow relies on
// the tree order matching these numbers.
constexpr int kRowRole = Qt::UserRole;        // records list: 0 standard row, j + 1 record j

constexpr int kRowHeight = 22;
constexpr int kIconSize = 48;
constexpr int kMargin = 12;
constexpr int kListTop = 28;
constexpr int kStandardsLeft = 12;
constexpr int kStandardsWidth = 150;
constexpr int kRecordsLeft = kStandardsLeft + kStandardsWidth + 12;
constexpr int kHintLeft = 118;
constexpr int kProgressWidth = 300;
// The second column starts hidden at width 0 and can only be dragged open. The last column is
// widened by fitLastColumn.
constexpr int kColumnWidths[kRecordColumnCount] = {120, 0, 68, 68, 68, 68, 68, 68, 68};
constexpr Qt::Alignment kColumnAlignment[kRecordColumnCount] = {
    Qt::AlignRight, Qt::AlignLeft,  Qt::AlignRight, Qt::AlignRight,  Qt::AlignRight,
    Qt::AlignRight, Qt::AlignRight, Qt::AlignRight, Qt::AlignHCenter};

// Rows 22 pixels high, as in every list of the program.
class RowHeightDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Keeps the style's width and fixes only the height.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return {QStyledItemDelegate::sizeHint(option, index).width(), kRowHeight};
    }
};

QString pageText(int control) {
    return dialogText(text::kDataPageDialog, control);
}

// Strings 149 to 157, one a column.
QString columnHeading(int column) {
    // Name, time and tolerance have their own ids. The angle columns map to consecutive ids
    // counted from text::kColumn20, so the column order has to match the string order.
    return uiText(column == kColumnName        ? text::kColumnName
                  : column == kColumnTime      ? text::kColumnTime
                  : column == kColumnTolerance ? text::kColumnTolerance
                                               : text::kColumn20 + (column - kColumn20));
}

// Puts the file path where the text holds the <%title%> placeholder.
QString withTitle(int id, const QString& path) {
    return uiText(id).replace(QStringLiteral("<%title%>"), path);
}

// Builds one tree row with every column's text and alignment. row is 0 for the standard's own row
// and j + 1 for record j.
QTreeWidgetItem* rowItem(const RowTexts& texts, int row) {
    auto* item = new QTreeWidgetItem;
    for (int c = 0; c < kRecordColumnCount; ++c) {
        item->setText(c, texts[std::size_t(c)]);
        item->setTextAlignment(c, kColumnAlignment[c] | Qt::AlignVCenter);
    }
    item->setCheckState(0, Qt::Unchecked);  // shown as the list always had them; never read
    item->setData(0, kRowRole, row);
    return item;
}

}  // namespace

// buildControls has to run before setResourceDir, because setResourceDir calls setState, which
// shows, hides and places the controls built there.
CPageBrowser::CPageBrowser(Prompts* prompts, DetailState& detail, QWidget* parent)
    : QWidget(parent), prompts_(prompts), detail_(detail) {
    if (prompts_ == nullptr) {
        ownPrompts_ = std::make_unique<Prompts>();
        prompts_ = ownPrompts_.get();
    }
    setObjectName(QStringLiteral("dlg140"));
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    // Returns the data of the chosen action, and 0 when the menu is dismissed. showMenu treats 0
    // as no choice.
    menuRunner_ = [](QMenu& menu, const QPoint& at) {
        const QAction* chosen = menu.exec(at);
        return chosen != nullptr ? chosen->data().toInt() : 0;
    };
    buildControls();
    setResourceDir(appPaths().resource(QStringLiteral("res")));
    setState(NotLinked);
}

CPageBrowser::~CPageBrowser() = default;

void CPageBrowser::buildControls() {
    caption_ = new QLabel(pageText(text::kDataStandardList), this);
    caption_->setObjectName(QStringLiteral("label1065"));
    standards_ = new CMyListBox(this);
    standards_->setObjectName(QStringLiteral("list1043"));
    caption_->setBuddy(standards_);
    // Every selection change, including a selected header, rebuilds the records tree. The later
    // code blocks these signals and then calls fillRecords once itself.
    connect(standards_, &QListWidget::itemSelectionChanged, this, &CPageBrowser::fillRecords);
    connect(standards_, &CMyListBox::menuRequested, this, &CPageBrowser::standardsMenu);

    records_ = new QTreeWidget(this);
    records_->setObjectName(QStringLiteral("list1044"));
    setUpRecordsList();

    icon_ = new QLabel(this);
    icon_->setObjectName(QStringLiteral("icon1046"));
    icon_->setFixedSize(kIconSize, kIconSize);
    hintTitle_ = new QLabel(pageText(text::kDataHintTitle), this);
    hintTitle_->setObjectName(QStringLiteral("hint1009"));
    QFont font;
    font.setFamilies(
        {QStringLiteral("黑体"), QStringLiteral("Noto Sans CJK SC"), QStringLiteral("WenQuanYi Zen Hei")});
    font.setPixelSize(26);
    font.setWeight(QFont::Bold);
    // 14 * 200 / 26 is 2800 / 26, which integer division makes 107.
    font.setStretch(14 * 200 / 26);  // the character width 14 as a ratio of the height
    hintTitle_->setFont(font);
    hintText_ = new QLabel(pageText(text::kDataHintText), this);
    hintText_->setObjectName(QStringLiteral("hint1010"));

    progressText_ = new QLabel(pageText(text::kDataReading), this);
    progressText_->setObjectName(QStringLiteral("label1064"));
    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("progress1063"));
    progress_->setFixedWidth(kProgressWidth);
    progress_->setTextVisible(false);
    cancel_ = new QPushButton(pageText(text::kDataCancel), this);
    cancel_->setObjectName(QStringLiteral("cancel1066"));
    connect(cancel_, &QPushButton::clicked, this, &CPageBrowser::cancelRead);
    // Sized here so that layoutControls can stack the labels by their real heights.
    for (QLabel* label : {caption_, hintTitle_, hintText_, progressText_}) label->adjustSize();
    cancel_->adjustSize();
}

void CPageBrowser::setUpRecordsList() {
    records_->setColumnCount(kRecordColumnCount);
    records_->setRootIsDecorated(false);
    records_->setUniformRowHeights(true);
    records_->setItemsExpandable(false);
    records_->setSelectionMode(QAbstractItemView::SingleSelection);
    records_->setSelectionBehavior(QAbstractItemView::SelectRows);
    records_->setAllColumnsShowFocus(true);
    records_->setContextMenuPolicy(Qt::CustomContextMenu);
    records_->setIconSize(QSize(16, 16));
    records_->setItemDelegate(new RowHeightDelegate(records_));
    connect(records_, &QWidget::customContextMenuRequested, this, &CPageBrowser::recordsMenu);
    QHeaderView* header = records_->header();
    header->setStretchLastSection(false);
    header->setSectionsMovable(false);
    header->setMinimumSectionSize(0);  // the test time column starts at width 0
    header->setSectionResizeMode(QHeaderView::Interactive);
    QStringList headings;
    for (int c = 0; c < kRecordColumnCount; ++c) headings << columnHeading(c);
    records_->setHeaderLabels(headings);
    for (int c = 0; c < kRecordColumnCount; ++c) {
        records_->headerItem()->setTextAlignment(c, kColumnAlignment[c] | Qt::AlignVCenter);
        header->resizeSection(c, kColumnWidths[c]);
    }
}

void CPageBrowser::setResourceDir(const QString& dir) {
    resourceDir_ = dir;
    setState(state_);  // the icon of the state shown
}

// Sets every text again from the current language. The instrument header goes back to the default
// heading even when showStandards was given another. The file header, a file name, is left as it
// is.
void CPageBrowser::retranslate() {
    caption_->setText(pageText(text::kDataStandardList));
    hintTitle_->setText(pageText(text::kDataHintTitle));
    hintText_->setText(pageText(text::kDataHintText));
    progressText_->setText(progressText());
    cancel_->setText(pageText(text::kDataCancel));
    for (QLabel* label : {caption_, hintTitle_, hintText_, progressText_}) label->adjustSize();
    cancel_->adjustSize();
    for (int c = 0; c < kRecordColumnCount; ++c) records_->headerItem()->setText(c, columnHeading(c));
    if (QListWidgetItem* header = groups_[InstrumentGroup].header)
        header->setText(uiText(text::kInstrumentHeader));
    layoutControls();
}

// ---------------------------------------------------------------- states

void CPageBrowser::setState(State state) {
    // Each state shows only its own controls. The icon is hidden while data is shown, is the
    // linked icon while reading and is the unlinked icon otherwise.
    state_ = state;
    const bool data = state == ShowingData;
    const bool hint = state == NotLinked;
    const bool reading = state == Reading;
    caption_->setVisible(data);
    standards_->setVisible(data);
    records_->setVisible(data);
    hintTitle_->setVisible(hint);
    hintText_->setVisible(hint);
    progressText_->setVisible(reading);
    progress_->setVisible(reading);
    cancel_->setVisible(reading);
    icon_->setVisible(!data);
    const QString file = reading ? QStringLiteral("Linked.ico") : QStringLiteral("UnLink.ico");
    icon_->setPixmap(QIcon(QDir(resourceDir_).filePath(file)).pixmap(kIconSize, kIconSize));
    layoutControls();
}

bool CPageBrowser::hintVisible() const {
    return state_ == NotLinked;
}

// Returns true only when a read is really running afterwards. The bar starts at 0 of 1 and the
// phase is reset, so nothing from a previous read shows before the first progress report.
bool CPageBrowser::beginRead() {
    if (link_ == nullptr || !link_->isLinked())
        return false;
    // A read with nothing to read ends inside the call (showStandards has
    // then run): there is nothing to wait for.
    if (link_->startMemoryRead() != 0 || !link_->isReading())
        return false;
    progress_->setRange(0, 1);
    progress_->setValue(0);
    progressPhase_ = 0;
    progressText_->setText(progressText());
    progressText_->adjustSize();
    setState(Reading);
    return true;
}

// Ignored outside Reading and for a total of 0 or less. The bar is clamped but the text is not:
// with received 12 and total 10 the bar is full and the text shows 12 and 10.
void CPageBrowser::showReadProgress(int received, int total, int phase) {
    if (state_ != Reading || total <= 0)
        return;
    progress_->setRange(0, total);
    progress_->setValue(std::clamp(received, 0, total));
    progressReceived_ = received;
    progressTotal_ = total;
    progressPhase_ = phase;
    progressText_->setText(progressText());
    progressText_->adjustSize();
}

// A read in two phases says which one runs: the bar starts again at the second.
QString CPageBrowser::progressText() const {
    // The placeholders take the last reported numbers, e.g. received 3 and total 8 put 3 in <r0>
    // and 8 in <r1>. A phase that is neither Slots nor Records gets the plain reading text.
    const int id = progressPhase_ == int(gloss::ReadPhase::Slots)     ? text::kReadingSlots
                   : progressPhase_ == int(gloss::ReadPhase::Records) ? text::kReadingRecords
                                                                      : 0;
    if (id == 0)
        return pageText(text::kDataReading);
    return uiText(id)
        .replace(QStringLiteral("<r0>"), QString::number(progressReceived_))
        .replace(QStringLiteral("<r1>"), QString::number(progressTotal_));
}

// The link is told to stop first. The page then leaves Reading without waiting for the read to
// end.
void CPageBrowser::cancelRead() {
    if (state_ != Reading)
        return;
    if (link_ != nullptr)
        link_->cancelMemoryRead();
    leaveReading();
}

// Back to the entries shown before the read, or to the hint.
void CPageBrowser::leaveReading() {
    setState(standards_->count() > 0 ? ShowingData : NotLinked);
}

// Replaces the instrument group with the link's current list at row 0, so the instrument group
// always comes first. Signals are blocked while rows are inserted, and row 0, the header, is
// selected.
void CPageBrowser::showStandards(const QString& header) {
    if (link_ == nullptr)
        return;
    setState(ShowingData);
    {
        const QSignalBlocker quiet(standards_);
        removeGroup(InstrumentGroup);
        insertGroup(InstrumentGroup, 0, header.isEmpty() ? uiText(text::kInstrumentHeader) : header,
                    link_->standards());
        if (standards_->count() > 0)
            standards_->setCurrentRow(0, QItemSelectionModel::ClearAndSelect);
    }
    fillRecords();  // the header is selected: no rows
    emit standardsChanged();
}

// Only the instrument group is dropped, so an opened file's group stays and keeps the page in
// ShowingData.
void CPageBrowser::onLinkLost() {
    {
        const QSignalBlocker quiet(standards_);
        removeGroup(InstrumentGroup);
        standards_->clearSelection();
    }
    fillRecords();
    setState(standards_->count() > 0 ? ShowingData : NotLinked);
    emit standardsChanged();
}

bool CPageBrowser::hasNoStandards() const {
    return standards_->count() == 0;
}

// Counts the standards in each group's list, not the rows of the list box, so header rows are not
// counted.
int CPageBrowser::standardCount() const {
    int n = 0;
    for (const GroupPlace& g : groups_)
        if (g.header != nullptr && g.list != nullptr)
            n += g.list->count();
    return n;
}

// ---------------------------------------------------------------- groups and entries

CPageBrowser::Entry CPageBrowser::entryAt(int position) const {
    // The list index is the row's distance below its group header. With the header on row 3, row 5
    // is index 1. A header row returns its group alone. A row whose pointer no longer matches that
    // place in its list returns its group with index -1 and no item.
    Entry e;
    const QListWidgetItem* item = position >= 0 ? standards_->item(position) : nullptr;
    if (item == nullptr)
        return e;
    e.group = item->data(kGroupRole).toInt();
    if (e.group < 0 || e.group >= int(groups_.size()))
        return Entry{};
    const GroupPlace& g = groups_[std::size_t(e.group)];
    // The pointer was stored as a quintptr by insertGroup. The StandardList that owns the item
    // must outlive the row.
    auto* standard = reinterpret_cast<gloss::StandardItem*>(item->data(kItemRole).value<quintptr>());
    if (standard == nullptr || g.header == nullptr || g.list == nullptr)
        return e;  // a header
    const int index = position - standards_->row(g.header) - 1;
    // The entry must still name the item at that place of its list.
    if (index < 0 || index >= g.list->count() || g.list->item(index) != standard)
        return Entry{e.group, -1, nullptr};
    e.index = index;
    e.item = standard;
    return e;
}

CPageBrowser::Entry CPageBrowser::selectedEntry() const {
    const QList<QListWidgetItem*> selected = standards_->selectedItems();
    return selected.isEmpty() ? Entry{} : entryAt(standards_->row(selected.first()));
}

int CPageBrowser::listIndex(int position) const {
    return entryAt(position).index;
}

// One past the group's last row, or -1 when the group is not shown. A header on row 0 with three
// entries gives 4. The scan stops at the next header, because a header carries a null pointer.
int CPageBrowser::groupEnd(int group) const {
    const QListWidgetItem* header = groups_[std::size_t(group)].header;
    if (header == nullptr)
        return -1;
    int end = standards_->row(header) + 1;
    while (end < standards_->count() && standards_->item(end)->data(kGroupRole).toInt() == group &&
           standards_->item(end)->data(kItemRole).value<quintptr>() != 0)
        ++end;
    return end;
}

// Puts the header at position and each list item on the rows after it, in list order. This is the
// order that entryAt's index arithmetic depends on.
void CPageBrowser::insertGroup(int group, int position, const QString& header, gloss::StandardList& list) {
    auto* headerItem = new QListWidgetItem(header);
    headerItem->setData(kItemRole, quintptr(0));
    headerItem->setData(kGroupRole, group);
    QFont bold = headerItem->font();
    bold.setBold(true);
    headerItem->setFont(bold);
    standards_->insertItem(position, headerItem);
    for (int i = 0; i < list.count(); ++i) {
        gloss::StandardItem* standard = list.item(i);
        auto* entry = new QListWidgetItem(standardListText(gloss::standardOf(*standard)));
        entry->setData(kItemRole, quintptr(standard));
        entry->setData(kGroupRole, group);
        standards_->insertItem(position + 1 + i, entry);
    }
    groups_[std::size_t(group)] = GroupPlace{headerItem, &list};
}

// Takes rows from the last one back to the header, so the row numbers still to be taken do not
// move.
void CPageBrowser::removeGroup(int group) {
    const int end = groupEnd(group);
    if (end < 0)
        return;
    const int first = standards_->row(groups_[std::size_t(group)].header);
    for (int row = end - 1; row >= first; --row) delete standards_->takeItem(row);
    groups_[std::size_t(group)] = GroupPlace{};
}

// True only while an instrument is linked and its model is the one named here. The rows are then
// built for one angle.
bool CPageBrowser::singleAngle() const {
    return link_ != nullptr && link_->isLinked() && link_->model() == QLatin1String("TR-300");
}

void CPageBrowser::fillRecords() {
    records_->clear();
    const Entry e = selectedEntry();
    if (e.item != nullptr) {
        const bool oneAngle = singleAngle();
        // entryAt has already checked that this group has a list and that e.index is inside it.
        const gloss::StandardList& list = *groups_[std::size_t(e.group)].list;
        const int n = list.recordCount(e.index);
        QList<QTreeWidgetItem*> rows;
        rows.reserve(n + 1);
        const gloss::StandardEntry standard = gloss::standardOf(*e.item);
        QTreeWidgetItem* standardRow = rowItem(standardRowTexts(standard, oneAngle), 0);
        standardRow->setIcon(0, QIcon(QDir(resourceDir_).filePath(QStringLiteral("flag.ico"))));
        rows << standardRow;
        for (int j = 0; j < n; ++j) {
            if (const auto record = gloss::recordEntryOf(*e.item, j))
                rows << rowItem(recordRowTexts(*record, standard, oneAngle), j + 1);
        }
        records_->addTopLevelItems(rows);
    }
    fitLastColumn();
}

// Widens the last column to fill the viewport next to the current widths of the other columns. A
// 700-pixel viewport with the starting widths (528 for the others) gives 172. A 500-pixel one
// keeps 68.
void CPageBrowser::fitLastColumn() {
    QHeaderView* header = records_->header();
    int others = 0;
    for (int c = 0; c < kRecordColumnCount - 1; ++c) others += header->sectionSize(c);
    // Never narrower than it started: a narrow window scrolls instead.
    header->resizeSection(kColumnTolerance,
                          std::max(kColumnWidths[kColumnTolerance], records_->viewport()->width() - others));
}

// -1 with nothing selected and 0 for the standard's own row. Otherwise it is the record's number
// plus one.
int CPageBrowser::selectedRecordRow() const {
    const QList<QTreeWidgetItem*> selected = records_->selectedItems();
    return selected.isEmpty() ? -1 : records_->indexOfTopLevelItem(selected.first());
}

// ---------------------------------------------------------------- layout

void CPageBrowser::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutControls();
}

// Both lists run from kListTop down to a 12-pixel margin: at a height of 400 they are 360 high.
// The icon sits above the middle, at (400 - 48) / 2 - 28 = 148. The texts start at 118 + 48 + 18 =
// 184, the second one 8 pixels under the first.
void CPageBrowser::layoutControls() {
    const int w = width();
    const int h = height();
    caption_->move(kStandardsLeft, 8);
    standards_->setGeometry(kStandardsLeft, kListTop, kStandardsWidth, std::max(0, h - kMargin - kListTop));
    records_->setGeometry(kRecordsLeft, kListTop, std::max(0, w - kMargin - kRecordsLeft),
                          std::max(0, h - kMargin - kListTop));
    fitLastColumn();

    icon_->move(kHintLeft, (h - icon_->height()) / 2 - 28);
    const int textLeft = kHintLeft + icon_->width() + 18;
    const bool reading = state_ == Reading;
    QWidget* first = reading ? static_cast<QWidget*>(progressText_) : hintTitle_;
    QWidget* second = reading ? static_cast<QWidget*>(progress_) : hintText_;
    first->move(textLeft, icon_->y());
    second->move(textLeft, first->geometry().bottom() + 1 + 8);
    // Cancel is right-aligned under the progress bar.
    if (reading)
        cancel_->move(textLeft + progress_->width() - cancel_->width(),
                      progress_->geometry().bottom() + 1 + 8);
}

// ---------------------------------------------------------------- open and save

void CPageBrowser::openFile() {
    const QString path = prompts_->openFileName(this, appPaths().resource(QStringLiteral("Data")),
                                                qtFileFilter(uiText(text::kTestFileFilter)));
    // Any other suffix, compared without case, is ignored without a message.
    if (path.isEmpty() || path.right(4).toLower() != QLatin1String(".vkg"))
        return;
    openPath(path);
}

bool CPageBrowser::openPath(const QString& path) {
    if (state_ == Reading)
        return false;  // the shell is locked while reading; nothing opens meanwhile
    if (!QFileInfo::exists(path)) {
        prompts_->tell(this, uiText(text::kNotice), uiText(text::kNoSuchFile));
        return false;
    }
    // The file is checked against the linked instrument only when one is linked. Otherwise any
    // model's file opens.
    gloss::LinkedInstrument instrument;
    const bool checkInstrument = link_ != nullptr && link_->isLinked();
    if (checkInstrument) {
        instrument.version = link_->version().toStdString();
        instrument.model = link_->model().toStdString();
        instrument.capacity = link_->capacity();
    }
    auto list = std::make_unique<gloss::StandardList>();
    gloss::TestFileSource source;
    const gloss::TestFileResult result =
        gloss::readTestFile(QFile::encodeName(path).toStdString(), checkInstrument ? &instrument : nullptr,
                            *list, nullptr, &source);
    if (!result.ok()) {
        prompts_->tell(this, uiText(text::kNotice),
                       result.isInstrumentMismatch() ? uiText(text::kModelMismatch)
                                                     : withTitle(text::kOpenUnreadable, path));
        return false;
    }
    if (list->empty()) {
        prompts_->tell(this, uiText(text::kNotice), uiText(text::kOpenFailed));
        return false;
    }
    {
        const QSignalBlocker quiet(standards_);
        // The old group's rows hold pointers into the old list, so they are removed before the
        // move assignment destroys that list.
        removeGroup(FileGroup);
        fileList_ = std::move(list);
        fileSource_ = source;
        // The file group goes right after the instrument group, or to the top when no instrument
        // group is shown. Its header row is selected, so the records tree starts empty.
        const int after = groups_[InstrumentGroup].header != nullptr ? groupEnd(InstrumentGroup) : 0;
        insertGroup(FileGroup, after, QFileInfo(path).fileName(), *fileList_);
        standards_->setCurrentRow(after, QItemSelectionModel::ClearAndSelect);
    }
    fillRecords();
    setState(ShowingData);
    emit standardsChanged();
    return true;
}

const gloss::StandardList* CPageBrowser::exportList() const {
    // Only a shown group with a non-empty list qualifies. The selected row's group comes first,
    // even when a header is selected, then the instrument's group, then the file's.
    auto usable = [this](int group) -> const gloss::StandardList* {
        const GroupPlace& g = groups_[std::size_t(group)];
        return g.header != nullptr && g.list != nullptr && !g.list->empty() ? g.list : nullptr;
    };
    const Entry selected = selectedEntry();
    if (selected.group >= 0)
        if (const gloss::StandardList* list = usable(selected.group))
            return list;
    if (const gloss::StandardList* list = usable(InstrumentGroup))
        return list;
    return usable(FileGroup);
}

bool CPageBrowser::saveFile() {
    const gloss::StandardList* list = exportList();
    if (list == nullptr || !exportService_)
        return false;
    // A file's standards are saved as the instrument that wrote the file
    // keeps them, whichever meter is linked now (or none).
    return exportService_(this, *list, list == fileList_.get() ? &fileSource_ : nullptr);
}

// ---------------------------------------------------------------- popup menu 159

void CPageBrowser::standardsMenu() {
    if (selectedEntry().item == nullptr)
        return;  // a header opens no menu
    showMenu(FromStandards);
}

void CPageBrowser::recordsMenu() {
    if (selectedRecordRow() < 1)
        return;  // the standard's own row opens no menu
    showMenu(FromRecords);
}

// menuSource_ is remembered so that the command knows whether it acts on the standard or on the
// selected record. Edit is disabled when the menu comes from the records.
void CPageBrowser::showMenu(MenuSource source) {
    menuSource_ = source;
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("menu159"));
    for (int command : {CmdDelete, CmdEdit, CmdAddToLibrary}) {
        QAction* action = menu.addAction(dialogText(text::kDataMenu, command));
        action->setData(command);
        action->setEnabled(!(command == CmdEdit && source == FromRecords));
    }
    const int chosen = menuRunner_ ? menuRunner_(menu, QCursor::pos()) : 0;
    if (chosen != 0)
        runCommand(chosen);
}

void CPageBrowser::runCommand(int command) {
    switch (command) {
        case CmdDelete:
            deleteSelected();
            break;
        case CmdEdit:
            editSelected();
            break;
        case CmdAddToLibrary:
            addSelectedToLibrary();
            break;
        default:
            break;
    }
}

// A record is deleted without asking. A whole standard only after Yes. The row position is taken
// before the list changes, and only a deletion that returns 0 removes the row.
void CPageBrowser::deleteSelected() {
    const Entry e = selectedEntry();
    if (e.item == nullptr)
        return;
    gloss::StandardList& list = *groups_[std::size_t(e.group)].list;
    if (menuSource_ == FromRecords) {
        const int row = selectedRecordRow();
        if (row < 1 || list.deleteRecord(e.index, row - 1) != 0)
            return;
        fillRecords();
        return;
    }
    const auto answer = prompts_->ask(this, uiText(text::kNotice), uiText(text::kAskDeleteDeviceStandard),
                                      QMessageBox::Yes | QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return;
    // The rows after it move up one, as the list's later items do, so the positions that entryAt
    // computes still line up.
    const int position = standards_->row(standards_->selectedItems().first());
    if (list.deleteStandard(e.index) != 0)
        return;
    {
        const QSignalBlocker quiet(standards_);
        delete standards_->takeItem(position);
        standards_->clearSelection();
    }
    fillRecords();
    emit standardsChanged();
}

void CPageBrowser::editSelected() {
    const Entry e = selectedEntry();
    if (e.item == nullptr || menuSource_ != FromStandards)
        return;
    const int position = standards_->row(standards_->selectedItems().first());
    CEditStdDlg dialog(this);
    // The dialog writes straight into the item's entry bytes, so the list itself holds the edit
    // once OK is pressed.
    dialog.setEntry(e.item->entry);
    if (!prompts_->run(dialog))
        return;
    // The row text is refreshed and the row selected again with signals blocked. fillRecords then
    // runs once with the new values.
    standards_->item(position)->setText(standardListText(gloss::standardOf(*e.item)));
    {
        const QSignalBlocker quiet(standards_);
        standards_->setCurrentRow(position, QItemSelectionModel::ClearAndSelect);
    }
    fillRecords();
}

void CPageBrowser::addSelectedToLibrary() {
    const Entry e = selectedEntry();
    if (e.item == nullptr || !libraryService_)
        return;
    // The library is offered the standard's name and tolerance with the
    // values of the standard or of the chosen record; flag, time and the rest
    // stay zero. A record's row takes 6 bytes of the name, a standard's the
    // whole field.
    const gloss::StandardEntry standard = gloss::standardOf(*e.item);
    gloss::StandardEntry offered;
    offered.flag = 0;
    offered.name = standard.name;
    offered.setReading(standard.reading());
    offered.tolerance = standard.tolerance;
    if (menuSource_ == FromRecords) {
        const std::optional<gloss::RecordEntry> record =
            gloss::recordEntryOf(*e.item, selectedRecordRow() - 1);
        // No record at that row: nothing is offered.
        if (!record)
            return;
        offered.name.resize(std::min(offered.name.size(), gloss::kNameBytes));
        offered.setReading(record->reading());
    }
    gloss::StandardRecord row = gloss::StandardRecord::of(offered);
    // The user can change the values in this dialog. libraryService_ receives the row only when
    // run reports true.
    CDataDlg dialog(detail_, DetailOrigin::AddToLibrary, this);
    dialog.setCaption(uiText(text::kAddToLibrary));
    dialog.setModel(link_ != nullptr ? link_->model() : QString());
    dialog.setStandard(&row);
    dialog.setEditingValues(true);
    if (prompts_->run(dialog))
        libraryService_(row);
}

}  // namespace lumetra
