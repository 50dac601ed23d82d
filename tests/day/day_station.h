#pragma once
// A measuring station for a whole working day: Lumetra's real main window
// with its built-in pages, in a program folder of its own (the build's
// Language/, res/, Template/, help files and empty standards library), linked
// to an in-process gloss meter simulator. Each step does what a technician
// does (menu commands, the test tool's buttons, the library page's buttons,
// the dialogs) and waits until the window shows the result; the checks stay
// with the caller. The technician's day test, the soak bench and the run
// command's tour drive the same steps.
#include <QDialog>
#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/shell/main_window.h"
#include "link/instrument_link.h"
#include "print/print_settings.h"
#include "sim/simulator.h"
#include "tests/common/queued_answers.h"
#include "ui/prompts.h"

namespace lumetra {
class CPageBrowser;
class CPageGloss;
class CPageStandbase;
class ReportPreview;
}  // namespace lumetra

namespace day {

// Waits, processing events, until pred holds; false when it never did.
bool waitFor(const std::function<bool()>& pred, int ms = 15000);
// The same, without a pause between the checks.
bool waitForEvents(const std::function<bool()>& pred, int ms = 15000);

// The pictures a run takes: name ("test-page", "print-preview", …) and the
// window or dialog as it is on screen.
using PictureHook = std::function<void(const QString& name, QWidget* widget)>;

// The technician's answers: questions answered from a list (Yes when empty),
// messages kept, file choosers answered from a list, and each modal dialog
// run through the prompts shown, pictured and then filled by fill.
class DayPrompts : public testprompts::QueuedAnswers {
public:
    QStringList told;
    std::deque<QString> files;  // the next file chosen in a file dialog
    // Fills the dialog and closes it (accept or reject); no fill: Cancel.
    std::function<void(QDialog&)> fill;
    PictureHook picture;

    QString last() const { return told.isEmpty() ? QString() : told.last(); }
    void tell(QWidget*, const QString&, const QString& text) override { told << text; }
    QString saveFileName(QWidget*, const QString&, const QString&, QString*) override;
    QString openFileName(QWidget*, const QString&, const QString&) override;
    // The export wizard's folder chooser takes the next entry of files too.
    QString folderName(QWidget*, const QString&, const QString&, const QString&) override;
    bool run(QDialog& dialog) override;
};

// Acts on the next application-modal widget that opens outside the prompts
// (the PDF file dialog, the print settings dialog): handle returns true once
// it has dealt with it.
class ModalWatcher {
public:
    ModalWatcher();
    void expect(std::function<bool(QWidget*)> handle) { handle_ = std::move(handle); }
    bool pending() const { return bool(handle_); }

private:
    QTimer timer_;
    std::function<bool(QWidget*)> handle_;
};

// Folders a save asked the desktop to show: the station starts no file
// browser (it answers "file" URLs opened through QDesktopServices).
class FolderOpenings : public QObject {
    Q_OBJECT
public:
    QStringList folders;
public slots:
    void open(const QUrl& url) { folders << url.toLocalFile(); }
};

struct StationOptions {
    int languageSection = 1;  // Language.ini [Default] Index: 0 English, 1 Simplified, 2 Traditional
    QString folder;           // the program folder; empty: a temporary one
    gloss::sim::SimOptions sim;
    // The first configuration names the meter's port and nothing else (a
    // pseudo-terminal has no USB identifiers to be found by); otherwise it
    // also places the window and the test tool and chooses the gloss view.
    bool onlyThePort = false;
    QRect window{40, 30, 1000, 720};  // where the first start opens
    int answerTimeoutMs = 3000;       // ScanComPort/AnswerTimeoutMs of the first start
    PictureHook picture;
};

// A V7 "TR-380" on the port alone, three standards of five records in its memory.
inline StationOptions v7MeterOptions() {
    StationOptions options;
    options.sim.instrument.version = "V7.02";
    options.sim.instrument.model = "TR-380";
    options.onlyThePort = true;
    options.sim.memory = gloss::sim::MemorySource::Generated;
    options.sim.generate = {3, 5};
    return options;
}

// What the test page shows: every cell's text and mark, the statistics lines.
struct PageView {
    QStringList cells;  // row by row, "text" or "text!" when marked
    QStringList statistics;
    int rows = 0;
    int markedRows = 0;
    bool operator==(const PageView&) const = default;
};

class Station {
public:
    explicit Station(StationOptions options);
    ~Station();

