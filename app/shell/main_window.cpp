/*
 * Builds and runs the main window: menus and a tool bar from static tables whose actions all call
 * runCommand with a command number, a logo and a four-tab control placed by hand, and a four-part
 * status bar. The constructor wires each InstrumentLink signal to a window handler or to the
 * upload or calibration controller, then starts a 100 ms single-shot timer.
 * readConfigurationAndShow then reads the configuration, lets the window show, creates the pages
 * through the factory and starts the USB timer. updateCommandStates recomputes which actions are
 * enabled after link, tab and page changes, and writeConfiguration saves once, at close or
 * destruction.
 */
#include "app/shell/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMenuBar>
#include <QPixmap>
#include <QPrinterInfo>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/shell/print_settings_editor.h"
#include "link/instrument_link.h"
#include "protocol/debug_log.h"
#include "ui/file_filter.h"
#include "ui/language.h"
#include "ui/prompts.h"
#include "ui/text_ids.h"
#include "ui/ui_text.h"

namespace lumetra {

namespace {

// Tool bar: buttons in order (0 = separator) with their tool-tip strings and
// their image in the strip.
struct ToolButton {
    // A command of 0 marks a separator; every lookup by command skips these entries.
    int command;
    int tip;
    // The slice of res/toolbar.bmp used as icon; slice n starts at x = n * 22, so image 5 starts
    // at x = 110.
    int image;
};
constexpr ToolButton kToolButtons[] = {
    {CMD_NEW, text::kToolNew, 0},
    {CMD_OPEN, text::kToolOpen, 1},
    {CMD_SAVE, text::kToolSave, 2},
    {CMD_PRINT, text::kPrint, 3},
    {0, 0, 0},
    {CMD_CALIBRATE, text::kToolCalibrate, 4},
    {0, 0, 0},
    {CMD_UPLOAD_STANDARDS, text::kToolDownloadStandards, 5},
    {CMD_UPLOAD_RECORDS, text::kDownloadWithRecords, 6},
    {CMD_NEW_STANDARD, text::kToolNewStandard, 7},
};
constexpr int kToolImageWidth = 22;

// Menu 133: popups with their items (0 = separator).
struct MenuSpec {
    // Serves both as the text id of the menu title and as the suffix of the menu's object name.
    int popup;
    std::initializer_list<int> items;
};
// menus_ holds five pointers, so this table must not list more than five popups.
const MenuSpec kMenus[] = {
    {1,
     {CMD_NEW, CMD_OPEN, CMD_SAVE, CMD_SAVE_AS, 0, CMD_PRINT, CMD_PRINT_SETTINGS, CMD_EXPORT_PDF,
      CMD_CAPABILITY, 0, CMD_EXIT}},
    {2, {CMD_CONNECT, CMD_CALIBRATE}},
    {3, {CMD_UPLOAD_STANDARDS, CMD_UPLOAD_RECORDS, CMD_NEW_STANDARD, 0, CMD_GET_DATA}},
    {4, {CMD_BLUETOOTH}},
    {5, {CMD_ABOUT, CMD_HELP}},
};

// Also the floor for the saved window size when the configuration is applied.
constexpr int kMinWidth = 580;
constexpr int kMinHeight = 380;

// Where the logo bar and the tab control stand in the client area, pixels.
struct MainWindowPlaces {
    int logoRight = 5;   // the logo bar from the right edge
    int logoTop = 2;     // and from the top; the tabs start under it
    int tabsMargin = 8;  // the tab control from the other edges
};
constexpr MainWindowPlaces kPlaces{};

// Every language index other than English and Simplified gets the Traditional logo.
QString logoFileFor(int language) {
    switch (language) {
        case LANG_ENGLISH:
            return QStringLiteral("Res/TopLogo_en.bmp");
        case LANG_SIMPLIFIED:
            return QStringLiteral("Res/TopLogo.bmp");
        default:
            return QStringLiteral("Res/TopLogo_TW.bmp");
    }
}

}  // namespace

// Member order matters here: ownPrompts_ is built before prompts_ takes its pointer, and both come
// before calibration_, so the controller receives a valid prompts pointer.
MainWindow::MainWindow(const AppPaths& paths, InstrumentLink& link, PageFactory factory, QWidget* parent)
    : QMainWindow(parent),
      paths_(paths),
      link_(link),
      factory_(std::move(factory)),
      ownPrompts_(std::make_unique<Prompts>()),
      prompts_(ownPrompts_.get()),
      upload_(link, this, [this](const QString& text) { tell(text); }),
      calibration_(link, this, prompts_, [this](const QString& text) { tell(text); }) {
    setAppPaths(paths_);  // the process-wide values the pages read
    setObjectName(QStringLiteral("dlg102"));
    setWindowTitle(QStringLiteral("Kavelo"));
    setMinimumSize(kMinWidth, kMinHeight);
    QIcon appIcon(paths_.resource(QStringLiteral("res/lumetra.ico")));
    setWindowIcon(appIcon);

    connect(&link_, &InstrumentLink::linkOpened, this, &MainWindow::onLinkOpened);
    connect(&link_, &InstrumentLink::linkClosed, this, &MainWindow::onLinkClosed);
    // Only the status text changes; showLinkStatus shows the asking text while the link is still
    // open.
    connect(&link_, &InstrumentLink::askingAgain, this, [this](bool asking) {
        askingAgain_ = asking;
        showLinkStatus();
    });
    connect(&link_, &InstrumentLink::measurement, this, &MainWindow::onMeasurement);
    connect(&link_, &InstrumentLink::identification, this, &MainWindow::onIdentification);
    connect(&link_, &InstrumentLink::calibration, &calibration_, &CalibrationController::answered);
    connect(&link_, &InstrumentLink::readProgress, this, &MainWindow::onReadProgress);
    connect(&link_, &InstrumentLink::readDone, this, &MainWindow::onReadDone);
    connect(&link_, &InstrumentLink::readCancelled, this, &MainWindow::onReadCancelled);
    connect(&link_, &InstrumentLink::uploadAck, &upload_, &UploadController::onAck);
    connect(&link_, &InstrumentLink::uploadDone, &upload_, &UploadController::onDone);
    connect(&link_, &InstrumentLink::uploadFailed, &upload_, &UploadController::onFailed);
    // A restart runs the upload command again in the same mode, with records or without.
    connect(&upload_, &UploadController::restartRequested, this, [this](UploadMode mode) {
        runCommand(mode == UploadMode::StandardsWithRecords ? CMD_UPLOAD_RECORDS : CMD_UPLOAD_STANDARDS);
    });
    // Opening the calibration dialog unlocks the tabs.
    connect(&calibration_, &CalibrationController::opening, this, [this] { tabsUnlocked_ = true; });
    connect(&link_, &InstrumentLink::newStandardResult, this, &MainWindow::onNewStandardResult);

    buildMenu();
    buildToolBar();
    central_ = new QWidget(this);
    setCentralWidget(central_);
    logo_ = new QLabel(central_);
    logo_->setObjectName(QStringLiteral("dlg135"));
    tabs_ = new QTabWidget(central_);
    tabs_->setObjectName(QStringLiteral("ctl1047"));
    loadLogo();
    buildStatusBar();

    // The default chooser reads prompts_ when it is called, so a later setPrompts also reaches it.
    upload_.setFileChooser([this] {
        return prompts_->openFileName(this, QString(), qtFileFilter(uiText(text::kUploadFileFilter)));
    });
    openHelp_ = [](const QUrl& url) { return QDesktopServices::openUrl(url); };

    // The window stays invisible until the start-up has read the configuration.
    startupTimer_.setSingleShot(true);
    startupTimer_.setInterval(100);
    connect(&startupTimer_, &QTimer::timeout, this, &MainWindow::readConfigurationAndShow);
    // Connects over USB 300 ms after the start-up has applied the port settings from the
    // configuration.
    usbConnectTimer_.setSingleShot(true);
    usbConnectTimer_.setInterval(300);
    connect(&usbConnectTimer_, &QTimer::timeout, this, [this] { link_.connectUsb(); });
    // No interval is set, so the timer fires on the next pass of the event loop.
    openFromOutsideTimer_.setSingleShot(true);
    connect(&openFromOutsideTimer_, &QTimer::timeout, this, &MainWindow::openFilesFromOutside);
    startupTimer_.start();
    // Runs before the pages exist: with no tabs the tab counts as 0 and there is no test page, so
    // only the link state decides.
    updateCommandStates();
}

// Does nothing if the close already wrote the configuration or the start-up never ran.
MainWindow::~MainWindow() {
    writeConfiguration();
    // Pages go before the link they talk to.
    testPage_.reset();
    browserPage_.reset();
    standardsPage_.reset();
}

void MainWindow::setPrompts(Prompts* prompts) {
    // Null restores the window's own prompts. Pages keep the pointer they received in createPages,
    // so a later call reaches only the window and the calibration controller.
    prompts_ = prompts ? prompts : ownPrompts_.get();
    calibration_.setPrompts(prompts_);
}

void MainWindow::tell(const QString& text) {
    prompts_->tell(this, uiText(text::kNotice), text);
}

void MainWindow::setVisible(bool visible) {
    // A show() before the start-up is ignored, so the window cannot appear before the
    // configuration has set its place and size.
    if (visible && !mayShow_)
        return;
    QMainWindow::setVisible(visible);
}

// ---------------------------------------------------------------- building

void MainWindow::buildMenu() {
    for (std::size_t m = 0; m < std::size(kMenus); ++m) {
        // dialogText with the popup number gives the menu title; with a command number it gives
        // the item text.
        QMenu* menu = menuBar()->addMenu(dialogText(text::kMainMenu, kMenus[m].popup));
        menu->setObjectName(QStringLiteral("menu133_%1").arg(kMenus[m].popup));
        menus_[m] = menu;
        for (int id : kMenus[m].items) {
            if (id == 0) {
                menu->addSeparator();
                continue;
            }
            QAction* action = menu->addAction(dialogText(text::kMainMenu, id));
            action->setObjectName(QStringLiteral("cmd%1").arg(id));
            connect(action, &QAction::triggered, this, [this, id] { runCommand(id); });
            // Each command id is stored once; updateCommandStates and retranslate look up the
            // action by this key.
            menuActions_.insert(id, action);
        }
    }
}

void MainWindow::buildToolBar() {
    toolBar_ = new QToolBar(this);
    toolBar_->setObjectName(QStringLiteral("toolbar144"));
    toolBar_->setMovable(false);
    toolBar_->setIconSize(QSize(kToolImageWidth, kToolImageWidth));
    QImage strip(paths_.resource(QStringLiteral("res/toolbar.bmp")));
    if (!strip.isNull()) {
        // Magenta is transparent.
        QPixmap all = QPixmap::fromImage(strip);
        // Pixels of pure magenta become transparent; converting back to an image keeps the mask
        // for the slices cut below.
        all.setMask(all.createMaskFromColor(QColor(255, 0, 255), Qt::MaskInColor));
        strip = all.toImage();
    } else {
        gloss::debugTrace("main_window.cpp: tool bar images res/toolbar.bmp not found");
    }
    for (const ToolButton& b : kToolButtons) {
        if (b.command == 0) {
            toolBar_->addSeparator();
            continue;
        }
        QIcon icon;
        if (!strip.isNull())
            icon = QIcon(QPixmap::fromImage(
                strip.copy(b.image * kToolImageWidth, 0, kToolImageWidth, strip.height())));
        QAction* action = toolBar_->addAction(icon, uiText(b.tip));
        action->setToolTip(uiText(b.tip));
        action->setObjectName(QStringLiteral("tool%1").arg(b.command));
        int id = b.command;
        connect(action, &QAction::triggered, this, [this, id] { runCommand(id); });
        toolActions_.insert(id, action);
        if (QWidget* w = toolBar_->widgetForAction(action))
            w->setFixedSize(32, 36);
    }
    addToolBar(Qt::TopToolBarArea, toolBar_);
}

void MainWindow::buildStatusBar() {
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("ctl7000"));
    bar->setSizeGripEnabled(true);
    // Part 0 carries the page status, part 2 the instrument model and part 3 the link text beside
    // its icon.
    for (std::size_t i = 0; i < status_.size(); ++i) {
        status_[i] = new QLabel(bar);
        status_[i]->setObjectName(QStringLiteral("statusPart%1").arg(i));
        status_[i]->setTextFormat(Qt::PlainText);  // the instrument's model string is shown here
    }
    linkIcon_ = new QLabel(bar);
    linkIcon_->setObjectName(QStringLiteral("statusLinkIcon"));
    linkIcon_->setFixedSize(16, 16);
    auto* part3 = new QWidget(bar);
    auto* row = new QHBoxLayout(part3);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    row->addWidget(linkIcon_);
    row->addWidget(status_[3], 1);
    // Only part 0 stretches; parts 1, 2 and the icon row stay at fixed widths on the right.
    bar->addWidget(status_[0], 1);
    bar->addPermanentWidget(status_[1]);
    bar->addPermanentWidget(status_[2]);
    bar->addPermanentWidget(part3);
    // Part edges at client width - 430, - 300, - 170 and the edge.
    status_[1]->setFixedWidth(130);
    status_[2]->setFixedWidth(130);
    part3->setFixedWidth(170);
    status_[0]->setText(uiText(text::kReady));
    showLinkStatus();
}

