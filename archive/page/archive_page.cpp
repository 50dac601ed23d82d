/*
 * Builds the archive tab and runs its searches, paging and commands against a SessionArchive it
 * owns. The filter fields are copied into filter_ only by search(), and every query, including
 * "all sessions of the filter", uses that copy. Pages are read by key: refresh() loads the first
 * page, nextPage() continues after the last row shown, and pageStarts_ records each page's start
 * key so previousPage() can reread it. Commands act on ids taken from the selected rows of rows_,
 * the current page. The archive is opened lazily by refresh(); once open on a non-server library,
 * a timer polls it for changes.
 */
#include "archive/page/archive_page.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <climits>
#include <optional>
#include <set>

#include "archive/archive_capability.h"
#include "archive/archive_csv.h"
#include "archive/archive_workbook.h"
#include "archive/session_archive.h"
#include "export/cexcel.h"
#include "export/workbook_layouts.h"
#include "ui/app_paths.h"
#include "ui/file_filter.h"
#include "ui/language.h"
#include "ui/prompts.h"
#include "ui/text_ids.h"
#include "ui/ui_text.h"

namespace lumetra {

namespace {

// Poll interval for checkForChanges; the timer runs only once a non-server archive has opened.
constexpr int kChangeCheckMs = 2000;
constexpr int kProgressDelayMs = 500;  // a quick export shows no dialog

// Empty or non-ISO text gives an invalid QDate, which setFilter turns back into an empty field.
QDate dateOf(const QLineEdit* edit) {
    return QDate::fromString(edit->text().trimmed(), Qt::ISODate);
}

// Two decimals, for example 1.3333 shows as "1.33"; "-" when there is no Cpk.
QString cpkText(const std::optional<double>& cpk) {
    return cpk ? QString::number(*cpk, 'f', 2) : QStringLiteral("-");
}

}  // namespace

// buildControls must come before retranslate, which writes to the widgets it creates. The listener
// is set before the first refresh, which opens the archive and may start the timer.
ArchivePage::ArchivePage(const DatabaseSettings& settings, const QString& libraryFile, Prompts* prompts,
                         QWidget* parent)
    : QWidget(parent),
      archive_(std::make_unique<SessionArchive>()),
      settings_(settings),
      libraryFile_(libraryFile),
      prompts_(prompts) {
    setObjectName(QStringLiteral("archivePage"));
    buildControls();
    retranslate();
    // pageNumber() is 0 when no page has loaded yet, so that case also refreshes; a user reading a
    // later page is not pulled back to the first.
    archive_->setChangeListener([this] {
        // Another station's session belongs at the top: the first page shows it.
        if (pageNumber() <= 1)
            refresh();
    });
    changeCheckTimer_.setInterval(kChangeCheckMs);
    connect(&changeCheckTimer_, &QTimer::timeout, this, [this] { archive_->checkForChanges(); });
    refresh();
}

// A library that could not be opened (a server down at start-up, a folder
// not mounted yet) is tried again each time the tab is shown or searched.
bool ArchivePage::openArchive() {
    if (archive_->isOpen())
        return true;
    const bool opened = archive_->open(settings_, libraryFile_, &openError_);
    // The controls are enabled or disabled on each attempt to match the result; identity_ is left
    // enabled because it does not use the archive.
    for (QWidget* w : std::initializer_list<QWidget*>{search_, list_, previous_, next_, open_, capability_,
                                                      export_, delete_})
        w->setEnabled(opened);
    if (!opened) {
        // The tab says why it is empty, as the standards page does.
        page_->setText(uiText(text::kArchiveNotOpen).replace(QStringLiteral("<r>"), openError_));
        page_->setWordWrap(true);
        return false;
    }
    openError_.clear();
    // Server archives are not polled; per the header, their notices call the change listener.
    if (!settings_.isServer())
        changeCheckTimer_.start();
    return true;
}

ArchivePage::~ArchivePage() = default;

void ArchivePage::buildControls() {
    auto* filters = new QGridLayout;
    // Return in any filter field runs a search, just as the Search button does.
    auto edit = [this](const char* name) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        connect(e, &QLineEdit::returnPressed, this, &ArchivePage::search);
        return e;
    };
    fromLabel_ = new QLabel(this);
    from_ = edit("archiveFrom");
    from_->setPlaceholderText(QStringLiteral("YYYY-MM-DD"));
    toLabel_ = new QLabel(this);
    to_ = edit("archiveTo");
    to_->setPlaceholderText(QStringLiteral("YYYY-MM-DD"));
    nameLabel_ = new QLabel(this);
    name_ = edit("archiveStandardName");
    stationLabel_ = new QLabel(this);
    station_ = edit("archiveStation");
    meterLabel_ = new QLabel(this);
    meter_ = edit("archiveMeter");
    outOnly_ = new QCheckBox(this);
    outOnly_->setObjectName(QStringLiteral("archiveOutOnly"));
    search_ = new QPushButton(this);
    search_->setObjectName(QStringLiteral("archiveSearch"));
    connect(search_, &QPushButton::clicked, this, &ArchivePage::search);
    filters->addWidget(fromLabel_, 0, 0);
    filters->addWidget(from_, 0, 1);
    filters->addWidget(toLabel_, 0, 2);
    filters->addWidget(to_, 0, 3);
    filters->addWidget(nameLabel_, 0, 4);
    filters->addWidget(name_, 0, 5);
    filters->addWidget(stationLabel_, 1, 0);
    filters->addWidget(station_, 1, 1);
    filters->addWidget(meterLabel_, 1, 2);
    filters->addWidget(meter_, 1, 3);
    filters->addWidget(outOnly_, 1, 4);
    filters->addWidget(search_, 1, 5);