    QString folder() const { return folder_; }
    QString file(const QString& name) const { return folder_ + name; }
    gloss::sim::Simulator& sim() { return *sim_; }
    lumetra::InstrumentLink& link() { return *link_; }
    lumetra::MainWindow& window() { return *window_; }
    lumetra::CPageGloss& testPage();
    lumetra::CPageStandbase& library();
    lumetra::CPageBrowser& devicePage();
    DayPrompts& prompts() { return prompts_; }
    const QStringList& openedFolders() const { return openings_.folders; }
    ModalWatcher& modals() { return modals_; }
    void picture(const QString& name, QWidget* widget);

    // Start-up as the program does it: the configuration, the window, the link.
    bool start();
    // Waits for the instrument's model in the status bar and the calibration offer.
    bool waitLinked();
    bool skipCalibration();
    // Menu Calibrate, the calibration button, the result message, then Done.
    bool calibrate(QString* message = nullptr);
    // The link made again (connect after a lost link), the calibration offer
    // skipped; tried once, so a failure fails the caller.
    bool relink();
    // Closes the window as File > Exit does (no unsaved rows may be left) and
    // the link; the folder and the simulator stay for the next start.
    bool close();

    // ---- the test page ----
    // The list view's "光泽度" button.
    bool showGloss();
    bool collectStandard(const gloss::Reading& reading);
    // The test button once in the mode shown; true when the reading is on the page.
    bool pressTestAndWait(const gloss::Reading& reading);
    // The next readings one by one, the test button pressed again as soon as
    // the previous one is on the page.
    bool manualReadings(const std::vector<gloss::Reading>& readings);
    // A timed run of count readings one second apart (dialog 142).
    bool timedRun(const std::vector<gloss::Reading>& readings);
    bool addStandardToLibrary();
    bool saveAs(const QString& path);
    bool newPage();
    bool open(const QString& path);
    PageView pageView();

    // ---- printing ----
    // The print preview's page count (its picture taken); 0 when it did not open.
    int printPreviewPages();
    bool exportPdf(const QString& path);
    // The capability window from the File menu (its picture taken, then
    // closed): the figures table's rows as shown, empty when it did not open.
    std::vector<QStringList> capabilityFigures();
    // Print Settings (dialog 149): the entries typed in and OK pressed.
    bool editPrintSettings(const lumetra::PrintEntries& entries);

    // ---- the standards library ----
    // Searches the name column; the number of lines found.
    int searchLibrary(const QString& name);
    bool makeLineCurrent(int line);
    // "下载标样" on a line: the new-standard dialog, then its download button.
    bool sendLineToMeter(int line);
    // The names of the standards in the simulated meter's memory.
    QStringList meterStandardNames();

    // ---- the device data page ----
    // Tab 1 chosen while linked: true when the memory read runs (its picture taken).
    bool startDeviceRead();
    // Waits for the read's end; true when the page shows the meter's
    // standards. progressSeen: the highest progress shown during the wait.
    bool waitDeviceData(int* progressSeen = nullptr);
    // An entry of the standards list selected (0 is the instrument's header).
    void selectDeviceEntry(int position);
    // Delete from the records list's popup menu on row (1 is the first record).
    bool deleteDeviceRecord(int row);
    // Save (command 32777) through the export wizard: the lines checked on
    // its first page, the format (0 workbooks, 1 the standard file, 2 CSV)
    // and the folder or file the choosers answer; a picture of each page.
    // True when Finish was pressed on page 4.
    bool exportThroughWizard(const std::vector<int>& lines, int format, const QString& target);

    // ---- the Bluetooth dialog ----
    // With no link: the dialog listing these paired meters (BlueZ's answer
    // stands in for the system's) pictured, then pictured while it pages the
    // first one (a meter that never answers), given up with Cancel and closed.
    bool bluetoothDialog(const gloss::bluetooth::PairedMeters& meters);

private:
    void writeFirstConfiguration();

    StationOptions options_;
    std::unique_ptr<QTemporaryDir> ownFolder_;
    QString folder_;
    std::unique_ptr<gloss::sim::Simulator> sim_;
    std::unique_ptr<lumetra::InstrumentLink> link_;
    std::unique_ptr<lumetra::MainWindow> window_;
    DayPrompts prompts_;
    ModalWatcher modals_;
    FolderOpenings openings_;
};

// PDF facts from poppler's tools.
int pdfPageCount(const QString& pdf);
QStringList pdfPageTexts(const QString& pdf);

// RSS of this process in kB.
long residentKb();

}  // namespace day
