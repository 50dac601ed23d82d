/*
 * Drives the lumetra main window through a technician's working day against a gloss-meter
 * simulator. Station builds a working folder, either its own temporary one or one it is given. It
 * links in the built resources, copies a writable standards database, writes Language.ini and
 * lumetra.ini pointing at the simulator's pseudo-terminal, and only then does start() build the
 * link and the window. Each step then runs one of the window's commands and waits for a visible
 * effect, returning false instead of asserting so the caller can report. Dialogs are answered
 * through DayPrompts, which offers queued file names, a fill callback and a picture hook, or
 * through ModalWatcher for dialogs shown modally on their own.
 */
#include "tests/day/day_station.h"

#include <poll.h>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>

#include <algorithm>
#include <utility>

#include "app/dialogs/bluetooth_dialog.h"
#include "app/dialogs/calibration_dialog.h"
#include "app/dialogs/new_standard_dialog.h"
#include "app/pages/page_factory.h"
#include "app/shell/print_settings_editor.h"
#include "browser/my_list_box.h"
#include "browser/page_browser.h"
#include "export/wizard/export_sheet.h"
#include "measure/capability/capability_window.h"
#include "measure/test_data_file.h"
#include "measure/ui/page_gloss.h"
#include "measure/ui/test_settings_dlg.h"
#include "measure/ui/test_tool.h"
#include "print/print_settings_dialog.h"
#include "print/report_preview.h"
#include "protocol/standard_list.h"
#include "standards/page/page_standbase.h"
#include "tests/common/event_wait.h"
#include "tests/common/suite_test_paths.h"
#include "ui/app_paths.h"
#include "ui/language.h"
#include "ui/text_ids.h"
#include "ui/ui_text.h"

namespace day {

using lumetra::MainWindow;

// QTest::qWaitFor keeps processing events while it polls pred, and returns whether pred became
// true within ms.
bool waitFor(const std::function<bool()>& pred, int ms) {
    return QTest::qWaitFor(pred, ms);
}

// Polls through testwait::runEventsUntil rather than QTest::qWaitFor; the reading and device-data
// waits below use this one.
bool waitForEvents(const std::function<bool()>& pred, int ms) {
    return testwait::runEventsUntil(pred, ms);
}

// ---------------------------------------------------------------- prompts

QString DayPrompts::saveFileName(QWidget*, const QString&, const QString&, QString*) {
    // Each file chooser consumes the next queued name in order; an empty queue returns an empty
    // string, as a cancelled QFileDialog does.
    if (files.empty())
        return {};
    QString file = files.front();
    files.pop_front();
    return file;
}

// Open and folder choosers draw from the same queue as save, so a test queues names in the order
// the program will ask for them, whatever the kind of chooser.
QString DayPrompts::openFileName(QWidget* parent, const QString& folder, const QString& filter) {
    return saveFileName(parent, folder, filter, nullptr);
}

QString DayPrompts::folderName(QWidget* parent, const QString&, const QString&, const QString& start) {
    return saveFileName(parent, start, QString(), nullptr);
}

// The picture hook gets the dialog's class name. Without a fill callback, every dialog the test
// did not plan for is rejected. The result is read before hide(), so only a dialog that fill
// accepted returns true.
bool DayPrompts::run(QDialog& dialog) {
    dialog.show();
    QTest::qWait(30);  // laid out and painted
    if (picture)
        picture(dialog.metaObject()->className(), &dialog);
    if (fill)
        fill(dialog);
    else
        dialog.reject();
    const bool accepted = dialog.result() == QDialog::Accepted;
    dialog.hide();
    return accepted;
}

// A modal dialog runs its own event loop, so runCommand does not return while it is open; this
// timer still fires inside that loop. A handler that returns false, for example on the wrong
// dialog type, keeps waiting, while one that returns true is dropped and so answers exactly one
// dialog.
ModalWatcher::ModalWatcher() {
    timer_.setInterval(20);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && handle_ && modal->isVisible() && handle_(modal))
            handle_ = nullptr;
    });
    timer_.start();
}

// ---------------------------------------------------------------- station

