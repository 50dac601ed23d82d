// The main window against the simulator: start-up and configuration, link
// status, command enabling, tab rules, calibration, connect dialog, closing.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSysInfo>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>
#include <csignal>
#include <memory>
#include <string>
#include <vector>

#include "app/dialogs/bluetooth_dialog.h"
#include "app/dialogs/calibration_dialog.h"
#include "app/dialogs/connect_dialog.h"
#include "app/pages/page_factory.h"
#include "browser/page_browser.h"
#include "measure/detail/data_dlg.h"
#include "measure/ui/page_gloss.h"
#include "tests/app/app_fixture.h"
#include "tests/common/socket_bridge.h"
#include "ui/ini_file.h"
#include "ui/language.h"
#include "ui/language_module.h"
#include "ui/text_ids.h"
#include "ui/ui_text.h"

using namespace lumetra;
using apptest::waitFor;

namespace {

// A test page stand-in: the shell's side of the page interface.
class FakeTestPage : public TestPageHooks {
public:
    explicit FakeTestPage(QWidget* parent) : widget_(new QWidget(parent)) {}
    QWidget* widget() override { return widget_; }
    void linkUp(const QString&) override { view = 1; }
    void linkDown() override { view = 0; }
    void onMeasurement(const gloss::Reading& r) override { readings.push_back(r); }
    bool queryClose() override {
        ++closeQuestions;
        return allowClose;
    }
    int viewState() const override { return view; }
    int rowCount() const override { return rows; }
    bool firstRowIsStandard() const override { return rows > 0; }
    bool hasCurrentStandard() const override { return rows > 0; }
    void newPage() override {}
    void openFile() override {}
    bool saveFile() override { return true; }
    bool saveFileAs() override { return true; }
    void print() override {}
    QPoint testToolPos() const override { return {321, 123}; }

