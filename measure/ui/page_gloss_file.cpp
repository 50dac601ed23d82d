// The test page's file commands: New, Open, Save, Save As and the question
// whether unsaved changes may be dropped. The session reads and writes the
// files; the page asks, tells and shows.
#include <QFile>
#include <QFileInfo>
#include <QTableView>

#include "measure/chart/graph_ctrl.h"
#include "measure/ui/page_gloss.h"
#include "measure/ui/sel_dlg.h"
#include "ui/app_paths.h"
#include "ui/file_filter.h"
#include "ui/prompts.h"
#include "ui/text_ids.h"
#include "ui/ui_text.h"

namespace lumetra {

namespace {

QString dataFolder() {
    return appPaths().resource(QStringLiteral("Data"));
}

QString withTitle(int id, const QString& path) {
    return uiText(id).replace(QStringLiteral("<%title%>"), path);
}

}  // namespace

bool CPageGloss::askSaveIfChanged() {
    if (!isChanged()) {
        return true;
    }
    const auto answer =
        prompts_->ask(this, uiText(text::kNotice), withTitle(text::kAskSaveChanges, filePath()),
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
    // The title first: the shell's caption and command states change before
    // the list empties, as the page has always done it.
    session_.closeFile();
    updateTitle();
    graph_->removeAll();
    session_.clearRows();
    rewriteStatusLine();
    showStatistics();
    updateScrollButtons();
}

// The path to save to, after the save dialog and the question whether to
// overwrite; empty when the user gave none.
QString CPageGloss::chooseSavePath() {
    QString selectedFilter;
    QString path = prompts_->saveFileName(this, dataFolder(), qtFileFilter(uiText(text::kPageFileFilter)),
                                          &selectedFilter);
    if (path.isEmpty()) {
        return {};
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
            return {};
        }
    }
    return path;
}

bool CPageGloss::saveFile() {
    return saveAt(filePath().isEmpty() ? chooseSavePath() : filePath());
}

bool CPageGloss::saveFileAs() {
    if (saveAt(chooseSavePath())) {
        return true;
    }
    updateTitle();
    return false;
}

// A save that wrote nothing keeps the page's file as it was.
bool CPageGloss::saveAt(const QString& path) {
    if (path.isEmpty()) {
        return false;
    }
    const gloss::SaveResult result = session_.save(path.toStdString());
    if (!result.ok()) {
        tellSaveFailure(result);
    }
    updateTitle();
    if (result.ok())
        emit saved(path);
    return result.ok();
}

void CPageGloss::tellSaveFailure(const gloss::SaveResult& result) {
    const QString path = QString::fromStdString(result.path);
    switch (result.failure) {
        case gloss::SaveFailure::UnknownEnding:
        case gloss::SaveFailure::WriteFailed:
            prompts_->tell(this, uiText(text::kNotice), withTitle(text::kSaveFailed, path));
            break;
        case gloss::SaveFailure::NoStandard:
            prompts_->tell(this, uiText(text::kNotice), uiText(text::kCannotSave));
            break;
        case gloss::SaveFailure::TooManyRows: {
            QString message = uiText(text::kSaveTooManyRows);
            message.replace(QStringLiteral("<r0>"), QString::number(result.rows));
            message.replace(QStringLiteral("<r1>"), QString::number(result.cap));
            prompts_->tell(this, uiText(text::kNotice), message);
            break;
        }
        case gloss::SaveFailure::WorkbookFailed:  // the workbook writer has said why
        case gloss::SaveFailure::None:
            break;
    }
}

bool CPageGloss::openFile() {
    if (isChanged()) {
        const auto answer =
            prompts_->ask(this, uiText(text::kNotice), withTitle(text::kAskSaveChanges, filePath()),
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

bool CPageGloss::openPath(const QString& path) {
    origin_ = gloss::RowOrigin::Stored;
    return takeOpenedFile(session_.read(path.toStdString()));
}

// Nobody chose this file in the page's dialog, so nothing has checked it yet:
// a file that is not there, or that the page has no reader for, is said by
// name instead of leaving the page silently as it was.
bool CPageGloss::openFileAt(const QString& path) {
    if (!askSaveIfChanged()) {
        return false;
    }
    const QFileInfo info(path);
    if (!info.isFile() || !info.isReadable()) {
        prompts_->tell(this, uiText(text::kNotice), withTitle(text::kOpenUnreadable, path));
        return false;
    }
    origin_ = gloss::RowOrigin::Stored;
    const gloss::OpenedFile file = session_.read(path.toStdString());
    if (file.failure == gloss::OpenFailure::UnknownEnding) {
        prompts_->tell(this, uiText(text::kNotice), withTitle(text::kOpenUnreadable, path));
        return false;
    }
    return takeOpenedFile(file);
}

bool CPageGloss::takeOpenedFile(const gloss::OpenedFile& file) {
    if (!tellOpenFailure(file)) {
        return false;
    }
    const int chosen = chooseStandard(file);
    if (chosen < 0) {
        return false;
    }
    model_.setSingleAngle(singleAngle());
    const bool refused = session_.take(file, chosen) > 0;
    limitTold_ = false;
    if (refused) {
        apply(control_.rowRefused());
    }
    showLoadedRows();
    showOpenedFile(refused);
    return true;
}

bool CPageGloss::openAsNewDocument(const QString& path) {
    if (!openPath(path)) {
        return false;
    }
    session_.closeFile();
    updateTitle();
    return true;
}

// True when the file was read; otherwise says why not (the workbook reader
// has said it already) and leaves the page as it was, or empty after a
// workbook it was given up for.
bool CPageGloss::tellOpenFailure(const gloss::OpenedFile& file) {
    const QString path = QString::fromStdString(file.path);
    switch (file.failure) {
        case gloss::OpenFailure::None:
            return true;
        case gloss::OpenFailure::UnknownEnding:
            break;
        case gloss::OpenFailure::InstrumentMismatch:
            prompts_->tell(this, uiText(text::kNotice), uiText(text::kModelMismatch));
            break;
        case gloss::OpenFailure::Unreadable:
            prompts_->tell(this, uiText(text::kNotice), withTitle(text::kOpenUnreadable, path));
            break;
        case gloss::OpenFailure::NoStandards:
            prompts_->tell(this, uiText(text::kNotice), uiText(text::kOpenFailed));
            break;
        case gloss::OpenFailure::WorkbookFailed:
            prompts_->tell(this, uiText(text::kNotice), uiText(text::kOpenFailed));
            if (file.content.cleared) {
                // The page was given up for this workbook, and what it read
                // before failing is a fragment: keeping it would let Save put
                // that fragment over the file the page named before.
                showNoFile();
            }
            break;
    }
    return false;
}

// The standard of a test data file to take (a workbook holds one); -1 when
// the user chose none.
int CPageGloss::chooseStandard(const gloss::OpenedFile& file) {
    if (file.workbook || file.standardCount() <= 1) {
        return 0;
    }
    CSelDlg choice(this);
    choice.setList(file.standards.get());
    // Closing the choice without OK, or OK with nothing selected, loads nothing.
    if (!prompts_->run(choice) || choice.selection() < 0 || choice.selection() >= file.standardCount()) {
        return -1;
    }
    return choice.selection();
}

// After a test data file or a workbook was taken: the page shows it as the
// saved state of that file.
void CPageGloss::showOpenedFile(bool refused) {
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

// ---------------------------------------------------------------- the unsaved session

void CPageGloss::setJournalPath(const QString& path) {
    session_.setJournalPath(QFile::encodeName(path).toStdString(), [this](bool failing) {
        emit statusText(uiText(failing ? text::kCrashGuardOff : text::kCrashGuardOn));
    });
}

QString CPageGloss::journalPath() const {
    return QFile::decodeName(QByteArray::fromStdString(session_.journalPath()));
}

bool CPageGloss::hasUnendedSession() const {
    return session_.hasUnendedJournal();
}

bool CPageGloss::restoreSession() {
    gloss::TestDocument restored;
    const gloss::RestoredSession session = session_.readUnendedJournal(restored);
    if (!session.found) {
        return false;
    }
    takeRestoredRows(restored, session.sourcePath);
    return true;
}

bool CPageGloss::offerSessionRestore() {
    if (!hasUnendedSession()) {
        session_.prepareJournal();
        return false;
    }
    gloss::TestDocument restored;
    const gloss::RestoredSession session = session_.readUnendedJournal(restored);
    if (!session.found || restored.count() == 0) {
        discardSession();  // nothing in it worth a question
        session_.prepareJournal();
        return false;
    }
    const QString question =
        uiText(text::kAskRestore).replace(QStringLiteral("<r>"), QString::number(restored.count()));
    if (prompts_->ask(this, uiText(text::kNotice), question, QMessageBox::Yes | QMessageBox::No) !=
        QMessageBox::Yes) {
        discardSession();
        session_.prepareJournal();
        return false;
    }
    takeRestoredRows(restored, session.sourcePath);
    return true;
}

void CPageGloss::takeRestoredRows(const gloss::TestDocument& restored, const std::string& sourcePath) {
    model_.setSingleAngle(singleAngle());
    session_.takeRestored(restored, sourcePath);
    showLoadedRows();
    // Restored work is unsaved work: the journal starts again from it.
    setChanged();
    if (viewState_ == 0) {
        setViewState(2);
    }
    showControls(true);
    updateToolVisibility();
}

void CPageGloss::discardSession() {
    session_.discardUnendedJournal();
}

}  // namespace lumetra