namespace {

// One decimal place, for example 92.0 becomes "92.0" and 4.56f becomes "4.6".
QString number(float v) {
    return QString::number(double(v), 'f', 1);
}

// For example, angles 12.3, 45.6 and 78.9 give "reading 12.3 45.6 78.9" for the simulator's
// control channel; timedRun sends several of these before a single run.
std::string readingCommand(const gloss::Reading& r) {
    return QStringLiteral("reading %1 %2 %3")
        .arg(number(r.gloss20), number(r.gloss60), number(r.gloss85))
        .toStdString();
}

}  // namespace

// A missing folder gets a QTemporaryDir that is removed along with the Station; a given folder is
// created if needed and kept. The trailing slash lets file names be appended directly.
Station::Station(StationOptions options) : options_(std::move(options)) {
    if (options_.folder.isEmpty()) {
        ownFolder_ = std::make_unique<QTemporaryDir>();
        folder_ = ownFolder_->path() + u'/';
    } else {
        QDir().mkpath(options_.folder);
        folder_ = QDir(options_.folder).absolutePath() + u'/';
    }
    // What the build places beside the program.
    const QString bin = QString::fromStdString(suite_paths::binDir()) + u'/';
    // These are symbolic links to the build output, not copies. QFile::link does not replace an
    // existing name, so a link left behind in a reused folder is removed first.
    for (const char* name :
         {"res", "Language", "Template", "English.html", "Chinese.html", "ChineseTW.html"}) {
        QFile::remove(folder_ + QLatin1String(name));
        QFile::link(bin + QLatin1String(name), folder_ + QLatin1String(name));
    }
    // The database is copied rather than linked, so tests can write to it without touching the
    // build tree; QFile::copy also refuses to overwrite, hence the remove.
    QFile::remove(folder_ + QStringLiteral("Standbase.db"));
    QFile::copy(bin + QStringLiteral("Standbase.db"), folder_ + QStringLiteral("Standbase.db"));
    // The copy can carry the source's permissions, so owner read and write are set to keep it
    // writable.
    QFile::setPermissions(folder_ + QStringLiteral("Standbase.db"), QFile::ReadOwner | QFile::WriteOwner);
    // The index written here picks the language section that lumetra::selectLanguage reads in
    // start().
    QFile language(folder_ + QStringLiteral("Language.ini"));
    if (language.open(QIODevice::WriteOnly | QIODevice::Truncate))
        language.write(QStringLiteral("[Default]\nIndex=%1\n[Language0]\nDll=ResEN.dll\n[Language1]\nDll=\n"
                                      "[Language2]\nDll=ResTW.dll\n")
                           .arg(options_.languageSection)
                           .toUtf8());

    // The meter's port under a stable name, as a device path is: unplugged
    // and plugged in again, it comes back under the same name.
    gloss::sim::SimOptions sim = options_.sim;
    // The simulator's link lives inside the folder, and any link left by an earlier run in a kept
    // folder is removed before the simulator starts.
    sim.linkPath = (folder_ + QStringLiteral("meter-tty")).toStdString();
    QFile::remove(folder_ + QStringLiteral("meter-tty"));
    // Tests drive the simulator through sim_->control, not through standard input.
    sim.controlOnStdin = false;
    sim_ = std::make_unique<gloss::sim::Simulator>(sim);
    std::string error;
    // A failed start only warns; the later steps then fail on their own waits.
    if (!sim_->start(error))
        qWarning("the simulator did not start: %s", error.c_str());
    writeFirstConfiguration();
    // QDesktopServices hands file URLs that the program opens to openings_'s "open" slot instead
    // of an outside viewer.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &openings_, "open");
}

// The URL handler is unset before anything else goes. The window is destroyed before the link,
// because it was built around *link_, and the simulator is stopped last.
Station::~Station() {
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    prompts_.answers = {QMessageBox::No};  // a test that stopped half-way leaves unsaved rows
    window_.reset();
    link_.reset();
    sim_->stop();
}