    QWidget* widget_;
    int view = 0;
    int rows = 0;
    bool allowClose = true;
    int closeQuestions = 0;
    std::vector<gloss::Reading> readings;
};

PageFactory fakeTestPage(FakeTestPage** out) {
    PageFactory f;
    f.testPage = [out](const PageContext& c) {
        auto page = std::make_unique<FakeTestPage>(c.parent);
        *out = page.get();
        return std::unique_ptr<TestPageHooks>(std::move(page));
    };
    return f;
}

template <class D>
D* openDialog(QWidget* window) {
    D* found = nullptr;
    waitFor(
        [&] {
            for (D* d : window->findChildren<D*>())
                if (d->isVisible())
                    found = d;
            return found != nullptr;
        },
        5000);
    return found;
}

// Each identification opens the calibration dialog (timer 3); skip it.
void closeCalibration(MainWindow& w) {
    ASSERT_TRUE(waitFor([&] { return w.calibrationDialog() != nullptr; }));
    CalibrationDialog* d = w.calibrationDialog();
    ASSERT_TRUE(d->skipButton()->isEnabled());
    d->skipButton()->click();
    ASSERT_TRUE(waitFor([&] { return w.calibrationDialog() == nullptr; }));
}

// Start-up with an INI: the clamps, the caption; closing writes the
// configuration named after the program, with the clamped values.
TEST(MainWindowStartup, ReadsClampsAndWritesTheConfiguration) {
    apptest::useLanguage(LANG_SIMPLIFIED);
    for (const char* program : {"lumetra", "other"}) {
        apptest::ProgramDir dir;
        const QString ini = QLatin1String(program) + QStringLiteral(".ini");
        dir.writeFile(
            ini,
            QStringLiteral("[App]\nCaption=Kavelo Lab\n[Wnd]\nPosX=-30\nPosY=900\nWidth=640\nHeight=480\n"
                           "[PrintSet]\nDateString=1999-01-01\n[ScanComPort]\nPortName=/nonexistent/tty\n"));
        InstrumentLink link;
        link.setDeviceFinder([] { return QString(); });
        auto window =
            std::make_unique<MainWindow>(AppPaths::forProgram(dir.program(QLatin1String(program))), link);
        EXPECT_FALSE(window->isVisible());
        window->show();
        EXPECT_FALSE(window->isVisible()) << "visible before timer 1";
        ASSERT_TRUE(waitFor([&] { return window->started(); }));
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(window->windowTitle(), QStringLiteral("Kavelo Lab"));
        EXPECT_EQ(window->pos(), QPoint(0, 700));
        EXPECT_EQ(window->size(), QSize(640, 480));
        EXPECT_EQ(window->minimumSize(), QSize(580, 380));
        // The three pages keep their places; the archive comes after them.
        EXPECT_EQ(window->tabs()->count(), 4);
        EXPECT_EQ(window->tabs()->tabText(3), uiText(text::kTabArchive));
        EXPECT_EQ(window->configuration().print.dateText,
                  QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
        window->resize(700, 500);
        EXPECT_TRUE(window->close());
        IniFile written = IniFile::load(dir.path() + ini);
        EXPECT_EQ(written.value("Wnd", "PosX"), QStringLiteral("0"));
        EXPECT_EQ(written.value("Wnd", "PosY"), QStringLiteral("700"));
        EXPECT_EQ(written.value("Wnd", "Width"), QStringLiteral("700"));
        EXPECT_EQ(written.value("App", "Caption"), QStringLiteral("Kavelo Lab"));
        EXPECT_EQ(written.value("ScanComPort", "PortName"), QStringLiteral("/nonexistent/tty"));
        EXPECT_NE(written.value("PrintSet", "DateString"), QStringLiteral("1999-01-01"));
        EXPECT_FALSE(QFile::exists(
            dir.path() + (QLatin1String(program) == QLatin1String("other") ? "lumetra.ini" : "other.ini")));
    }
}

// ScanComPort/AnswerTimeoutMs reaches the link: a silent instrument ends the
// link after that time; the value is kept at exit.
TEST(MainWindowStartup, AnswerTimeoutComesFromTheConfiguration) {
    apptest::useLanguage(LANG_SIMPLIFIED);
    gloss::sim::SimOptions options;
    std::string error;
    options.faults.push_back(*gloss::sim::parseFault("drop", error));  // the version request
    apptest::SimRun sim(std::move(options));
    apptest::ProgramDir dir;
    dir.writeFile(QStringLiteral("lumetra.ini"),
                  QStringLiteral("[ScanComPort]\nPortName=%1\nAnswerTimeoutMs=300\n").arg(sim.path()));
    InstrumentLink link;
    link.setDeviceFinder([] { return QString(); });
    int closed = 0;
    QObject::connect(&link, &InstrumentLink::linkClosed, [&] { ++closed; });
    auto window = std::make_unique<MainWindow>(AppPaths::forProgram(dir.program()), link);
    window->show();
    ASSERT_TRUE(waitFor([&] { return window->started(); }));
    EXPECT_EQ(link.answerTimeoutMs(), 300);
    EXPECT_EQ(window->configuration().answerTimeoutMs, 300);
    ASSERT_TRUE(waitFor([&] { return closed == 1; }, 5000)) << "the link waited longer than 300 ms";
    EXPECT_FALSE(link.isLinked());
    EXPECT_TRUE(window->close());
    EXPECT_EQ(
        IniFile::load(dir.path() + QStringLiteral("lumetra.ini")).value("ScanComPort", "AnswerTimeoutMs"),
        QStringLiteral("300"));
}

TEST(MainWindowStartup, WithoutConfigurationUsesDefaultsAndCreatesTheFile) {
    apptest::useLanguage(LANG_SIMPLIFIED);
    apptest::ProgramDir dir;
    InstrumentLink link;
    link.setDeviceFinder([] { return QString(); });
    {
        MainWindow window(AppPaths::forProgram(dir.program()), link);
        window.startUp();
        EXPECT_EQ(window.windowTitle(), QStringLiteral("Kavelo"));
        EXPECT_EQ(window.pos(), QPoint(100, 100));
        EXPECT_EQ(window.size(), QSize(580, 430));  // 500 wide is below the minimum
        EXPECT_EQ(window.statusPart(3)->text(), QStringLiteral("未连接"));
        EXPECT_TRUE(window.linkIconFile().isEmpty());
        window.resize(400, 300);  // cannot go below 580 x 380
        EXPECT_EQ(window.size(), QSize(580, 380));
    }
    IniFile written = IniFile::load(dir.path() + QStringLiteral("lumetra.ini"));
    EXPECT_EQ(written.value("Wnd", "Width"), QStringLiteral("580"));
    EXPECT_EQ(written.value("ScanComPort", "PortNumber"), QStringLiteral("1"));
}

// A settings file that cannot be read (here: over the size cap) is said once,
// at start, and neither the exit nor a view switch writes over it.
TEST(MainWindowStartup, UnreadableSettingsAreSaidOnceAndNeverWritten) {
    apptest::useLanguage(LANG_SIMPLIFIED);
    apptest::ProgramDir dir;
    const QString path = dir.path() + QStringLiteral("lumetra.ini");
    const QByteArray bytes = QByteArray("[Database]\nDriver=QPSQL\n") + QByteArray(5 * 1024 * 1024, ';');
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    InstrumentLink link;
    link.setDeviceFinder([] { return QString(); });
    apptest::MessageCatcher messages;
    {
        MainWindow window(AppPaths::forProgram(dir.program()), link);
        window.setPrompts(&messages);
        window.startUp();
        EXPECT_TRUE(window.close());
    }
    const QStringList said = messages.texts.filter(QDir::toNativeSeparators(path));
    ASSERT_EQ(said.size(), 1) << messages.texts.join(u'\n').toStdString();
    EXPECT_TRUE(said[0].startsWith(QStringLiteral("无法读取设置文件"))) << said[0].toStdString();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll() == bytes) << "the file is as it was";
}

// USB link: status texts and icon, calibration dialog after identification,
// tab lock until then, the command states with the link up and down.
TEST(MainWindowLink, UsbStatusCalibrationTabsAndCommandStates) {
    FakeTestPage* page = nullptr;
    apptest::LinkedWindow w({}, fakeTestPage(&page));
    MainWindow& win = *w.window;
    win.startUp();
    ASSERT_NE(page, nullptr);
    // Before the first calibration dialog the tabs stay on the test tab.
    win.tabs()->setCurrentIndex(1);
    EXPECT_EQ(win.tabs()->currentIndex(), 0);
    ASSERT_TRUE(w.waitIdentified());
    EXPECT_EQ(win.statusPart(2)->text(), QStringLiteral("TR-380"));
    EXPECT_EQ(win.statusPart(3)->text(), QStringLiteral("通过USB连接"));
    EXPECT_EQ(win.linkIconFile(), QStringLiteral("res/usb.ico"));
    EXPECT_FALSE(win.linkIcon()->pixmap().isNull());
    CalibrationDialog* cal = openDialog<CalibrationDialog>(&win);
    ASSERT_NE(cal, nullptr);
    EXPECT_TRUE(win.tabsUnlocked());
    EXPECT_EQ(cal->windowTitle(), QStringLiteral("仪器校准"));
    closeCalibration(win);
    win.tabs()->setCurrentIndex(2);
    EXPECT_EQ(win.tabs()->currentIndex(), 2);

    win.updateCommandStates();
    for (int id :
         {CMD_NEW, CMD_OPEN, CMD_PRINT_SETTINGS, CMD_CALIBRATE, CMD_UPLOAD_STANDARDS, CMD_UPLOAD_RECORDS,
          CMD_NEW_STANDARD, CMD_GET_DATA, CMD_CONNECT, CMD_BLUETOOTH, CMD_EXIT, CMD_ABOUT, CMD_HELP})
        EXPECT_TRUE(win.menuAction(id)->isEnabled()) << id;
    // Tab 2 shown: no tool bar button, Save and Print off.
    for (int id : win.toolBarCommands()) EXPECT_FALSE(win.toolAction(id)->isEnabled()) << id;
    EXPECT_FALSE(win.menuAction(CMD_SAVE)->isEnabled());
    // Test page shown and linked (view state 1): all eight buttons.
    win.tabs()->setCurrentIndex(0);
    win.updateCommandStates();
    for (int id : win.toolBarCommands()) EXPECT_TRUE(win.toolAction(id)->isEnabled()) << id;
    EXPECT_TRUE(win.menuAction(CMD_SAVE)->isEnabled());
    EXPECT_TRUE(win.menuAction(CMD_PRINT)->isEnabled());

    // A measurement reaches the test page.
    w.sim.sim->control("reading 12.5 55.5 77.7");
    w.link.requestMeasurement();
    ASSERT_TRUE(waitFor([&] { return !page->readings.empty(); }));
    EXPECT_FLOAT_EQ(page->readings[0].gloss60, 55.5f);

    // Link down: status back to "未连接" without icon, commands follow at once.
    w.link.disconnectLink();
    EXPECT_EQ(win.statusPart(3)->text(), QStringLiteral("未连接"));
    EXPECT_TRUE(win.linkIconFile().isEmpty());
    EXPECT_FALSE(win.linkIcon()->isVisibleTo(&win));
    EXPECT_EQ(page->view, 0);
    for (int id : {CMD_NEW, CMD_OPEN, CMD_CALIBRATE, CMD_UPLOAD_STANDARDS, CMD_UPLOAD_RECORDS,
                   CMD_NEW_STANDARD, CMD_GET_DATA, CMD_PRINT_SETTINGS})
        EXPECT_FALSE(win.menuAction(id)->isEnabled()) << id;
    for (int id : {CMD_CONNECT, CMD_BLUETOOTH, CMD_EXIT}) EXPECT_TRUE(win.menuAction(id)->isEnabled()) << id;
    for (int id : win.toolBarCommands()) {
        bool expected = id == CMD_NEW || id == CMD_OPEN || id == CMD_SAVE || id == CMD_PRINT;
        EXPECT_EQ(win.toolAction(id)->isEnabled(), expected) << id;
    }
    // Commands that need the link do nothing now.
    win.runCommand(CMD_CALIBRATE);
    EXPECT_EQ(win.calibrationDialog(), nullptr);

    // Link up again: the instrument commands come back, the dialog opens again.
    ASSERT_EQ(w.link.connectUsb(), 1);
    ASSERT_TRUE(waitFor([&] { return win.statusPart(3)->text() == QStringLiteral("通过USB连接"); }));
    ASSERT_NE(openDialog<CalibrationDialog>(&win), nullptr);
    win.updateCommandStates();
    for (int id : {CMD_CALIBRATE, CMD_UPLOAD_STANDARDS, CMD_UPLOAD_RECORDS, CMD_NEW_STANDARD, CMD_GET_DATA})
        EXPECT_TRUE(win.menuAction(id)->isEnabled()) << id;
    closeCalibration(win);
}

// Bluetooth link: its status text and icon, and the device data read over it
// as over USB, also when an answer of the read is lost on the air.
TEST(MainWindowLink, BluetoothStatusAndDeviceDataRead) {
    gloss::sim::SimOptions options;
    options.memory = gloss::sim::MemorySource::Generated;
    options.generate = {3, 5, 7, false};
    apptest::LinkedWindow w(options, builtInPages());
    MainWindow& win = *w.window;
    win.startUp();
    ASSERT_TRUE(w.waitIdentified());
    closeCalibration(win);
    w.link.disconnectLink();
    ASSERT_EQ(w.link.connectBluetooth(QStringList{w.sim.path()}), 1);
    ASSERT_TRUE(waitFor([&] { return win.statusPart(3)->text() == QStringLiteral("通过蓝牙连接"); }));
    EXPECT_EQ(win.linkKind(), 2);
    EXPECT_EQ(win.linkIconFile(), QStringLiteral("res/bluetooth.ico"));
    closeCalibration(win);
    win.updateCommandStates();
    EXPECT_TRUE(win.menuAction(CMD_GET_DATA)->isEnabled());
    EXPECT_TRUE(win.menuAction(CMD_UPLOAD_STANDARDS)->isEnabled());
    auto* page = win.findChild<CPageBrowser*>();
    ASSERT_NE(page, nullptr);
    w.sim.sim->control("fault drop at block 2");
    w.messages.texts.clear();
    win.runCommand(CMD_GET_DATA);
    EXPECT_EQ(win.tabs()->currentIndex(), 1);
    EXPECT_TRUE(win.lockedForRead());
    ASSERT_TRUE(waitFor([&] { return page->state() == CPageBrowser::ShowingData; }));
    EXPECT_EQ(page->standardCount(), 3);
    EXPECT_FALSE(win.lockedForRead());
    EXPECT_TRUE(w.messages.texts.isEmpty()) << w.messages.last().toStdString();
    EXPECT_EQ(w.link.linkState(), 2) << "the lost answer was asked again, the link kept";
    win.tabs()->setCurrentIndex(2);
    EXPECT_EQ(win.tabs()->currentIndex(), 2);
    // The Bluetooth dialog while a port is open.
    win.runCommand(CMD_BLUETOOTH);
    auto* bt = openDialog<BluetoothDialog>(&win);
    ASSERT_NE(bt, nullptr);
    EXPECT_EQ(bt->stateText()->text(), QStringLiteral("设备已连接"));
    EXPECT_FALSE(bt->detectButton()->isEnabled());
    bt->close();
}

TEST(MainWindowLink, BluetoothDialogRunsTheSearch) {
    apptest::LinkedWindow w;
    MainWindow& win = *w.window;
    w.dir.writeFile(QStringLiteral("lumetra.ini"),
                    QStringLiteral("[ScanComPort]\nPortName=/nonexistent/tty\n"));
    // Bluetooth switched off: no meter to list, and the dialog says why.
    w.link.setPairedMeterFinder([] {
        return gloss::bluetooth::PairedMeters{gloss::bluetooth::AdapterState::AdapterOff, {}};
    });
    win.startUp();
    win.runCommand(CMD_BLUETOOTH);
    auto* bt = openDialog<BluetoothDialog>(&win);
    ASSERT_NE(bt, nullptr);
    EXPECT_EQ(bt->stateText()->text(), QStringLiteral("设备未连接"));
    ASSERT_TRUE(waitFor([&] { return !bt->isWorking(); }));
    EXPECT_EQ(bt->adapterText()->text(), uiText(text::kBluetoothAdapterOff));
    ASSERT_TRUE(bt->detectButton()->isEnabled());
    bt->detectButton()->click();
    // No Bluetooth ports on this machine: the search says so.
    ASSERT_TRUE(waitFor([&] { return !w.messages.texts.isEmpty(); }));
    EXPECT_EQ(w.messages.last(), uiText(text::kBluetoothNotFound));
}

// The dialog lists the paired meters by name; the one chosen is linked over
// its stream (the simulator behind a socket pair stands in for the RFCOMM
// socket) and reads as a Bluetooth link.
TEST(MainWindowLink, BluetoothDialogLinksTheChosenPairedMeter) {
    apptest::LinkedWindow w;
    MainWindow& win = *w.window;
    w.dir.writeFile(QStringLiteral("lumetra.ini"),
                    QStringLiteral("[ScanComPort]\nPortName=/nonexistent/tty\n"));
    w.link.setPairedMeterFinder([] {
        return gloss::bluetooth::PairedMeters{
            gloss::bluetooth::AdapterState::Ready,
            {{"Line 1", "00:11:22:33:44:11"}, {"Line 2", "00:11:22:33:44:22"}}};
    });
    std::vector<std::string> asked;
    std::unique_ptr<testbridge::SocketBridge> bridge;
    w.link.setMeterConnector([&](const std::string& address, int) {
        asked.push_back(address);
        bridge = std::make_unique<testbridge::SocketBridge>(w.sim.sim->slavePath());
        return bridge->takeLinkEnd();
    });
    win.startUp();
    win.runCommand(CMD_BLUETOOTH);
    auto* bt = openDialog<BluetoothDialog>(&win);
    ASSERT_NE(bt, nullptr);
    ASSERT_TRUE(waitFor([&] { return !bt->isWorking(); }));
    ASSERT_GE(bt->candidateList()->count(), 2);
    EXPECT_TRUE(bt->candidateList()->item(0)->text().startsWith(QStringLiteral("Line 1")));
    EXPECT_TRUE(bt->candidateList()->item(1)->text().startsWith(QStringLiteral("Line 2")));
    EXPECT_FALSE(bt->adapterText()->isVisible());
    bt->candidateList()->setCurrentRow(1);
    bt->detectButton()->click();
    ASSERT_TRUE(waitFor([&] { return !w.messages.texts.isEmpty(); }));
    EXPECT_EQ(w.messages.last(), uiText(text::kBluetoothFound));
    EXPECT_EQ(asked, std::vector<std::string>{"00:11:22:33:44:22"}) << "only the chosen meter";
    ASSERT_TRUE(waitFor([&] { return win.statusPart(3)->text() == QStringLiteral("通过蓝牙连接"); }));
    EXPECT_EQ(win.linkKind(), 2);
    ASSERT_TRUE(w.waitIdentified());
}

// Calibration: one request at a time, the result message, the close box.
TEST(MainWindowLink, CalibrationDialogRequestResultAndCloseBox) {
    apptest::LinkedWindow w;
    MainWindow& win = *w.window;
    win.startUp();
    ASSERT_TRUE(w.waitIdentified());
    CalibrationDialog* cal = openDialog<CalibrationDialog>(&win);
    ASSERT_NE(cal, nullptr);
    cal->pressCalibrate();
    EXPECT_FALSE(cal->calibrateButton()->isEnabled());
    EXPECT_FALSE(cal->skipButton()->isEnabled());
    EXPECT_EQ(cal->skipButton()->text(), QStringLiteral("完成"));
    ASSERT_TRUE(waitFor([&] { return !w.messages.texts.isEmpty(); }));
    EXPECT_EQ(w.messages.last(), QStringLiteral("校准成功!"));
    ASSERT_TRUE(waitFor([&] { return cal->calibrateButton()->isEnabled(); }));
    EXPECT_EQ(win.calibrationState(), 0);
    EXPECT_TRUE(cal->skipButton()->isEnabled());

    // The instrument does not answer: the close box is refused with 32813.
    w.sim.sim->control("fault drop at 1");
    w.sim.sim->control("calibration fail");
    w.messages.texts.clear();
    cal->pressCalibrate();
    cal->close();
    EXPECT_TRUE(cal->isVisible());
    EXPECT_EQ(w.messages.last(), uiText(text::kCalibrationInProgress));
    EXPECT_FALSE(uiText(text::kCalibrationInProgress).isEmpty());
    // The link is lost: the dialog can be closed.
    w.link.disconnectLink();
    cal->close();
    ASSERT_TRUE(waitFor([&] { return win.calibrationDialog() == nullptr; }));

    // Linked again and still no answer: after a while the dialog lets the user
    // go instead of holding the program until the link's long time-out.
    QSignalSpy layoutKnown(&w.link, &InstrumentLink::capacityAnswered);
    ASSERT_EQ(w.link.connectUsb(), 1);
    // The dropped answer must be the calibration's, not one of the link's own
    // queries still under way after linking.
    ASSERT_TRUE(waitFor([&] { return layoutKnown.count() > 0; }));
    cal = openDialog<CalibrationDialog>(&win);
    ASSERT_NE(cal, nullptr);
    w.sim.sim->control("fault drop at 1");
    cal->pressCalibrate();
    cal->close();
    EXPECT_TRUE(cal->isVisible());
    cal->setAnswerPatienceMs(20);
    ASSERT_TRUE(waitFor([&] { return cal->skipButton()->isEnabled(); }));
    EXPECT_FALSE(cal->calibrateButton()->isEnabled());
    EXPECT_TRUE(w.link.isPortOpen());
    cal->close();
    ASSERT_TRUE(waitFor([&] { return win.calibrationDialog() == nullptr; }));
}

// The link asks again for a lost answer: the status bar says so until the
// answer comes, and shows the link again after it; when the meter has stopped
// answering the link is lost after the repeats and the status bar says that.
TEST(MainWindowLink, StatusBarTellsWhileTheLinkAsksAgain) {
    apptest::LinkedWindow w;
    QSignalSpy layoutKnown(&w.link, &InstrumentLink::capacityAnswered);
    w.window->show();
    ASSERT_TRUE(w.waitIdentified());
    // The dropped answer must be the version asked below, not the memory
    // layout the link asks for itself after the model.
    ASSERT_TRUE(waitFor([&] { return layoutKnown.count() > 0; }));
    QLabel* linkStatus = w.window->statusPart(3);
    const QString linked = linkStatus->text();
    ASSERT_EQ(linked, uiText(text::kLinkedUsb));
    QStringList shown;  // the status at each change, after the window has handled it
    QObject::connect(&w.link, &InstrumentLink::askingAgain, [&] { shown << linkStatus->text(); });

    w.sim.sim->control("fault drop");
    ASSERT_EQ(w.link.requestVersion(), LINK_OK);
    ASSERT_TRUE(waitFor([&] { return shown.size() == 2; }));
    EXPECT_EQ(shown, (QStringList{uiText(text::kAskingAgain), linked}));

    shown.clear();
    w.sim.sim->control("fault mute");
    ASSERT_EQ(w.link.requestVersion(), LINK_OK);
    ASSERT_TRUE(waitFor([&] { return !w.link.isLinked(); }));
    EXPECT_EQ(shown, QStringList{uiText(text::kAskingAgain)});
    EXPECT_EQ(linkStatus->text(), uiText(text::kNotLinked));
}

// Connect dialog: the open port selected, disconnect and connect again.
TEST(MainWindowLink, ConnectDialogDisconnectsAndConnects) {
    apptest::LinkedWindow w;
    MainWindow& win = *w.window;
    win.startUp();
    ASSERT_TRUE(w.waitIdentified());
    closeCalibration(win);
    win.runCommand(CMD_CONNECT);
    auto* dlg = openDialog<ConnectDialog>(&win);
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("连接仪器"));
    EXPECT_EQ(dlg->portList()->currentText(), w.link.portName());
    EXPECT_FALSE(dlg->portList()->isEnabled());
    EXPECT_EQ(dlg->connectButton()->text(), QStringLiteral("断开"));
    dlg->pressButton();
    EXPECT_FALSE(w.link.isLinked());
    EXPECT_TRUE(dlg->portList()->isEnabled());
    EXPECT_EQ(dlg->connectButton()->text(), QStringLiteral("连接"));
    EXPECT_EQ(win.statusPart(3)->text(), QStringLiteral("未连接"));
    EXPECT_FALSE(win.menuAction(CMD_CALIBRATE)->isEnabled());
    int i = dlg->portList()->findText(w.sim.path());
    ASSERT_GE(i, 0) << "the stored port is listed";
    dlg->portList()->setCurrentIndex(i);
    dlg->pressButton();
    EXPECT_TRUE(w.link.isPortOpen());
    EXPECT_FALSE(dlg->portList()->isEnabled());
    EXPECT_EQ(dlg->connectButton()->text(), QStringLiteral("断开"));
    ASSERT_TRUE(waitFor([&] { return win.statusPart(3)->text() == QStringLiteral("通过USB连接"); }));
    dlg->close();
    closeCalibration(win);
}