void MainWindow::loadLogo() {
    QPixmap logo(paths_.resource(logoFileFor(languageIndex())));
    logo_->setPixmap(logo);
    // The 5-pixel margin keeps the tabs off the logo; a missing logo gets zero size, so the tabs
    // start at logoTop instead.
    logo_->setFixedSize(logo.isNull() ? QSize(0, 0) : logo.size() + QSize(5, 5));
    layoutChildren();
}

void MainWindow::layoutChildren() {
    // resizeEvent can call this before all three widgets are built, so nothing is placed until
    // then.
    if (!central_ || !logo_ || !tabs_)
        return;
    const int w = central_->width();
    const int h = central_->height();
    // Example: a central width of 800 and a logo label 205 wide give x = 800 - 205 - 5 = 590.
    logo_->move(w - logo_->width() - kPlaces.logoRight, kPlaces.logoTop);
    const int top = logo_->height() > 0 ? logo_->y() + logo_->height() : kPlaces.logoTop;
    // With a logo label 65 high, top = 2 + 65 = 67, and a central area of 800 by 500 gives the
    // tabs (8, 67, 784, 425).
    tabs_->setGeometry(kPlaces.tabsMargin, top, std::max(0, w - 2 * kPlaces.tabsMargin),
                       std::max(0, h - top - kPlaces.tabsMargin));
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    layoutChildren();
}