// With onlyThePort set, only the port is written, so every other setting starts from the program's
// own defaults. Otherwise the window geometry comes from options_.window: QRect(10,20,800,600)
// gives PosX=10, PosY=20, Width=800 and Height=600.
void Station::writeFirstConfiguration() {
    const QRect& w = options_.window;
    QFile ini(folder_ + QStringLiteral("lumetra.ini"));
    if (options_.onlyThePort) {
        if (ini.open(QIODevice::WriteOnly | QIODevice::Truncate))
            ini.write(QStringLiteral("[ScanComPort]\nPortName=%1\n")
                          .arg(QString::fromStdString(sim_->linkPath()))
                          .toUtf8());
        return;
    }
    if (ini.open(QIODevice::WriteOnly | QIODevice::Truncate))
        ini.write(QStringLiteral("[ScanComPort]\nPortName=%1\nAnswerTimeoutMs=%2\n"
                                 "[Wnd]\nPosX=%3\nPosY=%4\nWidth=%5\nHeight=%6\n"
                                 "[TestTool]\nPosX=330\nPosY=368\n[PageGloss]\nDispRef=0\n")
                      .arg(QString::fromStdString(sim_->linkPath()))
                      .arg(options_.answerTimeoutMs)
                      .arg(w.x())
                      .arg(w.y())
                      .arg(w.width())
                      .arg(w.height())
                      .toUtf8());
}

// These finders dereference without a check, so call them only after start() has succeeded;
// start() confirms that the test page and the library page exist.
lumetra::CPageGloss& Station::testPage() {
    return *window_->findChild<lumetra::CPageGloss*>();
}

lumetra::CPageStandbase& Station::library() {
    return *window_->findChild<lumetra::CPageStandbase*>();
}

lumetra::CPageBrowser& Station::devicePage() {
    return *window_->findChild<lumetra::CPageBrowser*>();
}

// The 30 ms pause lets the widget lay out and paint before the hook captures it; nothing happens
// without a hook or a widget.
void Station::picture(const QString& name, QWidget* widget) {
    if (options_.picture && widget) {
        QTest::qWait(30);
        options_.picture(name, widget);
    }
}

// The language and the application paths are set before the window is constructed, so the window
// sees them from its first moment.
bool Station::start() {
    // As the program starts: the language of Language.ini, the folders, the window.
    lumetra::selectLanguage(folder_);
    const lumetra::AppPaths paths = lumetra::AppPaths::forProgram(folder_ + QStringLiteral("lumetra"));
    lumetra::setAppPaths(paths);
    link_ = std::make_unique<lumetra::InstrumentLink>();
    link_->setDeviceFinder([] { return QString(); });  // no USB meter: the stored port
    window_ = std::make_unique<MainWindow>(paths, *link_, lumetra::builtInPages());
    window_->setPrompts(&prompts_);
    window_->setPrintSettingsEditor(lumetra::editPrintSettings);
    window_->setPrinterCheck([] { return true; });  // the station has a printer
    window_->setHelpOpener([](const QUrl&) { return true; });
    // Dialogs run through DayPrompts::run are pictured with the same hook as the station's own
    // steps.
    prompts_.picture = options_.picture;
    window_->show();
    // Success requires a started, visible window that has both the test page and the library page.
    return waitFor([this] { return window_->started() && window_->isVisible(); }) &&
           window_->findChild<lumetra::CPageGloss*>() && window_->findChild<lumetra::CPageStandbase*>();
}

// Being linked is judged by two signs together: a model name in status part 2 and a calibration
// dialog on offer.
bool Station::waitLinked() {
    return waitFor([this] {
        return !window_->statusPart(2)->text().isEmpty() && window_->calibrationDialog() != nullptr;
    });
}

// The skip button is clicked only once it is enabled, and the step ends when the window no longer
// holds a calibration dialog.
bool Station::skipCalibration() {
    lumetra::CalibrationDialog* dialog = window_->calibrationDialog();
    if (!dialog || !waitFor([dialog] { return dialog->isVisible() && dialog->skipButton()->isEnabled(); }))
        return false;
    picture(QStringLiteral("calibration"), dialog);
    dialog->skipButton()->click();
    return waitFor([this] { return window_->calibrationDialog() == nullptr; });
}