// Closing asks the test page; a refusal keeps the window and writes nothing.
TEST(MainWindowClose, AsksTheTestPageAndWritesOnce) {
    apptest::useLanguage(LANG_SIMPLIFIED);
    apptest::ProgramDir dir;
    InstrumentLink link;
    link.setDeviceFinder([] { return QString(); });
    FakeTestPage* page = nullptr;
    MainWindow window(AppPaths::forProgram(dir.program()), link, fakeTestPage(&page));
    window.startUp();
    page->allowClose = false;
    EXPECT_FALSE(window.close());
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(page->closeQuestions, 1);
    EXPECT_FALSE(QFile::exists(dir.path() + QStringLiteral("lumetra.ini")));
    page->allowClose = true;
    window.runCommand(CMD_EXIT);
    EXPECT_FALSE(window.isVisible());
    IniFile written = IniFile::load(dir.path() + QStringLiteral("lumetra.ini"));
    EXPECT_EQ(written.value("TestTool", "PosX"), QStringLiteral("321"));
    EXPECT_EQ(written.value("TestTool", "PosY"), QStringLiteral("123"));
}

// Help opens the guide of the language in use; save refuses without a standard.
TEST(MainWindowCommands, HelpPerLanguageAndSaveRules) {
    apptest::useLanguage(LANG_SIMPLIFIED);
    apptest::ProgramDir dir;
    InstrumentLink link;
    link.setDeviceFinder([] { return QString(); });
    FakeTestPage* page = nullptr;
    MainWindow window(AppPaths::forProgram(dir.program()), link, fakeTestPage(&page));
    window.startUp();
    apptest::MessageCatcher messages;
    window.setPrompts(&messages);
    QList<QUrl> opened;
    window.setHelpOpener([&](const QUrl& url) {
        opened << url;
        return true;
    });
    struct Case {
        int language;
        const char* file;
    } cases[] = {{LANG_ENGLISH, "English.html"},
                 {LANG_SIMPLIFIED, "Chinese.html"},
                 {LANG_TRADITIONAL, "ChineseTW.html"}};
    for (const Case& c : cases) {
        apptest::useLanguage(c.language);
        window.runCommand(CMD_HELP);
        ASSERT_FALSE(opened.isEmpty());
        EXPECT_EQ(opened.last().toLocalFile(), dir.path() + QLatin1String(c.file));
        EXPECT_TRUE(QFileInfo(opened.last().toLocalFile()).size() > 2000) << "a real guide";
    }
    apptest::useLanguage(LANG_SIMPLIFIED);
    EXPECT_TRUE(messages.texts.isEmpty());
    // Save with no rows on tab 0: string 193. Save as: 195.
    window.tabs()->setCurrentIndex(0);
    page->view = 2;
    window.updateCommandStates();
    window.runCommand(CMD_SAVE);
    EXPECT_EQ(messages.last(), uiText(text::kCollectStandardFirst));
    window.runCommand(CMD_SAVE_AS);
    EXPECT_EQ(messages.last(), uiText(text::kCannotSave));
    page->rows = 2;
    window.runCommand(CMD_SAVE);
    EXPECT_EQ(messages.last(), uiText(text::kSaved));
    window.setPrinterCheck([] { return false; });
    window.runCommand(CMD_PRINT);
    EXPECT_EQ(messages.last(), uiText(text::kNoPrinter));
}

}  // namespace