    list_ = new QTableWidget(0, ColumnCount, this);
    list_->setObjectName(QStringLiteral("archiveList"));
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Extended selection lets several sessions be chosen for capability, export and delete.
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->verticalHeader()->hide();
    list_->horizontalHeader()->setStretchLastSection(true);
    // A double-click opens the lowest selected row, since openChosen takes the first of the sorted
    // ids.
    connect(list_, &QTableWidget::cellDoubleClicked, this, [this] { openChosen(); });

    // Takes only void member commands; previousPage and nextPage return bool, so they are
    // connected through lambdas instead.
    auto button = [this](const char* name, void (ArchivePage::*command)()) {
        auto* b = new QPushButton(this);
        b->setObjectName(QLatin1String(name));
        connect(b, &QPushButton::clicked, this, command);
        return b;
    };
    previous_ = new QPushButton(this);
    previous_->setObjectName(QStringLiteral("archivePrevious"));
    connect(previous_, &QPushButton::clicked, this, [this] { previousPage(); });
    page_ = new QLabel(this);
    next_ = new QPushButton(this);
    next_->setObjectName(QStringLiteral("archiveNext"));
    connect(next_, &QPushButton::clicked, this, [this] { nextPage(); });
    open_ = button("archiveOpen", &ArchivePage::openChosen);
    capability_ = button("archiveCapability", &ArchivePage::capabilityOfChosen);
    export_ = button("archiveExport", &ArchivePage::exportChosen);
    delete_ = button("archiveDelete", &ArchivePage::deleteChosen);
    identity_ = new QPushButton(this);
    identity_->setObjectName(QStringLiteral("archiveIdentity"));
    connect(identity_, &QPushButton::clicked, this, &ArchivePage::identityRequested);
    auto* commands = new QHBoxLayout;
    commands->addWidget(previous_);
    commands->addWidget(page_);
    commands->addWidget(next_);
    commands->addStretch();
    commands->addWidget(open_);
    commands->addWidget(capability_);
    commands->addWidget(export_);
    commands->addWidget(delete_);
    commands->addWidget(identity_);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(filters);
    layout->addWidget(list_, 1);
    layout->addLayout(commands);
}