// The calibrate command opens the dialog. After the click, the step waits for a new told message
// and for the calibrate button to be enabled again, which marks the calibration as over.
bool Station::calibrate(QString* message) {
    window_->runCommand(lumetra::CMD_CALIBRATE);
    if (!waitFor([this] { return window_->calibrationDialog() != nullptr; }))
        return false;
    lumetra::CalibrationDialog* dialog = window_->calibrationDialog();
    // The count is taken before the click, so only a message that arrives after it counts.
    const int told = int(prompts_.told.size());
    dialog->calibrateButton()->click();
    if (!waitFor([&] { return prompts_.told.size() > told && dialog->calibrateButton()->isEnabled(); }))
        return false;
    if (message)
        *message = prompts_.last();
    dialog->skipButton()->click();  // "完成"
    return waitFor([this] { return window_->calibrationDialog() == nullptr; });
}

bool Station::relink() {
    // Connect as the connect dialog does, once: making the link again must
    // always work, so a failure fails the caller. The warnings say where it stopped.
    if (link_->connectUsb() != 1) {
        qWarning("relink: the port %s did not open", qPrintable(link_->portName()));
        return false;
    }
    if (!waitLinked()) {
        qWarning("relink: no identification (model shown '%s', calibration offered %d, linked %d)",
                 qPrintable(window_->statusPart(2)->text()), int(window_->calibrationDialog() != nullptr),
                 int(link_->isLinked()));
        return false;
    }
    if (!skipCalibration()) {
        qWarning("relink: the calibration offer could not be skipped");
        return false;
    }
    return true;
}

// window_->close() is false if the window refused to close, for example when an unsaved-data
// question was answered No. The window and the link are destroyed either way, so start() must run
// again before any other step.
bool Station::close() {
    const bool closed = window_->close();
    // This lets the events posted by the close run while the window still exists.
    QTest::qWait(0);
    window_.reset();
    link_.reset();
    return closed;
}

// ---------------------------------------------------------------- test page

bool Station::pressTestAndWait(const gloss::Reading& reading) {
    // The reading is set in the simulator before the button is pressed. The step waits for exactly
    // one new row and for requestState() to move away from 1.
    lumetra::CPageGloss& page = testPage();
    sim_->control(readingCommand(reading));
    const int before = page.listModel().count();
    page.testTool().testButton()->click();
    return waitForEvents([&] { return page.listModel().count() == before + 1 && page.requestState() != 1; });
}

bool Station::showGloss() {
    // The page's first button in its button group selects the view; success means the view mode is
    // now Gloss.
    auto* views = testPage().findChild<QButtonGroup*>();
    if (!views || !views->button(0))
        return false;
    views->button(0)->click();  // "光泽度"
    return testPage().viewMode() == lumetra::ViewMode::Gloss;
}

bool Station::collectStandard(const gloss::Reading& reading) {
    // Collect mode takes one reading, and it succeeds only if the page then holds a current
    // standard.
    testPage().modeCommand(lumetra::CPageGloss::CmdCollect);
    return pressTestAndWait(reading) && testPage().currentStandard() != nullptr;
}

bool Station::manualReadings(const std::vector<gloss::Reading>& readings) {
    lumetra::CPageGloss& page = testPage();
    // The manual mode command is sent only when the page is not already in manual test. The loop
    // stops at the first reading whose row does not appear.
    if (page.mode() != lumetra::CPageGloss::ManualTest)
        page.modeCommand(lumetra::CPageGloss::CmdManual);
    for (const gloss::Reading& r : readings) {
        if (!pressTestAndWait(r))
            return false;
    }
    return true;
}

bool Station::timedRun(const std::vector<gloss::Reading>& readings) {
    lumetra::CPageGloss& page = testPage();
    const int count = int(readings.size());
    // The fill is installed before the mode command, because that command opens the settings
    // dialog; any other dialog is rejected, which leaves the mode unchanged and makes the check
    // below fail.
    prompts_.fill = [count](QDialog& dialog) {
        auto* settings = qobject_cast<lumetra::CTestSetDlg*>(&dialog);
        if (!settings) {
            dialog.reject();
            return;
        }
        settings->intervalField()->setText(QStringLiteral("1"));
        settings->countField()->setText(QString::number(count));
        settings->accept();
    };
    page.modeCommand(lumetra::CPageGloss::CmdAutomatic);
    // Cleared at once, so later dialogs are rejected again.
    prompts_.fill = nullptr;
    if (page.mode() != lumetra::CPageGloss::AutomaticTest)
        return false;
    // All readings are queued in the simulator before the run starts.
    for (const gloss::Reading& r : readings) sim_->control(readingCommand(r));
    const int before = page.listModel().count();
    page.testTool().testButton()->click();
    if (!page.runActive())
        return false;
    // The picture is taken mid-run, after two rows, or after one when count is 1.
    if (options_.picture && waitFor([&] { return page.listModel().count() >= before + std::min(count, 2); }))
        picture(QStringLiteral("timed-run"), window_.get());
    // The timeout allows one second per reading plus 20 s: 5 readings give 25000 ms.
    return waitFor([&] { return page.listModel().count() == before + count && !page.runActive(); },
                   count * 1000 + 20000);
}