namespace {

// The program's own test page in tab 0: linked with the instrument, it gets
// the measurements, and the tool bar follows its view state.
TEST(MainWindowPages, BuiltInTestPagePlugsIn) {
    PageFactory pages = builtInPages();
    ASSERT_TRUE(pages.testPage) << "the program was built without its test page";
    apptest::LinkedWindow w({}, pages);
    MainWindow& win = *w.window;
    win.startUp();
    ASSERT_NE(win.testPage(), nullptr);
    EXPECT_EQ(win.testPage()->viewState(), 0);
    ASSERT_TRUE(w.waitIdentified());
    closeCalibration(win);
    EXPECT_EQ(win.testPage()->viewState(), 1);
    win.updateCommandStates();
    for (int id : win.toolBarCommands()) EXPECT_TRUE(win.toolAction(id)->isEnabled()) << id;
    w.link.disconnectLink();
    EXPECT_NE(win.testPage()->viewState(), 1);
    EXPECT_FALSE(win.toolAction(CMD_CALIBRATE)->isEnabled());
    EXPECT_TRUE(win.toolAction(CMD_NEW)->isEnabled());
    EXPECT_TRUE(win.close());
}

// Starts the window, waits for the instrument and skips the calibration.
void startLinked(apptest::LinkedWindow& w) {
    w.window->startUp();
    ASSERT_TRUE(w.waitIdentified());
    closeCalibration(*w.window);
    ASSERT_NE(w.window->testPage(), nullptr);
}

// The program's own test page with unsaved readings: closing asks question
// 138 through the window's prompts; Cancel keeps the window open, No closes it
// without saving.
TEST(MainWindowPages, ClosingWithUnsavedRowsAsksTheRealTestPage) {
    apptest::LinkedWindow w({}, builtInPages());
    MainWindow& win = *w.window;
    ASSERT_NO_FATAL_FAILURE(startLinked(w));
    win.testPage()->onMeasurement({50.0f, 60.0f, 70.0f});  // collected as the standard
    ASSERT_EQ(win.testPage()->rowCount(), 1);
    const QString question = uiText(text::kAskSaveChanges).replace(QStringLiteral("<%title%>"), QString());

    w.messages.answers = {QMessageBox::Cancel};
    EXPECT_FALSE(win.close());
    EXPECT_TRUE(win.isVisible());
    ASSERT_EQ(w.messages.asked.size(), 1);
    EXPECT_EQ(w.messages.asked[0], question);
    EXPECT_FALSE(QFile::exists(w.dir.path() + QStringLiteral("lumetra.ini")) &&
                 w.dir.readFile(QStringLiteral("lumetra.ini")).contains(QStringLiteral("[Wnd]")))
        << "the configuration is written only when the window really closes";

    w.messages.answers = {QMessageBox::No};
    EXPECT_TRUE(win.close());
    EXPECT_EQ(w.messages.asked.size(), 2);
    EXPECT_TRUE(w.dir.readFile(QStringLiteral("lumetra.ini")).contains(QStringLiteral("[Wnd]")));
}

// The disk under the per-user data folder fills up (a limit on the size of
// the files this process writes plays it) while the test page holds unsaved
// work: the status bar says that crash protection is off, and when it is back.
TEST(MainWindowPages, TheStatusBarSaysWhileUnsavedWorkIsNotKeptSafe) {
    apptest::useLanguage(LANG_SIMPLIFIED);
    apptest::ProgramDir dir;
    InstrumentLink link;
    link.setDeviceFinder([] { return QString(); });
    MainWindow window(AppPaths::forProgram(dir.program()), link, builtInPages());
    apptest::MessageCatcher messages;
    window.setPrompts(&messages);
    window.startUp();
    auto* page = window.findChild<CPageGloss*>();
    ASSERT_NE(page, nullptr);
    const QString ready = window.statusPart(0)->text();
    page->setStandardFromLibrary(gloss::makeStandard({50.0f, 60.0f, 70.0f}, 0));
    ASSERT_TRUE(QFileInfo(page->journalPath()).isFile());
    EXPECT_EQ(window.statusPart(0)->text(), ready);

    ::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit full = saved;
    full.rlim_cur = rlim_t(QFileInfo(page->journalPath()).size() + 30);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &full), 0);
    page->setStandardFromLibrary(gloss::makeStandard({51.0f, 61.0f, 71.0f}, 0));
    ::setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_EQ(window.statusPart(0)->text(), uiText(text::kCrashGuardOff));
    page->setStandardFromLibrary(gloss::makeStandard({52.0f, 62.0f, 72.0f}, 0));
    EXPECT_EQ(window.statusPart(0)->text(), uiText(text::kCrashGuardOn));
    messages.answers = {QMessageBox::No};
    EXPECT_TRUE(window.close());
}

