/*
 * Builds the five export wizard pages on a shared base that fixes their size, draws a bold heading
 * over a sunken line and keeps a table of numbered controls so each can be looked up by number.
 * Each page adds its controls below the separator through body(). It reports the buttons it wants
 * from onSetActive and, while shown, through buttonsChanged. On leaving, onLeave copies its
 * choices into ExportWizardState. Page 1 checks standards, page 2 picks the format, page 3 the
 * folder and existing-file policy, page 4 waits for Finish, and page 5 picks one file path.
 */
#include "export/wizard/export_pages.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <span>
#include <utility>

#include "ui/file_filter.h"
#include "ui/name_text.h"
#include "ui/prompts.h"
#include "ui/text_ids.h"
#include "ui/ui_text.h"

namespace lumetra {

namespace {

// Each list line carries the standard's index in the StandardList, not its row, so entries skipped
// when they cannot be fetched do not shift the numbers: if entry 1 fails, the rows hold 0, 2 and
// 3.
constexpr int kStandardIndexRole = Qt::UserRole;

// QString::replace swaps every "<r>" in the text, so a text that names the number twice gets it in
// both places.
QString withNumber(QString text, int n) {
    return text.replace(QStringLiteral("<r>"), QString::number(n));
}

}  // namespace

// The heading is registered as kPageHeading before it is laid out, and the layout has no margins,
// so the page's own content starts flush under the separator that subclasses extend through
// body().
CExportPage::CExportPage(int dialogId, QWidget* parent) : QWidget(parent), dialogId_(dialogId) {
    setFixedSize(kPageWidth, kPageHeight);
    body_ = new QVBoxLayout(this);
    body_->setContentsMargins(0, 0, 0, 0);
    auto* heading = new QLabel(dialogText(dialogId, kPageHeading), this);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    addControl(kPageHeading, heading);
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    body_->addWidget(heading);
    body_->addWidget(line);
}

// A linear search in insertion order: when a number was registered twice the first widget wins,
// and an unregistered number gives nullptr.
QWidget* CExportPage::control(int id) const {
    for (const auto& [number, widget] : controls_) {
        if (number == id)
            return widget;
    }
    return nullptr;
}

void CExportPage::addControl(int id, QWidget* widget) {
    controls_.emplace_back(id, widget);
}

// Page 1 -------------------------------------------------------------------

CExportPage1::CExportPage1(const gloss::StandardList& standards, QWidget* parent)
    : CExportPage(text::kWizardItemsPage, parent) {
    list_ = new QListWidget(this);
    for (int i = 0; i < standards.count(); ++i) {
        const gloss::StandardItem* item = nullptr;
        if (standards.getStand(i, &item) != 0 || item == nullptr)
            continue;  // cannot be fetched: no line
        // Only the decoded name is used, as the line's text.
        const gloss::StandardEntry entry = gloss::StandardEntry::decode(std::span(item->entry, 28));
        auto* line = new QListWidgetItem(nameText(entry.name), list_);
        // Lines are checkable but not selectable, and all start unchecked, so Next starts disabled
        // on this page.
        line->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        line->setCheckState(Qt::Unchecked);
        line->setData(kStandardIndexRole, i);
    }
    selectAll_ = new QCheckBox(dialogText(text::kWizardItemsPage, SelectAll), this);
    count_ = new QLabel(dialogText(text::kWizardItemsPage, Count), this);
    auto* row = new QHBoxLayout;
    row->addWidget(selectAll_);
    row->addStretch(1);
    row->addWidget(count_);
    body()->addWidget(list_, 1);
    body()->addLayout(row);
    addControl(List, list_);
    addControl(SelectAll, selectAll_);
    addControl(Count, count_);
    // itemChanged also fires when a check state changes, which is how each tick reaches
    // lineChanged.
    connect(list_, &QListWidget::itemChanged, this, [this] { lineChanged(); });
    connect(selectAll_, &QCheckBox::clicked, this, [this](bool checked) { selectAllClicked(checked); });
}

int CExportPage1::checkedLines() const {
    int n = 0;
    for (int i = 0; i < list_->count(); ++i) n += list_->item(i)->checkState() == Qt::Checked ? 1 : 0;
    return n;
}

// Back is off on the first page and Next needs at least one ticked standard.
WizardButtons CExportPage1::onSetActive() {
    return {false, checkedLines() >= 1, false};
}

void CExportPage1::lineChanged() {
    const int n = checkedLines();
    // Select all shows ticked only when every line is ticked; an empty list has n == count == 0
    // and keeps it unticked.
    selectAll_->setChecked(n == list_->count() && n > 0);
    showCount(n);
    emit buttonsChanged({false, n >= 1, false});
}

void CExportPage1::selectAllClicked(bool checked) {
    {
        // Blocking the list's signals stops itemChanged from calling lineChanged once per line;
        // the count and buttons are settled once below instead.
        const QSignalBlocker quiet(list_);
        for (int i = 0; i < list_->count(); ++i)
            list_->item(i)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    }
    // Repaints the list once after all check states were set while its signals were blocked.
    list_->viewport()->update();
    // With no lines there is nothing to save: Next stays off.
    const int n = checked ? list_->count() : 0;
    // Clicking select all on an empty list unticks it again, since nothing could be selected.
    selectAll_->setChecked(checked && n > 0);
    showCount(n);
    emit buttonsChanged({false, n >= 1, false});
}

void CExportPage1::showCount(int n) {
    count_->setText(withNumber(uiText(text::kSelectedCount), n));
}

// Back leaves the earlier selection untouched; Next rebuilds it from scratch in list order, so
// unticked lines never linger in the state.
void CExportPage1::onLeave(ExportWizardState& state, bool forward) {
    if (!forward)
        return;
    state.selectedIndexes.clear();
    for (int i = 0; i < list_->count(); ++i) {
        if (list_->item(i)->checkState() == Qt::Checked)
            state.selectedIndexes.push_back(list_->item(i)->data(kStandardIndexRole).toInt());
    }
}

// Page 2 -------------------------------------------------------------------

CExportPage2::CExportPage2(QWidget* parent) : CExportPage(text::kWizardFormatPage, parent) {
    formats_ = new QButtonGroup(this);
    // The first of each pair is the control number, the second the format code stored in the
    // state; the display order differs from the code order, so workbooks (0), ".xlsx" (3),
    // standard file (1), CSV (2).
    const std::pair<int, int> formats[] = {{Workbook, 0}, {XlsxWorkbook, 3}, {StandardFile, 1}, {Csv, 2}};
    for (const auto& [id, format] : formats) {
        auto* radio = new QRadioButton(dialogText(text::kWizardFormatPage, id), this);
        formats_->addButton(radio, format);
        body()->addWidget(radio);
        addControl(id, radio);
    }
    // Button id 0 is the workbook format, the preset choice.
    formats_->button(0)->setChecked(true);
    body()->addStretch(1);
}

void CExportPage2::onLeave(ExportWizardState& state, bool) {
    // The format is written when leaving in either direction, so the sheet's routing always sees
    // the current choice.
    state.format = formats_->checkedId();
}

// Page 3 -------------------------------------------------------------------

CExportPage3::CExportPage3(const QString& folder, Prompts& prompts, QWidget* parent)
    : CExportPage(text::kWizardPlacePage, parent), prompts_(prompts) {
    // Registers each label under its kPageLabel number and adds it at the current end of the
    // layout, so the call order sets the order on the page.
    auto label = [this](int id) {
        auto* l = new QLabel(dialogText(text::kWizardPlacePage, id), this);
        addControl(id, l);
        body()->addWidget(l);
    };
    label(kPageLabel1);
    folder_ = new QLineEdit(this);
    // Read-only: the folder changes only through Browse, which keeps the text in native
    // separators.
    folder_->setReadOnly(true);
    // The whole path shows as a tip when the field is too narrow for it.
    connect(folder_, &QLineEdit::textChanged, folder_, &QLineEdit::setToolTip);
    // Set after the tooltip connection so the starting folder already has its tip.
    folder_->setText(QDir::toNativeSeparators(folder));
    auto* browse = new QPushButton(dialogText(text::kWizardPlacePage, Browse), this);
    auto* row = new QHBoxLayout;
    row->addWidget(folder_, 1);
    row->addWidget(browse);
    body()->addLayout(row);
    addControl(Folder, folder_);
    addControl(Browse, browse);
    connect(browse, &QPushButton::clicked, this, [this] { this->browse(); });

    label(kPageLabel2);
    auto* rule = new QRadioButton(dialogText(text::kWizardPlacePage, NameRule), this);
    rule->setChecked(true);
    // The single naming rule is shown ticked but cannot be changed; onLeave always stores rule 0.
    rule->setEnabled(false);
    body()->addWidget(rule);
    addControl(NameRule, rule);

    label(kPageLabel3);
    policies_ = new QButtonGroup(this);
    // The button ids 0, 1 and 2 are the policy codes the state stores: skip, overwrite, ask; Skip
    // is preset below.
    const std::pair<int, int> policies[] = {{Skip, 0}, {Overwrite, 1}, {Ask, 2}};
    for (const auto& [id, policy] : policies) {
        auto* radio = new QRadioButton(dialogText(text::kWizardPlacePage, id), this);
        policies_->addButton(radio, policy);
        body()->addWidget(radio);
        addControl(id, radio);
    }
    policies_->button(0)->setChecked(true);
    body()->addStretch(1);
}

void CExportPage3::browse() {
    const QString chosen =
        prompts_.folderName(this, uiText(text::kBrowseCaption), uiText(text::kBrowsePrompt), folder_->text());
    // An empty answer means the folder dialog was cancelled and the shown folder stays as it was.
    if (!chosen.isEmpty())
        folder_->setText(QDir::toNativeSeparators(chosen));
}

void CExportPage3::onLeave(ExportWizardState& state, bool forward) {
    // The folder is stored in Qt's forward-slash form only on Next; the naming rule and policy are
    // written on Back too.
    if (forward)
        state.folder = QDir::fromNativeSeparators(folder_->text());
    state.namingRule = 0;
    state.policy = policies_->checkedId();
}

// Page 4 -------------------------------------------------------------------

CExportPage4::CExportPage4(QWidget* parent) : CExportPage(text::kWizardFinishPage, parent) {
    auto* label = new QLabel(dialogText(text::kWizardFinishPage, kPageLabel1), this);
    label->setWordWrap(true);
    addControl(kPageLabel1, label);
    body()->addWidget(label);
    body()->addStretch(1);
}

// Page 5 -------------------------------------------------------------------

CExportPage5::CExportPage5(const QString& startFolder, Prompts& prompts, QWidget* parent)
    : CExportPage(text::kWizardFilePage, parent), prompts_(prompts), startFolder_(startFolder) {
    auto* label = new QLabel(dialogText(text::kWizardFilePage, kPageLabel1), this);
    path_ = new QLineEdit(this);
    // The field starts empty, so Next stays off until a path has been chosen.
    path_->setReadOnly(true);
    connect(path_, &QLineEdit::textChanged, path_, &QLineEdit::setToolTip);
    auto* browse = new QPushButton(dialogText(text::kWizardFilePage, Browse), this);
    auto* row = new QHBoxLayout;
    row->addWidget(path_, 1);
    row->addWidget(browse);
    body()->addWidget(label);
    body()->addLayout(row);
    body()->addStretch(1);
    addControl(kPageLabel1, label);
    addControl(Path, path_);
    addControl(Browse, browse);
    connect(browse, &QPushButton::clicked, this, [this] { this->browse(); });
}

// Next waits for a path: an empty one could only end in a file that cannot be made.
WizardButtons CExportPage5::onSetActive() {
    return {true, !path_->text().isEmpty(), false};
}

void CExportPage5::browse() {
    // The first browse opens in the start folder, later ones at the path chosen before.
    const QString start = path_->text().isEmpty() ? startFolder_ : path_->text();
    QString path =
        prompts_.saveFileName(this, start, qtFileFilter(uiText(text::kStandardFileFilter)), nullptr);
    // A cancelled save dialog leaves the earlier path and buttons unchanged.
    if (path.isEmpty())
        return;
    // Only a name with no suffix gets ".vkg": "report" becomes "report.vkg", while "report.txt" is
    // kept as typed.
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".vkg");  // the dialog's default extension
    // The save dialog does not ask about an existing file; the file would be replaced.
    if (QFileInfo(path).isFile()) {
        QString question = uiText(text::kAskOverwriteFile);
        question.replace(QStringLiteral("<r>"), QDir::toNativeSeparators(path));
        // Any answer but Yes drops the new choice and keeps the previous path.
        if (prompts_.ask(this, uiText(text::kNotice), question, QMessageBox::Yes | QMessageBox::No) !=
            QMessageBox::Yes)
            return;
    }
    path_->setText(QDir::toNativeSeparators(path));
    // Reporting the buttons again enables Next now that the field holds a path.
    emit buttonsChanged(onSetActive());
}

void CExportPage5::onLeave(ExportWizardState& state, bool forward) {
    // Only Next stores the path, converted back to forward slashes.
    if (forward)
        state.standardFilePath = QDir::fromNativeSeparators(path_->text());
}

}  // namespace lumetra