void MainWindow::createPages() {
    // Each page gets this context with callbacks into the window; config_.testPage is copied once,
    // while the callbacks read config_ when they are called.
    PageContext context;
    context.link = &link_;
    context.prompts = prompts_;
    context.detail = &detail_;
    context.testPage = config_.testPage;
    // The display reference is stored both in memory and in the configuration file straight away,
    // not only at close.
    context.saveDispRef = [this](int dispRef) {
        config_.testPage.dispRef = dispRef;
        writeDispRef(paths_.configFile, dispRef);
    };
    context.setDocumentTitle = [this](const QString& path, bool changed) { setDocumentTitle(path, changed); };
    context.setTestStandard = [this](const gloss::StandardRecord& r) { setTestStandard(r); };
    context.sendStandardToInstrument = [this](const gloss::StandardRecord& entry, const QStringList& texts) {
        sendStandardToInstrument(entry, texts);
    };
    context.commandStatesChanged = [this] { updateCommandStates(); };
    context.showStatus = [this](const QString& text) { status_[0]->setText(text); };
    // Read when called, so print settings changed later reach the pages.
    context.printEntries = [this] { return printEntriesOf(config_.print); };
    context.capabilityPage = [this] { return config_.print.capabilityPage; };
    context.addToLibrary = [this](const gloss::StandardRecord& record) {
        if (standardsPage_)
            standardsPage_->addToLibrary(record);
    };
    context.archiveIdentity = [this] {
        return ArchiveIdentity{config_.archiveStation(), config_.archiveOperator()};
    };
    context.editArchiveIdentity = [this] { editArchiveIdentity(); };
    context.openArchivedSession = [this](const ArchivedSession& session) {
        // Switches to the test tab before that page opens the session.
        if (!testPage_)
            return;
        tabs_->setCurrentIndex(0);
        testPage_->openArchivedSession(session);
    };
    for (std::size_t i = 0; i < tabPanes_.size(); ++i) {
        tabPanes_[i] = new QWidget;
        tabPanes_[i]->setObjectName(QStringLiteral("tabPane%1").arg(i));
        auto* layout = new QVBoxLayout(tabPanes_[i]);
        layout->setContentsMargins(1, 1, 1, 1);
    }
    // A factory that returns no page, or a page without a widget, leaves its pane empty but still
    // adds the tab.
    auto place = [&](MainPage* page, int tab) {
        if (page && page->widget())
            tabPanes_[std::size_t(tab)]->layout()->addWidget(page->widget());
    };
    context.parent = tabPanes_[0];
    if (factory_.testPage)
        testPage_ = factory_.testPage(context);
    place(testPage_.get(), 0);
    context.parent = tabPanes_[1];
    if (factory_.browserPage)
        browserPage_ = factory_.browserPage(context);
    place(browserPage_.get(), 1);
    context.parent = tabPanes_[2];
    if (factory_.standardsPage)
        standardsPage_ = factory_.standardsPage(context);
    place(standardsPage_.get(), 2);
    context.parent = tabPanes_[3];
    if (factory_.archivePage)
        archivePage_ = factory_.archivePage(context);
    place(archivePage_.get(), 3);
    // changingTab_ keeps any tab-change handling quiet while the four panes are added and tab 0 is
    // selected.
    changingTab_ = true;
    tabs_->addTab(tabPanes_[0], uiText(text::kTabTest));
    tabs_->addTab(tabPanes_[1], uiText(text::kTabDeviceData));
    tabs_->addTab(tabPanes_[2], uiText(text::kTabStandards));
    tabs_->addTab(tabPanes_[3], uiText(text::kTabArchive));
    tabs_->setCurrentIndex(0);
    changingTab_ = false;
    // Connected only after the tabs exist, so building them runs no tab logic.
    connect(tabs_, &QTabWidget::currentChanged, this, &MainWindow::onTabChanged);
}