void ArchivePage::retranslate() {
    fromLabel_->setText(uiText(text::kArchiveFrom));
    toLabel_->setText(uiText(text::kArchiveTo));
    nameLabel_->setText(uiText(text::kArchiveStandardName));
    stationLabel_->setText(uiText(text::kArchiveStation));
    meterLabel_->setText(uiText(text::kArchiveMeter));
    outOnly_->setText(uiText(text::kArchiveOutOnly));
    search_->setText(uiText(text::kArchiveSearch));
    list_->setHorizontalHeaderLabels({uiText(text::kArchiveColumnDate), uiText(text::kArchiveStation),
                                      uiText(text::kArchiveColumnOperator),
                                      uiText(text::kArchiveStandardName),
                                      uiText(text::kArchiveColumnReadings), uiText(text::kArchiveColumnOut),
                                      uiText(text::kArchiveColumnCpk)});
    previous_->setText(uiText(text::kArchivePrevious));
    next_->setText(uiText(text::kArchiveNext));
    open_->setText(uiText(text::kArchiveOpen));
    capability_->setText(uiText(text::kArchiveCapability));
    export_->setText(uiText(text::kArchiveExport));
    delete_->setText(uiText(text::kArchiveDelete));
    identity_->setText(uiText(text::kArchiveIdentity));
    // While the archive is closed with no error recorded, the page label keeps its current text.
    if (archive_->isOpen())
        page_->setText(
            uiText(text::kArchivePage).replace(QStringLiteral("<r>"), QString::number(pageNumber())));
    else if (!openError_.isEmpty())
        page_->setText(uiText(text::kArchiveNotOpen).replace(QStringLiteral("<r>"), openError_));
}

// Reads the fields as they are now. The queries use filter_, which changes only in search(), so an
// edit not yet searched affects neither paging nor the export of all sessions.
ArchiveFilter ArchivePage::filter() const {
    ArchiveFilter f;
    f.from = dateOf(from_);
    f.to = dateOf(to_);
    f.standardName = name_->text().trimmed();
    f.station = station_->text().trimmed();
    f.model = meter_->text().trimmed();
    f.outOfToleranceOnly = outOnly_->isChecked();
    return f;
}

// Only fills the fields; a search() call is needed before the list follows them.
void ArchivePage::setFilter(const ArchiveFilter& f) {
    from_->setText(f.from.isValid() ? f.from.toString(Qt::ISODate) : QString());
    to_->setText(f.to.isValid() ? f.to.toString(Qt::ISODate) : QString());
    name_->setText(f.standardName);
    station_->setText(f.station);
    meter_->setText(f.model);
    outOnly_->setChecked(f.outOfToleranceOnly);
}

void ArchivePage::search() {
    filter_ = filter();
    refresh();
}

void ArchivePage::refresh() {
    if (!openArchive())
        return;
    // Start keys are discarded on every refresh. On success the first page's key (nullopt) is
    // recorded, so pageNumber() is 1; on failure it stays 0 and Previous is disabled.
    pageStarts_.clear();
    if (loadPage(std::nullopt))
        pageStarts_.push_back(std::nullopt);
    showPage();
}

bool ArchivePage::loadPage(const std::optional<ArchivePageKey>& after) {
    // Rows are cleared before the query, so on failure no stale ids remain for the commands to act
    // on.
    rows_.clear();
    morePages_ = false;
    if (!archive_->isOpen())
        return false;
    QString error;
    // One row more than shown says whether a next page exists.
    if (!archive_->queryPage(filter_, after, kPageSize + 1, rows_, error)) {
        rows_.clear();
        tellFailure(error);
        return false;
    }
    // For example 31 rows returned means a next page exists; the 31st is dropped and 30 are shown.
    morePages_ = int(rows_.size()) > kPageSize;
    if (morePages_)
        rows_.pop_back();
    return true;
}

bool ArchivePage::nextPage() {
    if (!morePages_ || rows_.empty())
        return false;
    // The last row's date and id are the key queryPage continues after; the id separates sessions
    // with the same date.
    const ArchivePageKey after{rows_.back().date, rows_.back().id};
    if (!loadPage(after))
        return false;
    // The key is recorded only after a successful load, so a failed read leaves the page number
    // unchanged.
    pageStarts_.push_back(after);
    showPage();
    return true;
}

bool ArchivePage::previousPage() {
    // With one recorded start, the first page is showing and there is nothing to go back to.
    if (pageStarts_.size() < 2)
        return false;
    pageStarts_.pop_back();
    // The page is reread from its start key rather than cached, so it reflects deletions and new
    // saves.
    loadPage(pageStarts_.back());
    showPage();
    return true;
}