// The archive tab's station and operator button edits [Archive] Station and
// Operator: the dialog shows the defaults an empty edit follows (the host name,
// the print settings' tester), OK writes the file at once (a later crash keeps
// them), Cancel changes nothing, and an emptied edit follows its default again.
TEST(MainWindowPages, TheArchiveTabSetsStationAndOperator) {
    apptest::useLanguage(LANG_ENGLISH);
    apptest::ProgramDir dir;
    dir.writeFile(QStringLiteral("lumetra.ini"), QStringLiteral("[PrintSet]\nTestString=Li Wei\n"));
    const QString configFile = dir.path() + QStringLiteral("lumetra.ini");
    InstrumentLink link;
    link.setDeviceFinder([] { return QString(); });
    struct DialogAnswers : apptest::MessageCatcher {
        QString station, operatorName;  // typed into the edits
        bool ok = true;
        QStringList placeholders;
        bool run(QDialog& dialog) override {
            auto* stationEdit = dialog.findChild<QLineEdit*>(QStringLiteral("archiveIdentityStation"));
            auto* operatorEdit = dialog.findChild<QLineEdit*>(QStringLiteral("archiveIdentityOperator"));
            if (!stationEdit || !operatorEdit)
                return false;
            placeholders = {stationEdit->placeholderText(), operatorEdit->placeholderText()};
            stationEdit->setText(station);
            operatorEdit->setText(operatorName);
            return ok;
        }
    } answers;
    MainWindow window(AppPaths::forProgram(dir.program()), link, builtInPages());
    window.setPrompts(&answers);
    window.startUp();
    auto* button = window.findChild<QPushButton*>(QStringLiteral("archiveIdentity"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), uiText(text::kArchiveIdentity));
    EXPECT_TRUE(button->isEnabled());

    struct Step {
        const char* what;
        bool pressed;  // the button
        QString station, operatorName;
        bool ok;
        QString expectedStation, expectedOperator;
        bool stationKeyWritten;
    };
    const QString host = QSysInfo::machineHostName();
    const Step steps[] = {
        {"untouched file", false, {}, {}, false, host, QStringLiteral("Li Wei"), false},
        {"own station, trimmed",
         true,
         QStringLiteral("  Line 3 "),
         {},
         true,
         QStringLiteral("Line 3"),
         QStringLiteral("Li Wei"),
         true},
        {"cancelled", true, QStringLiteral("Line 9"), QStringLiteral("Zhao"), false, QStringLiteral("Line 3"),
         QStringLiteral("Li Wei"), true},
        {"own operator, station back to its default",
         true,
         {},
         QStringLiteral("王丽"),
         true,
         host,
         QStringLiteral("王丽"),
         true},
    };
    for (const Step& step : steps) {
        answers.station = step.station;
        answers.operatorName = step.operatorName;
        answers.ok = step.ok;
        if (step.pressed) {
            button->click();
            EXPECT_EQ(answers.placeholders, QStringList({host, QStringLiteral("Li Wei")})) << step.what;
        }
        // Read from the file as it is now, before the window writes at exit.
        const Configuration read = Configuration::load(configFile);
        EXPECT_EQ(read.archiveStation(), step.expectedStation) << step.what;
        EXPECT_EQ(read.archiveOperator(), step.expectedOperator) << step.what;
        EXPECT_EQ(IniFile::load(configFile).contains(QStringLiteral("Archive"), QStringLiteral("Station")),
                  step.stationKeyWritten)
            << step.what;
    }
    EXPECT_TRUE(window.close());
    const Configuration atExit = Configuration::load(configFile);
    EXPECT_EQ(atExit.archiveStation(), host);
    EXPECT_EQ(atExit.archiveOperator(), QStringLiteral("王丽"));
}