void MainWindow::retranslate() {
    for (std::size_t m = 0; m < std::size(kMenus); ++m)
        menus_[m]->setTitle(dialogText(text::kMainMenu, kMenus[m].popup));
    for (auto it = menuActions_.begin(); it != menuActions_.end(); ++it)
        it.value()->setText(dialogText(text::kMainMenu, it.key()));
    for (const ToolButton& b : kToolButtons) {
        if (b.command == 0)
            continue;
        // buildToolBar stored an action for each nonzero command, so the lookup always finds one.
        QAction* a = toolActions_.value(b.command);
        a->setText(uiText(b.tip));
        a->setToolTip(uiText(b.tip));
    }
    // Before the start-up the tab control has no tabs, so there are no tab texts to set.
    if (tabs_->count() == 4) {
        tabs_->setTabText(0, uiText(text::kTabTest));
        tabs_->setTabText(1, uiText(text::kTabDeviceData));
        tabs_->setTabText(2, uiText(text::kTabStandards));
        tabs_->setTabText(3, uiText(text::kTabArchive));
    }
    status_[0]->setText(uiText(text::kReady));
    showLinkStatus();
    // The logo depends on the language, so it is reloaded, and loadLogo also lays the tabs out
    // again.
    loadLogo();
    for (MainPage* page : std::initializer_list<MainPage*>{testPage_.get(), browserPage_.get(),
                                                           standardsPage_.get(), archivePage_.get()})
        if (page)
            page->retranslate();
}

