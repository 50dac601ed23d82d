// The test page's file commands: New, Open, Save, Save As and the question
// whether unsaved changes may be dropped.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTableView>
#include <cstdio>

#include "app_paths.h"
#include "file_filter.h"
#include "graph_ctrl.h"
#include "measure/test_data_file.h"
#include "page_gloss.h"
#include "page_link.h"
#include "prompts.h"
#include "sel_dlg.h"
#include "ui/text_ids.h"
#include "ui_text.h"

namespace lumetra {

namespace {

QString lastFour(const QString& path) {
    return path.right(4).toLower();
}

QString dataFolder() {
    return appPaths().resource(QStringLiteral("Data"));
}

QString replaced(QString text, const QString& placeholder, const QString& value) {
    return text.replace(placeholder, value);
}

QString withTitle(int id, const QString& path) {
    return uiText(id).replace(QStringLiteral("<%title%>"), path);
}

}  // namespace

bool CPageGloss::askSaveIfChanged() {
    if (!changed_) {
        return true;
    }
    const auto answer =
        prompts_->ask(this, uiText(text::kNotice), withTitle(text::kAskSaveChanges, filePath_),
                      QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    if (answer == QMessageBox::Yes) {
        return saveFile();
    }
    return answer == QMessageBox::No;
}

void CPageGloss::newPage() {
    if (!askSaveIfChanged()) {
        return;
    }
    showNoFile();
}

// An empty page that names no file: after New, and after a file the page was
// given up for failed to open.
void CPageGloss::showNoFile() {
    filePath_.clear();
    changed_ = false;
    endSession();
    updateTitle();
    graph_->removeAll();
    clearRows();
    rewriteStatusLine();
    showStatistics();
    sampleCounter_ = 0;
    updateScrollButtons();
    prepareSession();
}

bool CPageGloss::chooseSavePath() {
    QString selectedFilter;
    QString path = prompts_->saveFileName(this, dataFolder(), qtFileFilter(uiText(text::kPageFileFilter)),
                                          &selectedFilter);
    if (path.isEmpty()) {
        return false;
    }
    if (QFileInfo(path).suffix().isEmpty()) {
        const QString extension = extensionOfFilter(selectedFilter);
        path += u'.' + (extension.isEmpty() ? QStringLiteral("vkg") : extension);
    }
    const QFileInfo info(path);
    if (info.exists() && !info.isDir()) {
        const QString question = uiText(text::kAskOverwrite).replace(QStringLiteral("<r>"), path);
        if (prompts_->ask(this, uiText(text::kWarningCaption), question,
                          QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes) {
            return false;
        }
    }
    filePath_ = path;
    return true;
}

bool CPageGloss::saveFile() {
    const QString previousPath = filePath_;
    if (filePath_.isEmpty() && !chooseSavePath()) {
        return false;
    }
    const QString path = filePath_;
    if (!saveTo(path)) {
        // A save that wrote nothing keeps the page's file as it was.
        filePath_ = previousPath;
        updateTitle();
        return false;
    }
    changed_ = false;
    endSession();
    prepareSession();
    updateTitle();
    return true;
}

bool CPageGloss::saveFileAs() {
    const QString previousPath = filePath_;
    filePath_.clear();
    if (!saveFile()) {
        filePath_ = previousPath;
        updateTitle();
        return false;
    }
    return true;
}

bool CPageGloss::saveTo(const QString& path) {
    const QString ending = lastFour(path);
    if (ending == QLatin1String(".xls")) {
        return saveWorkbook(path);
    }
    if (ending != QLatin1String(".vkg")) {
        prompts_->tell(this, uiText(text::kNotice), withTitle(text::kSaveFailed, path));
        return false;
    }
    if (!document_.hasStandard()) {
        prompts_->tell(this, uiText(text::kNotice), uiText(text::kCannotSave));
        return false;
    }
    gloss::TestFileSource source;
    if (link_ != nullptr) {
        source.version = link_->version().toStdString();
        source.model = link_->model().toStdString();
        source.capacity = {link_->standardsCapacity(), link_->recordsPerStandard()};
    }
    // The file layout holds a bounded number of records per standard; a page
    // with more rows is not saved rather than saved without its last rows.
    if (const auto cap = gloss::fileRecordCap(source.version); cap && document_.testCount() > *cap) {
        QString message = uiText(text::kSaveTooManyRows);
        message.replace(QStringLiteral("<r0>"), QString::number(document_.testCount()));
        message.replace(QStringLiteral("<r1>"), QString::number(*cap));
        prompts_->tell(this, uiText(text::kNotice), message);
        return false;
    }
    if (!document_.writeFile(path.toStdString(), source).ok()) {
        prompts_->tell(this, uiText(text::kNotice), withTitle(text::kSaveFailed, path));
        return false;
    }
    return true;
}

bool CPageGloss::openFile() {
    if (changed_) {
        const auto answer =
            prompts_->ask(this, uiText(text::kNotice), withTitle(text::kAskSaveChanges, filePath_),
                          QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        if (answer == QMessageBox::Cancel || (answer == QMessageBox::Yes && !saveFile())) {
            return false;
        }
    }
    origin_ = gloss::RowOrigin::Idle;
    const QString path =
        prompts_->openFileName(this, dataFolder(), qtFileFilter(uiText(text::kPageFileFilter)));
    if (path.isEmpty()) {
        return false;
    }
    if (!QFileInfo::exists(path)) {
        prompts_->tell(this, uiText(text::kNotice), uiText(text::kNoSuchFile));
        return false;
    }
    return openPath(path);
}

// After a test data file or a workbook was loaded into the document: the page
// shows it as the saved state of that file.
void CPageGloss::showOpenedFile(const QString& path, bool refused) {
    filePath_ = path;
    changed_ = false;
    prepareSession();
    updateTitle();
    if (viewState_ == 0) {
        setViewState(2);
    }
    showControls(true);
    updateToolVisibility();
    if (refused) {
        tellRecordLimit();
    }
}

bool CPageGloss::openPath(const QString& path) {
    origin_ = gloss::RowOrigin::Stored;
    const QString ending = lastFour(path);
    if (ending == QLatin1String(".xls")) {
        return openWorkbook(path);
    }
    if (ending != QLatin1String(".vkg")) {
        return false;
    }
    gloss::StandardList list;
    gloss::LinkedInstrument instrument;
    const bool checkInstrument = linked_ && link_ != nullptr;
    if (checkInstrument) {
        instrument.version = link_->version().toStdString();
        instrument.model = link_->model().toStdString();
        instrument.capacity = {link_->standardsCapacity(), link_->recordsPerStandard()};
    }
    const gloss::TestFileResult result =
        gloss::readTestFile(path.toStdString(), checkInstrument ? &instrument : nullptr, list, nullptr);
    if (!result.ok()) {
        prompts_->tell(this, uiText(text::kNotice),
                       result.isInstrumentMismatch() ? uiText(text::kModelMismatch)
                                                     : withTitle(text::kOpenUnreadable, path));
        return false;
    }
    if (list.count() == 0) {
        prompts_->tell(this, uiText(text::kNotice), uiText(text::kOpenFailed));
        return false;
    }
    int chosen = 0;
    if (list.count() > 1) {
        CSelDlg choice(this);
        choice.setList(&list);
        // Closing the choice without OK, or OK with nothing selected, loads nothing.
        if (!prompts_->run(choice) || choice.selection() < 0 || choice.selection() >= list.count()) {
            return false;
        }
        chosen = choice.selection();
    }

    endSession();  // the unsaved work, if any, is given up for the file
    model_.setSingleAngle(singleAngle());
    const bool refused = document_.loadFromList(list, chosen, recordLimit()) > 0;
    limitTold_ = false;
    if (refused) {
        apply(control_.rowRefused());
    }
    showLoadedRows();

    showOpenedFile(path, refused);
    return true;
}

// ---------------------------------------------------------------- the unsaved session

void CPageGloss::setJournalPath(const QString& path) {
    if (journal_ != nullptr) {
        document_.removeObserver(journal_.get());
        journal_.reset();
    }
    if (path.isEmpty()) {
        return;
    }
    journal_ = std::make_unique<gloss::SessionJournal>(QFile::encodeName(path).toStdString());
    journal_->setFailureListener([this](bool failing) {
        emit statusText(uiText(failing ? text::kCrashGuardOff : text::kCrashGuardOn));
    });
    document_.addObserver(journal_.get());
    if (changed_) {
        journal_->begin(document_, filePath_.toStdString());
    } else if (!crashLeftJournalFiles()) {
        prepareSession();
    }
    // Otherwise the files a crash left stay as they are until the user has
    // answered whether to restore them (offerSessionRestore()).
}

bool CPageGloss::crashLeftJournalFiles() const {
    const QString path = journalPath();
    return QFileInfo::exists(path) || QFileInfo::exists(path + QStringLiteral(".new"));
}

// The snapshot of the unchanged rows is written now, while the page is busy
// with them anyway (a file was opened or saved), so that the first change
// costs the journal one record instead of every row.
void CPageGloss::prepareSession() {
    if (journal_ != nullptr && !changed_) {
        journal_->prepare(document_, filePath_.toStdString());
    }
}

QString CPageGloss::journalPath() const {
    return journal_ != nullptr ? QFile::decodeName(QByteArray::fromStdString(journal_->path())) : QString();
}

bool CPageGloss::hasUnendedSession() const {
    return journal_ != nullptr && !journal_->isOpen() && gloss::sessionJournalPending(journal_->path());
}

bool CPageGloss::restoreSession() {
    if (!hasUnendedSession()) {
        return false;
    }
    gloss::TestDocument restored;
    const gloss::RestoredSession session = gloss::readSessionJournalFile(journal_->path(), restored);
    if (!session.found) {
        return false;
    }
    takeRestoredRows(restored, QString::fromStdString(session.sourcePath));
    return true;
}

bool CPageGloss::offerSessionRestore() {
    if (!hasUnendedSession()) {
        prepareSession();
        return false;
    }
    gloss::TestDocument restored;
    const gloss::RestoredSession session = gloss::readSessionJournalFile(journal_->path(), restored);
    if (!session.found || restored.count() == 0) {
        discardSession();  // nothing in it worth a question
        prepareSession();
        return false;
    }
    const QString question =
        replaced(uiText(text::kAskRestore), QStringLiteral("<r>"), QString::number(restored.count()));
    if (prompts_->ask(this, uiText(text::kNotice), question, QMessageBox::Yes | QMessageBox::No) !=
        QMessageBox::Yes) {
        discardSession();
        prepareSession();
        return false;
    }
    takeRestoredRows(restored, QString::fromStdString(session.sourcePath));
    return true;
}

void CPageGloss::takeRestoredRows(const gloss::TestDocument& restored, const QString& sourcePath) {
    std::optional<gloss::StandardRecord> standard;
    std::vector<gloss::TestRecord> tests;
    for (const gloss::TestSample& row : restored.rows()) {
        if (const auto* s = std::get_if<gloss::StandardRecord>(&row)) {
            standard = *s;
        } else {
            tests.push_back(std::get<gloss::TestRecord>(row));
        }
    }
    model_.setSingleAngle(singleAngle());
    document_.assign(standard, std::move(tests));
    showLoadedRows();
    filePath_ = sourcePath;
    // Restored work is unsaved work: the journal starts again from it.
    changed_ = false;
    setChanged(true);
    if (viewState_ == 0) {
        setViewState(2);
    }
    showControls(true);
    updateToolVisibility();
}

void CPageGloss::discardSession() {
    if (!hasUnendedSession()) {
        return;
    }
    const std::string& path = journal_->path();
    std::rename(path.c_str(), (path + ".discarded").c_str());
}

}  // namespace lumetra