bool Station::addStandardToLibrary() {
    window_->tabs()->setCurrentIndex(0);
    const int told = int(prompts_.told.size());
    window_->runCommand(lumetra::CMD_ADD_TO_LIBRARY);
    // Success is only that a new message was told; its text is not checked.
    return prompts_.told.size() > told;
}

bool Station::saveAs(const QString& path) {
    window_->tabs()->setCurrentIndex(0);
    // The path answers the save chooser. The queue is cleared afterwards, so an unused name cannot
    // answer a later prompt.
    prompts_.files.push_back(path);
    const int told = int(prompts_.told.size());
    window_->runCommand(lumetra::CMD_SAVE_AS);
    prompts_.files.clear();
    // All three conditions must hold: a new message, the message is the Saved text, and the file
    // exists on disk.
    return prompts_.told.size() > told && prompts_.last() == lumetra::uiText(lumetra::text::kSaved) &&
           QFile::exists(path);
}

bool Station::newPage() {
    window_->tabs()->setCurrentIndex(0);
    window_->runCommand(lumetra::CMD_NEW);
    // A new page counts as made when the list is empty.
    return testPage().listModel().count() == 0;
}

bool Station::open(const QString& path) {
    window_->tabs()->setCurrentIndex(0);
    prompts_.files.push_back(path);
    window_->runCommand(lumetra::CMD_OPEN);
    prompts_.files.clear();
    // The page must report exactly the path that was given.
    return testPage().filePath() == path;
}

PageView Station::pageView() {
    lumetra::CPageGloss& page = testPage();
    const lumetra::GlossListModel& model = page.listModel();
    PageView view;
    view.rows = model.count();
    // Cells are listed row by row over the columns before Filler. A marked cell gets "!" appended,
    // so 45.6 becomes "45.6!", and markedRows counts the rows with at least one marked cell.
    for (int r = 0; r < model.count(); ++r) {
        bool marked = false;
        for (int c = 0; c < lumetra::GlossListModel::Filler; ++c) {
            const bool mark = model.cellMarked(r, c);
            marked = marked || mark;
            view.cells << model.data(model.index(r, c), Qt::DisplayRole).toString() + (mark ? "!" : "");
        }
        view.markedRows += marked ? 1 : 0;
    }
    // Only the statistics lines that are visible among the three angles are collected.
    for (int angle = 0; angle < 3; ++angle) {
        if (page.statisticsLineVisible(angle))
            view.statistics << page.statisticsLineText(angle);
    }
    return view;
}

// ---------------------------------------------------------------- printing

int Station::printPreviewPages() {
    window_->tabs()->setCurrentIndex(0);
    window_->runCommand(lumetra::CMD_PRINT);
    lumetra::ReportPreview* preview = nullptr;
    // The preview is found among the visible top-level widgets; if none appears within the wait, 0
    // is returned.
    waitFor([&] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (auto* p = qobject_cast<lumetra::ReportPreview*>(top); p && p->isVisible())
                preview = p;
        }
        return preview != nullptr;
    });
    if (!preview)
        return 0;
    const int pages = preview->pageCount();
    picture(QStringLiteral("print-preview"), preview);
    preview->close();
    // After the preview closes, the step waits until the main window is visible again before
    // returning.
    waitFor([this] { return window_->isVisible(); });
    return pages;
}