void ArchivePage::showPage() {
    list_->clearContents();
    list_->setRowCount(int(rows_.size()));
    for (int r = 0; r < int(rows_.size()); ++r) {
        const ArchiveRow& row = rows_[std::size_t(r)];
        const QString cells[ColumnCount] = {row.date,
                                            row.station,
                                            row.operatorName,
                                            row.standardName,
                                            QString::number(row.readings),
                                            QString::number(row.outOfTolerance),
                                            cpkText(row.cpk60)};
        for (int c = 0; c < ColumnCount; ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            // Relies on the enum order: Readings, OutOfTolerance and Cpk60 are the numeric columns
            // and are right-aligned.
            if (c >= Readings)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            list_->setItem(r, c, item);
        }
    }
    previous_->setEnabled(pageStarts_.size() > 1);
    next_->setEnabled(morePages_);
    page_->setText(uiText(text::kArchivePage).replace(QStringLiteral("<r>"), QString::number(pageNumber())));
}

std::vector<std::int64_t> ArchivePage::chosenIds() const {
    // The set removes duplicate rows and sorts them, so ids come in table order; the bounds check
    // skips any row index outside rows_.
    std::set<int> chosenRows;
    for (const QModelIndex& index : list_->selectionModel()->selectedRows()) chosenRows.insert(index.row());
    std::vector<std::int64_t> ids;
    for (int r : chosenRows)
        if (r >= 0 && r < int(rows_.size()))
            ids.push_back(rows_[std::size_t(r)].id);
    return ids;
}

// Appends to sessions. With nothing selected it takes every session matching filter_, not just the
// current page.
bool ArchivePage::chosenSessions(std::vector<ArchivedSession>& sessions) {
    QString error;
    const std::vector<std::int64_t> ids = chosenIds();
    bool ok = true;
    if (ids.empty()) {
        ok = archive_->forEachSession(
            filter_,
            [&sessions](const ArchivedSession& s) {
                sessions.push_back(s);
                return true;
            },
            error);
    } else {
        for (const std::int64_t id : ids) {
            ArchivedSession s;
            // Stops at the first id that cannot be read and reports that failure once, below.
            if (!(ok = archive_->readSession(id, s, error)))
                break;
            sessions.push_back(std::move(s));
        }
    }
    if (!ok)
        tellFailure(error);
    return ok;
}

// Only the first chosen session is opened, even when several rows are selected.
void ArchivePage::openChosen() {
    const std::vector<std::int64_t> ids = chosenIds();
    if (ids.empty())
        return;
    ArchivedSession session;
    QString error;
    if (!archive_->readSession(ids.front(), session, error)) {
        tellFailure(error);
        return;
    }
    emit openSession(session);
}

void ArchivePage::capabilityOfChosen() {
    std::vector<ArchivedSession> sessions;
    if (!chosenSessions(sessions))
        return;
    gloss::CapabilitySelection selection;
    QString error;
    switch (capabilitySelectionOf(sessions, selection, error)) {
        case ArchiveSelectionResult::Ready:
            emit capabilityRequested(selection);
            break;
        case ArchiveSelectionResult::SeveralStandards:
            prompts_->tell(this, uiText(text::kNotice),
                           uiText(text::kArchiveSeveralStandards).replace(QStringLiteral("<r>"), error));
            break;
        // Nothing is shown for these results.
        case ArchiveSelectionResult::NoSessions:
        case ArchiveSelectionResult::DatabaseFailed:
            break;
    }
}

void ArchivePage::exportChosen() {
    std::vector<ArchivedSession> sessions;
    // A filter that matches nothing ends here, before any file dialog.
    if (!chosenSessions(sessions) || sessions.empty())
        return;
    QString chosenFilter;
    QString path = prompts_->saveFileName(this, QString(), qtFileFilter(uiText(text::kArchiveExportFilter)),
                                          &chosenFilter);
    if (path.isEmpty())
        return;
    // A name without an ending gets the chosen filter's extension, or "csv" when that gives none:
    // "report" becomes "report.csv".
    if (QFileInfo(path).suffix().isEmpty()) {
        const QString extension = extensionOfFilter(chosenFilter);
        path += u'.' + (extension.isEmpty() ? QStringLiteral("csv") : extension);
    }
    QString error;
    // Only the workbook writer fills error; a failed CSV write reports just the path.
    switch (writeExport(path, sessions, error)) {
        case ArchiveExportResult::Written:
            prompts_->tell(this, uiText(text::kNotice),
                           uiText(text::kArchiveExported)
                               .replace(QStringLiteral("<r>"), QString::number(sessions.size())));
            break;
        case ArchiveExportResult::Cancelled:
            break;
        case ArchiveExportResult::TooLarge:
            prompts_->tell(
                this, uiText(text::kNotice),
                uiText(text::kArchiveWorkbookTooLarge)
                    .replace(QStringLiteral("<r0>"), QString::number(archiveReadingCount(sessions)))
                    .replace(QStringLiteral("<r1>"), QString::number(kArchiveWorkbookMaxReadings)));
            break;
        case ArchiveExportResult::Failed:
            prompts_->tell(this, uiText(text::kNotice),
                           uiText(text::kArchiveExportFailed)
                               .replace(QStringLiteral("<r>"),
                                        error.isEmpty() ? path : path + QStringLiteral(": ") + error));
            break;
    }
}