void MainWindow::changeEvent(QEvent* event) {
    // Raised, for example, when a translator is installed, which brings every text in the window
    // up to date.
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QMainWindow::changeEvent(event);
}

// ---------------------------------------------------------------- timers

void MainWindow::startUp() {
    if (!started_) {
        // Stopping the timer keeps the start-up from running twice; readConfigurationAndShow also
        // checks started_.
        startupTimer_.stop();
        readConfigurationAndShow();
    }
}

void MainWindow::readConfigurationAndShow() {
    if (started_)
        return;
    // Set first, so any later call from the timer or from startUp returns at once.
    started_ = true;
    const IniFile ini = IniFile::load(paths_.configFile);
    config_ = Configuration::read(ini);
    // Port and answer timeout are set before the USB timer starts, so the first connection uses
    // them.
    link_.setPortSettings(LinkPortSettings{config_.portNumber, config_.portName});
    link_.setAnswerTimeoutMs(config_.answerTimeoutMs);
    setWindowTitle(config_.caption);
    move(config_.window.topLeft());
    // A stored size below the minimum is raised to it; for example, 400 x 300 becomes 580 x 380.
    resize(config_.window.size().expandedTo(QSize(kMinWidth, kMinHeight)));
    // mayShow_ must be true before show(), because setVisible drops the call otherwise.
    mayShow_ = true;
    show();
    createPages();
    layoutChildren();
    updateCommandStates();
    // Said once: saving refuses such a file, at exit and on every view switch.
    if (ini.source() == IniFile::Source::Unreadable)
        tell(uiText(text::kSettingsUnreadable)
                 .replace(QStringLiteral("<%title%>"), QDir::toNativeSeparators(paths_.configFile)));
    // Runs after the pages exist and the window is visible.
    if (testPage_)
        testPage_->offerUnsavedSession();
    usbConnectTimer_.start();
    // Handles files that were named before the start-up finished.
    openFilesFromOutside();
}