std::vector<QStringList> Station::capabilityFigures() {
    window_->tabs()->setCurrentIndex(0);
    window_->runCommand(lumetra::CMD_CAPABILITY);
    lumetra::CapabilityWindow* capability = nullptr;
    // This uses the same top-level search as the print preview; an empty vector means the
    // capability window never appeared.
    waitFor([&] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (auto* w = qobject_cast<lumetra::CapabilityWindow*>(top); w && w->isVisible())
                capability = w;
        }
        return capability != nullptr;
    });
    std::vector<QStringList> rows;
    if (!capability)
        return rows;
    QTableWidget& table = capability->figuresTable();
    for (int r = 0; r < table.rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < table.columnCount(); ++c) cells << table.item(r, c)->text();
        rows.push_back(cells);
    }
    picture(QStringLiteral("capability"), capability);
    capability->close();
    return rows;
}

bool Station::exportPdf(const QString& path) {
    window_->tabs()->setCurrentIndex(0);
    // The old file is removed first, so its existence afterwards proves that this export wrote it.
    QFile::remove(path);
    modals_.expect([path](QWidget* modal) {
        auto* chooser = qobject_cast<QFileDialog*>(modal);
        if (!chooser)
            return false;
        chooser->selectFile(path);
        static_cast<QDialog*>(chooser)->accept();  // the file dialog's own accept checks the name
        return true;
    });
    window_->runCommand(lumetra::CMD_EXPORT_PDF);
    // The handler must have run during the command, or it is still pending and the export counts
    // as failed.
    return !modals_.pending() && QFile::exists(path);
}

bool Station::editPrintSettings(const lumetra::PrintEntries& entries) {
    modals_.expect([this, entries](QWidget* modal) {
        auto* dialog = qobject_cast<lumetra::PrintSettingsDialog*>(modal);
        if (!dialog)
            return false;
        // The controls are found by object name: i=2 gives ctl1090 for the check box and ctl1094
        // for the text. The box is clicked when its checked state equals omit, so a box ends
        // checked exactly when the entry is not omitted.
        for (int i = 0; i < 4; ++i) {
            auto* box = dialog->findChild<QCheckBox*>(QStringLiteral("ctl%1").arg(1088 + i));
            auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("ctl%1").arg(1092 + i));
            if (!box || !edit)
                return false;
            if (box->isChecked() == entries[std::size_t(i)].omit)
                box->click();  // as the user does: the dialog acts on clicks
            edit->setText(entries[std::size_t(i)].text);
        }
        picture(QStringLiteral("print-settings"), dialog);
        dialog->accept();
        return true;
    });
    window_->runCommand(lumetra::CMD_PRINT_SETTINGS);
    return !modals_.pending();
}

// ---------------------------------------------------------------- library

int Station::searchLibrary(const QString& name) {
    // The library is tab 2 and the search column at index 0 is the name. The result is -1 when a
    // search control is missing, and otherwise the number of lines after the search.
    window_->tabs()->setCurrentIndex(2);
    lumetra::CPageStandbase& lib = library();
    auto* text = qobject_cast<QLineEdit*>(lib.control(lumetra::CPageStandbase::SearchText));
    auto* column = qobject_cast<QComboBox*>(lib.control(lumetra::CPageStandbase::SearchColumn));
    if (!text || !column)
        return -1;
    column->setCurrentIndex(0);  // the name
    text->setText(name);
    lib.search();
    QTest::qWait(30);
    picture(QStringLiteral("library"), window_.get());
    return lib.lineCount();
}

bool Station::makeLineCurrent(int line) {
    lumetra::CPageStandbase& lib = library();
    // Making a line current switches to tab 0, so success means the test tab is shown and holds a
    // standard.
    lib.selectLine(line);
    lib.selectAsCurrent();
    return window_->tabs()->currentIndex() == 0 && testPage().currentStandard() != nullptr;
}

bool Station::sendLineToMeter(int line) {
    window_->tabs()->setCurrentIndex(2);
    lumetra::CPageStandbase& lib = library();
    lib.selectLine(line);
    lib.download();
    // download() opens the send dialog; success is a new told message after pressDownload().
    lumetra::NewStandardDialog* dialog = nullptr;
    if (!waitFor([&] {
            dialog = window_->findChild<lumetra::NewStandardDialog*>();
            return dialog && dialog->isVisible();
        }))
        return false;
    picture(QStringLiteral("send-standard"), dialog);
    const int told = int(prompts_.told.size());
    dialog->pressDownload();
    return waitFor([&] { return prompts_.told.size() > told; });
}

