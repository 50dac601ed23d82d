#pragma once
// Lumetra's main window (dialog 102): menu 133, the tool bar, the logo bar, the
// tab control with the three pages and the status bar. It receives every
// notification of the instrument link and hands it to the pages and the open
// dialogs, routes the commands and enables them by the link and the page in
// view. It reads the configuration when its start-up timer fires and writes it
// when it closes. It owns what the pages share: the prompts and the detail
// dialog's state. The upload and calibration flows are controllers of their
// own (UploadController, CalibrationController); the window wires them.
#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <array>
#include <functional>
#include <memory>
#include <optional>

#include "app/pages/pages.h"
#include "app/shell/calibration_controller.h"
#include "app/shell/configuration.h"
#include "app/shell/upload_controller.h"
#include "measure/detail/detail_state.h"
#include "protocol/standard_list.h"
#include "ui/app_paths.h"

class QAction;
class QLabel;
class QMenu;
class QTabWidget;
class QToolBar;

namespace lumetra {

class InstrumentLink;
class Prompts;

// Command numbers of menu 133 and the tool bar.
enum Command : int {
    CMD_NEW = 32775,
    CMD_OPEN = 32776,
    CMD_SAVE = 32777,
    CMD_SAVE_AS = 32778,
    CMD_PRINT = 32795,
    CMD_PRINT_SETTINGS = 32803,
    CMD_EXPORT_PDF = 34601,  // the test page's report as a PDF file, with or without a printer
    CMD_CAPABILITY = 34620,  // the capability window of the test page's rows
    CMD_EXIT = 32779,
    CMD_CONNECT = 32825,
    CMD_CALIBRATE = 32804,
    CMD_UPLOAD_STANDARDS = 32813,
    CMD_UPLOAD_RECORDS = 32814,
    CMD_NEW_STANDARD = 32816,
    CMD_GET_DATA = 32839,
    CMD_BLUETOOTH = 32841,
    CMD_ABOUT = 32780,
    CMD_HELP = 542,
    CMD_ADD_TO_LIBRARY = 32796,
};

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    MainWindow(const AppPaths& paths, InstrumentLink& link, PageFactory factory = {},
               QWidget* parent = nullptr);
    ~MainWindow() override;

    // ---- seams for tests and for other ways of choosing ----
    // Questions and messages of the window and its pages (default: message
    // boxes). Pages get the prompts in use when they are created at start-up.
    void setPrompts(Prompts* prompts);
    // The file the upload commands read (default: a file-open dialog).
    void setUploadFileChooser(std::function<QString()> chooser) {
        upload_.setFileChooser(std::move(chooser));
    }
    void setUploadFileReader(UploadFileReader reader) { upload_.setFileReader(std::move(reader)); }
    // Opens a help file (default: the desktop's handler).
    void setHelpOpener(std::function<bool(const QUrl&)> opener) { openHelp_ = std::move(opener); }
    // Whether a printer is present (default: the system's printer list).
    void setPrinterCheck(std::function<bool()> check) { hasPrinter_ = std::move(check); }
    // The print settings dialog; true when the user took the settings over.
    void setPrintSettingsEditor(std::function<bool(QWidget*, PrintSettings&)> editor) {
        editPrintSettings_ = std::move(editor);
    }

    // ---- commands and state ----
    void runCommand(int id);
    QAction* menuAction(int id) const { return menuActions_.value(id); }
    QAction* toolAction(int id) const { return toolActions_.value(id); }
    QList<int> toolBarCommands() const;
    void updateCommandStates();
    // Runs the start-up now (its timer otherwise fires 100 ms after creation).
    void startUp();
    bool started() const { return started_; }
    // Texts of the language now in use, everywhere in the window.
    void retranslate();

    const Configuration& configuration() const { return config_; }
    QTabWidget* tabs() const { return tabs_; }
    QLabel* statusPart(int i) const { return status_[std::size_t(i)]; }
    QLabel* linkIcon() const { return linkIcon_; }
    QString linkIconFile() const { return linkIconFile_; }
    QLabel* logoBar() const { return logo_; }
    QToolBar* toolBar() const { return toolBar_; }
    bool tabsUnlocked() const { return tabsUnlocked_; }
    bool lockedForRead() const { return waitingForRead_; }  // a memory read runs for tab 1
    int linkKind() const { return linkKind_; }
    int calibrationState() const { return calibration_.state(); }
    CalibrationDialog* calibrationDialog() const { return calibration_.dialog(); }
    UploadDialog* uploadDialog() const { return upload_.dialog(); }
    const gloss::StandardList& uploadList() const { return upload_.list(); }
    TestPageHooks* testPage() const { return testPage_.get(); }
    ArchivePageHooks* archivePage() const { return archivePage_.get(); }
    DetailState& detailState() { return detail_; }

