/*
 * Carries out the main window's menu and tool bar commands by id, sending file work to the test
 * page (tab 0) or the device data page (tab 1) and reporting outcomes through tell(). runCommand
 * is the single dispatcher: it drops a command whose menu and tool actions are both disabled, runs
 * it, then refreshes command states. Files handed in from outside are queued in filesFromOutside_
 * and opened later from the event loop by openFilesFromOutside, which waits while a memory read or
 * a modal window is active. Most dialogs are shown without blocking, delete themselves on close
 * and report back through lambdas on their finished signal.
 */
#include "app/shell/main_window.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPrinterInfo>
#include <QTabWidget>

#include "app/dialogs/about_dialog.h"
#include "app/dialogs/archive_identity_dialog.h"
#include "app/dialogs/bluetooth_dialog.h"
#include "app/dialogs/connect_dialog.h"
#include "app/dialogs/new_standard_dialog.h"
#include "link/instrument_link.h"
#include "protocol/debug_log.h"
#include "ui/language.h"
#include "ui/prompts.h"
#include "ui/text_ids.h"
#include "ui/ui_text.h"

namespace lumetra {

namespace {

// The guide beside the program, by language index; every other index is Traditional Chinese.
QString helpFileFor(int language) {
    if (language == LANG_ENGLISH)
        return QStringLiteral("English.html");
    return language == LANG_SIMPLIFIED ? QStringLiteral("Chinese.html") : QStringLiteral("ChineseTW.html");
}

}  // namespace

void MainWindow::runCommand(int id) {
    // The check applies only when a menu action is registered for the id. An id with no menu
    // action always runs. One whose menu action is disabled runs only if a tool action exists and
    // is enabled.
    if (QAction* a = menuActions_.value(id); a && !a->isEnabled()) {
        // The tool bar has its own rules; a command reached through a disabled
        // menu item and a disabled tool button is not run.
        QAction* t = toolActions_.value(id);
        if (!t || !t->isEnabled())
            return;
    }
    switch (id) {
        case CMD_NEW:
            if (testPage_)
                testPage_->newPage();
            break;
        case CMD_OPEN:
            // Open follows the visible tab: tab 1 goes to the device data page, tab 0 to the test
            // page, and any other tab does nothing.
            if (tabs_->currentIndex() == 1 && browserPage_)
                browserPage_->openFile();
            else if (tabs_->currentIndex() == 0 && testPage_)
                testPage_->openFile();
            break;
        case CMD_SAVE:
            commandSave();
            break;
        case CMD_SAVE_AS:
            commandSaveAs();
            break;
        case CMD_PRINT:
            commandPrint();
            break;
        case CMD_EXPORT_PDF:
            if (testPage_)
                testPage_->exportPdf();
            break;
        case CMD_CAPABILITY:
            if (testPage_)
                testPage_->showCapability();
            break;
        case CMD_PRINT_SETTINGS:
            if (editPrintSettings_) {
                // The editor works on a copy, so a cancelled dialog leaves config_.print
                // untouched. Without an editPrintSettings_ hook the command does nothing.
                PrintSettings edited = config_.print;
                if (editPrintSettings_(this, edited))
                    config_.print = edited;
            }
            break;
        case CMD_EXIT:
            close();
            break;
        case CMD_CONNECT:
            commandConnect();
            break;
        case CMD_CALIBRATE:
            calibration_.open();
            break;
        case CMD_UPLOAD_STANDARDS:
            upload_.run(UploadMode::Standards);
            break;
        case CMD_UPLOAD_RECORDS:
            upload_.run(UploadMode::StandardsWithRecords);
            break;
        case CMD_NEW_STANDARD:
            // No caption, the default texts and no starting record give a blank new standard.
            commandNewStandard({}, std::nullopt);
            break;
        case CMD_GET_DATA:
            tabs_->setCurrentIndex(1);
            break;
        case CMD_BLUETOOTH:
            commandBluetooth();
            break;
        case CMD_ABOUT:
            commandAbout();
            break;
        case CMD_HELP:
            commandHelp();
            break;
        case CMD_ADD_TO_LIBRARY:
            if (tabs_->currentIndex() == 0 && testPage_ && testPage_->hasCurrentStandard())
                testPage_->addCurrentStandardToLibrary();
            break;
        default:
            break;
    }
    // Runs after every id, including ignored ones, so the enabled states reflect whatever the
    // command changed.
    updateCommandStates();
}

void MainWindow::commandSave() {
    const int tab = tabs_->currentIndex();
    const int rows = testPage_ ? testPage_->rowCount() : 0;
    bool saved = false;
    // Tab 0 needs collected rows. With rows on any tab, the first row must be a standard before
    // either page saves. Example: tab 1 with 0 rows skips both checks and saves the browser page,
    // while tab 2 with 5 valid rows saves nothing and says nothing.
    if (rows == 0 && tab == 0) {
        tell(uiText(text::kCollectStandardFirst));
        return;
    }
    if (rows > 0) {
        if (!testPage_->firstRowIsStandard()) {
            tell(uiText(text::kCollectStandardFirst));
            return;
        }
        if (tab == 0)
            saved = testPage_->saveFile();
        else if (tab == 1 && browserPage_)
            saved = browserPage_->saveFile();
    } else if (tab == 1 && browserPage_) {
        saved = browserPage_->saveFile();
    }
    // Saved is reported only when a page's save returned true; a cancelled or failed save stays
    // silent here.
    if (saved)
        tell(uiText(text::kSaved));
}

void MainWindow::commandSaveAs() {
    // Save As always works on the test page, whatever tab is showing, and refuses an empty list or
    // one not starting with a standard.
    if (!testPage_ || testPage_->rowCount() == 0 || !testPage_->firstRowIsStandard()) {
        tell(uiText(text::kCannotSave));
        return;
    }
    if (testPage_->saveFileAs())
        tell(uiText(text::kSaved));
}

void MainWindow::commandPrint() {
    // A printer counts as present when the system lists at least one.
    bool printer = hasPrinter_ ? hasPrinter_() : !QPrinterInfo::availablePrinterNames().isEmpty();
    if (!printer) {
        tell(uiText(text::kNoPrinter));
        return;
    }
    if (testPage_)
        testPage_->print();
}

// ---------------------------------------------------------------- files from outside

void MainWindow::openFileFromOutside(const QString& path) {
    // Paths queue up in arrival order. Each call restarts the zero-delay timer, so several files
    // arriving together are opened in one pass.
    filesFromOutside_ << path;
    if (started_)
        bringToFront();  // once per file: the window shows itself when it starts
    // From the event loop: the caller may be a socket's signal.
    openFromOutsideTimer_.start(0);
}

void MainWindow::openFilesFromOutside() {
    // openingFromOutside_ blocks re-entry while the queue is being drained, and before started_
    // the files simply stay queued.
    if (openingFromOutside_ || filesFromOutside_.isEmpty() || !started_)
        return;  // the start-up comes back here
    // Without a test page there is nowhere to open them, so the queue is discarded rather than
    // retried.
    if (!testPage_) {
        filesFromOutside_.clear();
        return;
    }
    // A question, a dialog or a memory read is in the way: the file waits for it.
    if (waitingForRead_ || QApplication::activeModalWidget()) {
        // Retries every 250 ms, keeping the queue, until no read is pending and no modal window is
        // active.
        openFromOutsideTimer_.start(250);
        return;
    }
    openingFromOutside_ = true;
    // Files are taken oldest first, and each one brings tab 0 forward before the test page opens
    // it.
    while (!filesFromOutside_.isEmpty()) {
        const QString path = filesFromOutside_.takeFirst();
        if (tabs_->currentIndex() != 0)
            tabs_->setCurrentIndex(0);
        testPage_->openFileAt(path);
    }
    openingFromOutside_ = false;
    updateCommandStates();
}

void MainWindow::bringToFront() {
    if (isMinimized())
        setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    raise();
    activateWindow();
}

QStringList MainWindow::connectPorts() const {
    QStringList ports = portsToOffer(link_.portSettings());
    // The open port may not be among those portsToOffer returns, so it is appended and the dialog
    // can still list the current link.
    if (link_.isPortOpen() && !ports.contains(link_.portName()))
        ports << link_.portName();
    return ports;
}

void MainWindow::commandConnect() {
    auto* dialog = new ConnectDialog(link_, connectPorts(), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->show();
}

void MainWindow::commandNewStandard(const QString& caption, const std::optional<QStringList>& texts,
                                    const std::optional<gloss::StandardRecord>& start) {
    // The buffer is shared so the finished lambda can read the bytes after this function has
    // returned.
    auto buffer = std::make_shared<StandardBuffer>();
    buffer->fill(0);
    if (start) {
        *buffer = start->bytes;  // a library standard: a single-angle instrument's dialog shows its values
    } else {
        // With no starting record, a blank standard gets the characters SMP from byte 1 on, and
        // byte 0 stays zero.
        const char suggested[] = "SMP";
        std::copy(suggested, suggested + 3, buffer->begin() + 1);
    }
    auto* dialog = new NewStandardDialog(*buffer, *prompts_, link_.model(), caption, texts, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::ApplicationModal);
    connect(dialog, &QDialog::finished, this, [this, buffer](int result) {
        // Only the download result sends anything; any other way of closing discards the edits.
        if (result != NewStandardDialog::kDownload)
            return;
        // Only the first 28 bytes of the buffer are sent, copied into a fixed-size array to match
        // the span's static extent.
        std::array<std::uint8_t, 28> entry{};
        std::copy(buffer->begin(), buffer->begin() + 28, entry.begin());
        link_.sendNewStandard(std::span<const std::uint8_t, 28>(entry));
    });
    dialog->show();
}

void MainWindow::commandBluetooth() {
    auto* dialog = new BluetoothDialog(link_, bluetoothPorts(), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::ApplicationModal);
    connect(dialog, &QDialog::finished, this, [this, dialog](int result) {
        // The search answers with its own message either way; closing the dialog says nothing.
        if (result == BluetoothDialog::kDetect)
            tell(uiText(dialog->linked() ? text::kBluetoothFound : text::kBluetoothNotFound));
    });
    dialog->show();
}

void MainWindow::commandAbout() {
    auto* dialog = new AboutDialog(windowIcon().pixmap(32, 32), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->show();
}

void MainWindow::editArchiveIdentity() {
    // The dialog starts from the current archive names and is given the defaults. If the prompt
    // run returns false, config_ stays unchanged.
    ArchiveIdentityDialog dialog(config_.archive, config_.archiveDefaults(), this);
    if (!prompts_->run(dialog))
        return;
    config_.archive = dialog.result();
    // At once, not only at exit: the next save is archived under these names.
    if (!writeArchiveIdentity(paths_.configFile, config_.archive))
        gloss::debugTrace("main_window_commands.cpp: cannot write %s", qPrintable(paths_.configFile));
}

void MainWindow::commandHelp() {
    QString dir = paths_.programDir;
    // A trailing slash is dropped before resolving. Example: /opt/app/ becomes /opt/app, and the
    // chosen guide is resolved in that folder.
    if (dir.endsWith(u'/'))
        dir.chop(1);
    QString file = resolvePath(dir, helpFileFor(languageIndex()));
    // This short-circuits: a missing file or an absent openHelp_ hook skips opening, and a hook
    // that returns false also counts as not opened.
    bool opened = QFileInfo(file).isFile() && openHelp_ && openHelp_(QUrl::fromLocalFile(file));
    if (!opened)
        tell(uiText(text::kHelpMissing).replace(QStringLiteral("<%title%>"), QDir::toNativeSeparators(file)));
}

}  // namespace lumetra