QStringList Station::meterStandardNames() {
    // The QTemporaryDir removes the dump when the method returns.
    QTemporaryDir dump;
    const QString file = dump.filePath(QStringLiteral("memory.vkg"));
    // rfind with position 0 tests whether the reply begins with "ok".
    if (sim_->control("dump file " + file.toStdString()).rfind("ok", 0) != 0)
        return {};
    gloss::StandardList list;
    // Any failure returns an empty list, which looks the same as a meter with no standards.
    if (!gloss::readTestFile(file.toStdString(), nullptr, list, nullptr).ok())
        return {};
    QStringList names;
    for (int i = 0; i < list.count(); ++i)
        names << QString::fromStdString(gloss::StandardEntry::decode(list.item(i)->entry).name);
    return names;
}

// ---------------------------------------------------------------- device data

bool Station::startDeviceRead() {
    window_->tabs()->setCurrentIndex(0);
    window_->tabs()->setCurrentIndex(1);  // each switch to the tab reads again
    lumetra::CPageBrowser& page = devicePage();
    // The page must already be Reading right after the switch. The picture waits up to 5 s for the
    // first progress.
    if (page.state() != lumetra::CPageBrowser::Reading)
        return false;
    if (options_.picture && waitFor([&] { return page.progressBar().value() >= 1; }, 5000))
        picture(QStringLiteral("device-data-reading"), window_.get());
    return true;
}

bool Station::waitDeviceData(int* progressSeen) {
    lumetra::CPageBrowser& page = devicePage();
    // The highest progress value seen while Reading is recorded. The read is over once the page
    // has left Reading and the window is no longer locked for the read, within 60 s, and it
    // succeeds only if the page then shows its data.
    int seen = 0;
    const bool shown = waitForEvents(
        [&] {
            if (page.state() == lumetra::CPageBrowser::Reading)
                seen = std::max(seen, page.progressBar().value());
            return page.state() != lumetra::CPageBrowser::Reading && !window_->lockedForRead();
        },
        60000);
    if (progressSeen)
        *progressSeen = seen;
    return shown && page.state() == lumetra::CPageBrowser::ShowingData;
}

void Station::selectDeviceEntry(int position) {
    devicePage().standardsList().setCurrentRow(position);
}

bool Station::deleteDeviceRecord(int row) {
    lumetra::CPageBrowser& page = devicePage();
    QTreeWidget& records = page.recordsList();
    const int rows = records.topLevelItemCount();
    // Row 0 and rows past the end are refused, so valid rows run from 1 to rows-1.
    if (row < 1 || row >= rows)
        return false;
    records.setCurrentItem(records.topLevelItem(row));
    // The popup menu answered as the technician clicks "删除", then the
    // menu shown on screen again.
    page.setMenuRunner([](QMenu& menu, const QPoint&) {
        for (const QAction* action : menu.actions()) {
            if (action->data().toInt() == lumetra::CPageBrowser::CmdDelete && action->isEnabled())
                return int(lumetra::CPageBrowser::CmdDelete);
        }
        return 0;
    });
    page.recordsMenu();
    // The on-screen runner is restored: it shows the menu and returns the chosen action's data, or
    // 0 when the menu is dismissed.
    page.setMenuRunner([](QMenu& menu, const QPoint& at) {
        const QAction* chosen = menu.exec(at);
        return chosen != nullptr ? chosen->data().toInt() : 0;
    });
    return records.topLevelItemCount() == rows - 1;
}