// A tolerance confirmed in a detail dialog opened from any page (here one the
// standards library would open) is shown on the test page's tolerance line.
TEST(MainWindowPages, TheTestPagesToleranceLineFollowsEveryDetailDialog) {
    apptest::LinkedWindow w({}, builtInPages());
    MainWindow& win = *w.window;
    ASSERT_NO_FATAL_FAILURE(startLinked(w));
    auto* line = win.testPage()->widget()->findChild<QLabel*>(QStringLiteral("status1101"));
    ASSERT_NE(line, nullptr);
    win.testPage()->onMeasurement({50.0f, 60.0f, 70.0f});  // a standard with tolerance 2.0
    ASSERT_TRUE(line->text().contains(QStringLiteral("60度容差:0.2"))) << line->text().toStdString();

    gloss::StandardRecord library = gloss::makeStandard({10.0f, 20.0f, 30.0f}, 0);
    CDataDlg dialog(win.detailState(), DetailOrigin::StandardsPage, &win);
    dialog.setStandard(&library);
    dialog.prepare();
    dialog.field(CDataDlg::Tolerance)->setText(QStringLiteral("3.0"));
    dialog.accept();
    // The reflectance view (no DispRef in the file): 3.0 / 10 at 60°.
    EXPECT_TRUE(line->text().contains(QStringLiteral("60度容差:0.3"))) << line->text().toStdString();
    EXPECT_FLOAT_EQ(win.detailState().currentTolerance(), 3.0f);
    w.messages.answers = {QMessageBox::No};
    EXPECT_TRUE(win.close());
}

// Print with a printer: the report's preview fills the screen, the main
// window is hidden meanwhile and comes back where it was when it closes.
TEST(MainWindowPages, PrintPreviewHidesAndRestoresTheMainWindow) {
    apptest::LinkedWindow w({}, builtInPages());
    MainWindow& win = *w.window;
    win.startUp();
    ASSERT_TRUE(w.waitIdentified());
    closeCalibration(win);
    ASSERT_EQ(win.testPage()->viewState(), 1);
    win.showNormal();
    win.setGeometry(110, 120, 900, 640);
    QTest::qWait(50);
    const QRect before = win.geometry();
    win.setPrinterCheck([] { return true; });
    win.updateCommandStates();
    EXPECT_TRUE(win.menuAction(CMD_EXPORT_PDF)->isEnabled());
    win.runCommand(CMD_PRINT);
    QWidget* preview = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->inherits("lumetra::ReportPreview") && top->isVisible())
            preview = top;
    }
    ASSERT_NE(preview, nullptr);
    EXPECT_FALSE(win.isVisible());
    preview->close();
    QTest::qWait(0);
    EXPECT_TRUE(win.isVisible());
    EXPECT_EQ(win.geometry(), before);
    EXPECT_TRUE(win.close());
}

}  // namespace