    // Services the pages use.
    void setDocumentTitle(const QString& path, bool changed);
    void setTestStandard(const gloss::StandardRecord& record);  // MSG_SET_TEST_STANDARD
    // The library's "下载标样": the row's entry and the line's five texts.
    void sendStandardToInstrument(const gloss::StandardRecord& entry, const QStringList& texts);

    // A file named from outside (lumetra FILE, or a later start that handed
    // it over): the window comes to the front and the test page opens it as
    // File -> Open does, once the pages exist and no dialog or memory read
    // is in the way.
    void openFileFromOutside(const QString& path);
    QStringList filesWaitingToOpen() const { return filesFromOutside_; }

    // Writes the configuration now (done once when the window closes).
    bool writeConfiguration();

public:
    void setVisible(bool visible) override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // link notifications
    void onLinkOpened(int kind);
    void onLinkClosed();
    void onMeasurement(const gloss::Reading& reading);
    void onIdentification(const QString& model);
    void onReadProgress(int received, int total, int phase);
    void onReadDone();
    void onReadCancelled();
    void lockForRead(bool locked);
    void onNewStandardResult(int result);

    void readConfigurationAndShow();  // the start-up timer
    void tell(const QString& text);   // a message with caption "提示"

    void buildMenu();
    void buildToolBar();
    void buildStatusBar();
    void createPages();
    void layoutChildren();
    void loadLogo();
    void showLinkStatus();
    void onTabChanged(int index);

    void commandSave();
    void commandSaveAs();
    void commandPrint();
    void commandConnect();
    // start: the standard the dialog starts from (none: zeros named "SMP").
    void commandNewStandard(const QString& caption, const std::optional<QStringList>& texts,
                            const std::optional<gloss::StandardRecord>& start = std::nullopt);
    void commandBluetooth();
    void commandAbout();
    // The archive tab's station and operator, kept in the configuration file at once.
    void editArchiveIdentity();
    void commandHelp();
    QStringList connectPorts() const;
    void openFilesFromOutside();
    void bringToFront();

    AppPaths paths_;
    InstrumentLink& link_;
    PageFactory factory_;
    Configuration config_;
    std::unique_ptr<Prompts> ownPrompts_;
    Prompts* prompts_ = nullptr;
    DetailState detail_;  // outlives the pages

    QHash<int, QAction*> menuActions_;
    QHash<int, QAction*> toolActions_;
    std::array<QMenu*, 5> menus_{};
    QToolBar* toolBar_ = nullptr;
    QWidget* central_ = nullptr;
    QLabel* logo_ = nullptr;
    QTabWidget* tabs_ = nullptr;
    std::array<QWidget*, 4> tabPanes_{};
    std::array<QLabel*, 4> status_{};
    QLabel* linkIcon_ = nullptr;
    QString linkIconFile_;

    std::unique_ptr<TestPageHooks> testPage_;
    std::unique_ptr<BrowserPageHooks> browserPage_;
    std::unique_ptr<StandardsPageHooks> standardsPage_;
    std::unique_ptr<ArchivePageHooks> archivePage_;

    QTimer startupTimer_;          // 100 ms after creation: configuration, window, pages
    QTimer usbConnectTimer_;       // 300 ms after start-up: looks for a USB instrument
    QTimer openFromOutsideTimer_;  // opens files from outside; again later while a dialog is open
    QStringList filesFromOutside_;
    bool openingFromOutside_ = false;
    bool mayShow_ = false;
    bool started_ = false;
    bool tabsUnlocked_ = false;
    bool waitingForRead_ = false;
    bool configWritten_ = false;
    int linkKind_ = 0;
    bool askingAgain_ = false;  // the link is asking again for a lost answer
    bool changingTab_ = false;

    UploadController upload_;
    CalibrationController calibration_;

    std::function<bool(const QUrl&)> openHelp_;
    std::function<bool()> hasPrinter_;
    std::function<bool(QWidget*, PrintSettings&)> editPrintSettings_;
};

}  // namespace lumetra