bool Station::exportThroughWizard(const std::vector<int>& lines, int format, const QString& target) {
    window_->tabs()->setCurrentIndex(1);
    bool finished = false;
    // The target answers the chooser behind the Browse button.
    prompts_.files = {target};
    // The fill runs inside runCommand below and is cleared after it, so capturing the locals by
    // reference stays within their lifetime.
    prompts_.fill = [&](QDialog& dialog) {
        auto* sheet = qobject_cast<lumetra::CExportSheet*>(&dialog);
        if (!sheet) {
            dialog.reject();
            return;
        }
        auto shoot = [&] { picture(QStringLiteral("export-wizard-%1").arg(sheet->currentPage()), sheet); };
        auto click = [&](int control) {
            if (auto* button =
                    qobject_cast<QAbstractButton*>(sheet->page(sheet->currentPage())->control(control)))
                button->click();
        };
        auto* first = static_cast<lumetra::CExportPage1*>(sheet->page(1));
        for (int line : lines) {
            if (QListWidgetItem* item = first->list()->item(line))
                item->setCheckState(Qt::Checked);
        }
        shoot();
        sheet->next();
        // Format 0 picks Workbook, 1 picks StandardFile, and any other value picks Csv.
        click(format == 0   ? lumetra::CExportPage2::Workbook
              : format == 1 ? lumetra::CExportPage2::StandardFile
                            : lumetra::CExportPage2::Csv);
        shoot();
        sheet->next();
        click(lumetra::CExportPage3::Browse);  // the same control on page 5
        shoot();
        sheet->next();
        // If the sheet has not reached page 4, it is cancelled and finished stays false.
        if (sheet->currentPage() != 4) {
            sheet->button(lumetra::CExportSheet::Button::Cancel)->click();
            return;
        }
        shoot();
        sheet->finish();
        finished = true;
    };
    // The pages are pictured with their choices made, not as the sheet opens.
    const PictureHook sheetPicture = std::exchange(prompts_.picture, nullptr);
    window_->runCommand(lumetra::CMD_SAVE);
    prompts_.picture = sheetPicture;
    prompts_.fill = nullptr;
    prompts_.files.clear();
    return finished;
}

// ---------------------------------------------------------------- Bluetooth

bool Station::bluetoothDialog(const gloss::bluetooth::PairedMeters& meters) {
    // The step refuses if a port is already open.
    if (link_->isPortOpen())
        return false;
    link_->setPairedMeterFinder([meters] { return meters; });
    // A meter that never answers: the page lasts until the dialog gives up.
    link_->setMeterConnector([](const std::string&, int cancelFd) {
        pollfd p{cancelFd, POLLIN, 0};
        ::poll(&p, 1, 20'000);
        return -1;
    });
    window_->runCommand(lumetra::CMD_BLUETOOTH);
    // A QPointer becomes null when the dialog is deleted, which is what the final wait checks.
    QPointer<lumetra::BluetoothDialog> dialog;
    if (!waitFor([&] {
            dialog = window_->findChild<lumetra::BluetoothDialog*>();
            return dialog && dialog->isVisible() && dialog->detectButton()->isEnabled();
        }))
        return false;
    picture(QStringLiteral("bluetooth"), dialog);
    dialog->candidateList()->setCurrentRow(0);
    dialog->detectButton()->click();
    if (!waitFor(
            [&] { return dialog->progressText()->isVisible() && !dialog->progressText()->text().isEmpty(); }))
        return false;
    picture(QStringLiteral("bluetooth-connecting"), dialog);
    dialog->cancelButton()->click();
    // Read right after the click: giving up must enable detect again and hide cancel straight
    // away.
    const bool givenUp = dialog->detectButton()->isEnabled() && !dialog->cancelButton()->isVisible();
    dialog->close();
    return givenUp && waitFor([&] { return dialog.isNull(); }) && !link_->isPortOpen();
}

// ---------------------------------------------------------------- outside

int pdfPageCount(const QString& pdf) {
    // This runs pdfinfo. The result is -1 when it fails to finish within 60 s, exits nonzero, or
    // prints no Pages line; "Pages:   3" gives 3.
    QProcess process;
    process.start(QStringLiteral("pdfinfo"), {pdf});
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return -1;
    const auto match = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)"))
                           .match(QString::fromUtf8(process.readAllStandardOutput()));
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

QStringList pdfPageTexts(const QString& pdf) {
    QProcess process;
    process.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return {};
    // Form feeds separate the pages, and the empty piece after the final form feed is dropped:
    // "A\fB\f" gives "A" and "B".
    QStringList pages = QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\f'));
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

long residentKb() {
    // This reads the VmRSS line, in kB, of this process; -1 when the file cannot be read or has no
    // such line.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const auto match =
        QRegularExpression(QStringLiteral("VmRSS:\\s+(\\d+)")).match(QString::fromLatin1(status.readAll()));
    return match.hasMatch() ? match.captured(1).toLong() : -1;
}

}  // namespace day