// Picks the writer by the path's ending. The size limit is checked before any dialog or file, so a
// refused workbook leaves nothing behind.
ArchiveExportResult ArchivePage::writeExport(const QString& path,
                                             const std::vector<ArchivedSession>& sessions, QString& error) {
    const bool workbook = gloss::xls::hasWorkbookEnding(path.toStdString());
    const std::size_t total = archiveReadingCount(sessions);
    // With a heading row of 4 the limit is 65536 - 4 - 1 = 65531, so 70000 readings are refused as
    // a workbook but written as CSV.
    if (workbook && total > kArchiveWorkbookMaxReadings)
        return ArchiveExportResult::TooLarge;
    // The dialog appears only when the export takes a moment.
    std::optional<QProgressDialog> dialog;
    // A progress callback set by setExportProgress replaces the dialog entirely; no dialog is
    // created.
    ArchiveExportProgress progress = exportProgress_;
    if (!progress) {
        dialog.emplace(uiText(text::kArchiveExporting).replace(QStringLiteral("<r>"), QString::number(total)),
                       uiText(text::kArchiveExportCancel), 0, int(std::min<std::size_t>(total, INT_MAX)),
                       this);
        dialog->setWindowTitle(uiText(text::kNotice));
        dialog->setWindowModality(Qt::WindowModal);
        dialog->setMinimumDuration(kProgressDelayMs);
        // Reaching the maximum then neither resets nor hides the dialog before the writer returns.
        dialog->setAutoReset(false);
        dialog->setAutoClose(false);
        // Captures the local dialog by reference; the callback is used only by the writers called
        // below, while the dialog still exists.
        progress = [&dialog](std::size_t done, std::size_t) {
            dialog->setValue(int(std::min<std::size_t>(done, INT_MAX)));  // handles Cancel's click
            return !dialog->wasCanceled();
        };
    }
    if (!workbook)
        return writeArchiveCsv(path, sessions, progress);
    // A template set by setWorkbookTemplate wins; otherwise the resource template for the current
    // language index is used.
    const QString shell =
        workbookTemplate_.isEmpty()
            ? appPaths().resource(QStringLiteral("Template/") +
                                  QString::fromStdString(gloss::xls::templateFileName(languageIndex())))
            : workbookTemplate_;
    return writeArchiveWorkbook(path, shell, sessions, progress, error);
}

void ArchivePage::deleteChosen() {
    const std::vector<std::int64_t> ids = chosenIds();
    if (ids.empty())
        return;
    const QString question =
        uiText(text::kArchiveAskDelete).replace(QStringLiteral("<r>"), QString::number(ids.size()));
    if (prompts_->ask(this, uiText(text::kNotice), question, QMessageBox::Yes | QMessageBox::No) !=
        QMessageBox::Yes)
        return;
    QString error;
    if (!archive_->deleteSessions(ids, error))
        tellFailure(error);
    // Refreshes even after a failure, so the list shows what the database now holds, back on the
    // first page.
    refresh();
}

// While the archive is closed, the open error is shown in place of the error passed in.
void ArchivePage::tellFailure(const QString& error) {
    prompts_->tell(this, uiText(text::kNotice),
                   uiText(archive_->isOpen() ? text::kArchiveFailed : text::kArchiveNotOpen)
                       .replace(QStringLiteral("<r>"), archive_->isOpen() ? error : openError_));
}

}  // namespace lumetra