// ---------------------------------------------------------------- states

QList<int> MainWindow::toolBarCommands() const {
    QList<int> ids;
    for (const ToolButton& b : kToolButtons)
        if (b.command)
            ids << b.command;
    return ids;
}

void MainWindow::updateCommandStates() {
    const bool linked = link_.isLinked();
    // Before createPages there are no tabs, so the tab counts as 0.
    const int tab = tabs_->count() ? tabs_->currentIndex() : 0;
    const int view = testPage_ ? testPage_->viewState() : 0;
    // The test page counts as showing only in view states 1 and 2; the browser counts only with at
    // least one standard listed.
    const bool testShowing = tab == 0 && testPage_ && (view == 1 || view == 2);
    const bool browserShowing = tab == 1 && browserPage_ && browserPage_->standardCount() > 0;
    auto set = [this](int id, bool on) {
        if (QAction* a = menuActions_.value(id))
            a->setEnabled(on);
    };
    set(CMD_NEW, linked);
    set(CMD_OPEN, linked);
    set(CMD_SAVE, testShowing || browserShowing);
    set(CMD_SAVE_AS, testShowing);
    set(CMD_PRINT, testShowing);
    set(CMD_PRINT_SETTINGS, linked);
    set(CMD_EXPORT_PDF, testShowing);
    set(CMD_CAPABILITY, testShowing);
    set(CMD_EXIT, true);
    set(CMD_CONNECT, true);
    set(CMD_CALIBRATE, linked);
    set(CMD_UPLOAD_STANDARDS, linked);
    set(CMD_UPLOAD_RECORDS, linked);
    set(CMD_NEW_STANDARD, linked);
    set(CMD_GET_DATA, linked);
    set(CMD_BLUETOOTH, true);
    set(CMD_ABOUT, true);
    set(CMD_HELP, true);
    // Tool buttons follow a different rule from the menu. When linked, a button is on only while
    // the test page or the browser is showing; for example, a link on tab 2 disables every button.
    // When not linked, New, Open, Save and Print stay on.
    for (auto it = toolActions_.begin(); it != toolActions_.end(); ++it) {
        const int id = it.key();
        bool on;
        if (linked)
            on = testShowing || browserShowing;
        else
            on = id == CMD_NEW || id == CMD_OPEN || id == CMD_SAVE || id == CMD_PRINT;
        it.value()->setEnabled(on);
    }
}

void MainWindow::showLinkStatus() {
    QString text;
    QString icon;
    // A linkKind_ of 0 means onLinkOpened has not reported a kind, which counts as not linked.
    if (!link_.isLinked() || linkKind_ == 0) {
        text = uiText(text::kNotLinked);
    } else if (linkKind_ == gloss::LINK_BLUETOOTH) {
        text = uiText(text::kLinkedBluetooth);
        icon = QStringLiteral("res/bluetooth.ico");
    } else {
        text = uiText(text::kLinkedUsb);
        icon = QStringLiteral("res/usb.ico");
    }
    // Until the identification the link is open but not yet shown as linked.
    if (link_.isLinked() && status_[2]->text().isEmpty()) {
        text = uiText(text::kNotLinked);
        icon.clear();
    }
    // Replaces the text only; the USB or Bluetooth icon set above stays in place.
    if (askingAgain_ && link_.isLinked())
        text = uiText(text::kAskingAgain);
    status_[3]->setText(text);
    linkIconFile_ = icon;
    if (icon.isEmpty()) {
        linkIcon_->clear();
        linkIcon_->hide();
    } else {
        linkIcon_->setPixmap(QIcon(paths_.resource(icon)).pixmap(16, 16));
        linkIcon_->show();
    }
}

// ---------------------------------------------------------------- link

void MainWindow::onLinkOpened(int kind) {
    // The link asks for version, identification and capacity by itself.
    linkKind_ = kind;
    // The status text is not refreshed here; onIdentification refreshes it once the model is
    // known.
    updateCommandStates();
}

void MainWindow::onLinkClosed() {
    // Clearing part 2 makes the next link show as not linked until its identification arrives.
    askingAgain_ = false;
    status_[2]->clear();
    showLinkStatus();
    if (testPage_)
        testPage_->linkDown();
    if (browserPage_)
        browserPage_->linkDown();
    // Releases a memory read that was running for tab 1, so the menus and tabs come back.
    lockForRead(false);
    upload_.onLinkLost();
    updateCommandStates();
}

void MainWindow::onMeasurement(const gloss::Reading& reading) {
    if (testPage_)
        testPage_->onMeasurement(reading);
}

void MainWindow::onIdentification(const QString& model) {
    // Part 2 filled makes showLinkStatus show the link as linked from now on.
    status_[2]->setText(model);
    showLinkStatus();
    if (testPage_)
        testPage_->linkUp(model);
    if (browserPage_)
        browserPage_->linkUp(model);
    updateCommandStates();
    // Runs after the pages have the model and the commands have been updated.
    calibration_.offer();
}

void MainWindow::onReadProgress(int received, int total, int phase) {
    if (browserPage_)
        browserPage_->readProgress(received, total, phase);
}

void MainWindow::onReadDone() {
    if (browserPage_)
        browserPage_->readDone();
    lockForRead(false);
    updateCommandStates();
}

// The page went back to what it showed before the read.
void MainWindow::onReadCancelled() {
    lockForRead(false);
    updateCommandStates();
}

// While the memory is read, menus, tool bar and tabs are disabled; the device
// data page stays enabled so that its Cancel button can be pressed (its lists
// are hidden meanwhile).
void MainWindow::lockForRead(bool locked) {
    // Repeated calls with the same state change nothing.
    if (waitingForRead_ == locked)
        return;
    waitingForRead_ = locked;
    menuBar()->setEnabled(!locked);
    toolBar_->setEnabled(!locked);
    // Only the tab bar is disabled, so the pane of tab 1 and its Cancel button still work.
    tabs_->tabBar()->setEnabled(!locked);
}

void MainWindow::onNewStandardResult(int result) {
    // Results 1 to 4 select consecutive texts; for example, 3 gives kNewStandardResultFirst + 2.
    // Any other result shows no message.
    if (result >= 1 && result <= 4)
        tell(uiText(text::kNewStandardResultFirst + result - 1));
}

// ---------------------------------------------------------------- tabs

void MainWindow::onTabChanged(int index) {
    // This method's own setCurrentIndex calls come back through this signal, and the flag ends
    // them here.
    if (changingTab_)
        return;
    // Until the calibration dialog has opened once, any tab change is turned back to tab 0.
    if (!tabsUnlocked_) {
        changingTab_ = true;
        tabs_->setCurrentIndex(0);
        changingTab_ = false;
        return;
    }
    if (waitingForRead_ && index != 1) {
        // The read runs for tab 1 (also when Ctrl+Tab goes past the disabled tab bar).
        changingTab_ = true;
        tabs_->setCurrentIndex(1);
        changingTab_ = false;
        return;
    }
    if (testPage_)
        testPage_->showTestTool(index == 0 && testPage_->viewState() == 1);
    if (index == 2 && standardsPage_)
        standardsPage_->refreshOnShow();
    if (index == 3 && archivePage_)
        archivePage_->refreshOnShow();
    if (index == 1 && link_.isLinked() && browserPage_) {
        // The tabs are locked only when the page has actually started a read; onReadDone or
        // onReadCancelled unlocks them.
        if (browserPage_->startRead())
            lockForRead(true);
    }
    updateCommandStates();
}

// ---------------------------------------------------------------- services

void MainWindow::setDocumentTitle(const QString& path, bool changed) {
    // An asterisk after the path marks unsaved changes.
    setWindowTitle(changed ? QStringLiteral("Kavelo - [%1 *]").arg(path)
                           : QStringLiteral("Kavelo - [%1]").arg(path));
}

void MainWindow::setTestStandard(const gloss::StandardRecord& record) {
    // Selecting tab 0 runs the tab change; when it is selected already, run it here.
    if (tabs_->currentIndex() == 0)
        onTabChanged(0);
    else
        tabs_->setCurrentIndex(0);
    if (testPage_)
        testPage_->setStandardFromLibrary(record);
}

void MainWindow::sendStandardToInstrument(const gloss::StandardRecord& entry, const QStringList& texts) {
    // The library entry is where the dialog starts, and the five texts fill its line.
    commandNewStandard(dialogText(text::kNewStandardDialog, text::kNewStandardDownload), texts, entry);
}

// ---------------------------------------------------------------- closing

void MainWindow::closeEvent(QCloseEvent* event) {
    // The test page can veto the close, for example to keep an unsaved session; then nothing is
    // written.
    if (testPage_ && !testPage_->queryClose()) {
        event->ignore();
        return;
    }
    writeConfiguration();
    event->accept();
}

bool MainWindow::writeConfiguration() {
    // Returns false without writing before the start-up or when the configuration was written
    // already, so close and destructor save it only once.
    if (!started_ || configWritten_)
        return false;
    configWritten_ = true;
    // While hidden, the stored geometry is kept instead of the position and size of an unshown
    // window.
    QRect normal = isVisible() ? QRect(pos(), size()) : config_.window;
    // A maximized or minimized window saves its normal geometry, so the next start restores that
    // size.
    if (isMaximized() || isMinimized())
        normal = normalGeometry();
    config_.window = normal;
    if (testPage_)
        config_.testPage.testToolPos = testPage_->testToolPos();
    // The port is taken from the link, so a port chosen through the connect command is saved.
    LinkPortSettings port = link_.portSettings();
    config_.portNumber = port.portNumber;
    config_.portName = port.portName;
    bool ok = config_.save(paths_.configFile);
    if (!ok)
        gloss::debugTrace("main_window.cpp: cannot write %s", qPrintable(paths_.configFile));
    return ok;
}

}  // namespace lumetra
