#pragma once
// How the three working pages plug into the main window. Each page of the tab
// control is reached only through these interfaces; a page that has not been
// built into the program leaves its tab empty. The main window owns the pages
// it gets from a PageFactory for its whole life.
#include <QPoint>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "measure/capability.h"
#include "measure/samples.h"
#include "protocol/frame.h"
#include "ui/page_settings.h"

class QWidget;

#include "print/print_settings.h"
namespace lumetra {

struct ArchivedSession;
class DetailState;
class InstrumentLink;
class Prompts;

// Hooks every page has.
class MainPage {
public:
    virtual ~MainPage() = default;
    virtual QWidget* widget() = 0;
    virtual void linkUp(const QString& /*model*/) {}  // after an identification
    virtual void linkDown() {}                        // link closed
    virtual void retranslate() {}                     // language module changed
};

// The test page (tab 0).
class TestPageHooks : public MainPage {
public:
    virtual void onMeasurement(const gloss::Reading& reading) = 0;
    // Close request: may ask to save unsaved data; false keeps the window open.
    virtual bool queryClose() = 0;
    virtual int viewState() const = 0;  // 0 not linked, 1 linked, 2 showing a file
    virtual int rowCount() const = 0;
    virtual bool firstRowIsStandard() const = 0;
    virtual bool hasCurrentStandard() const = 0;
    // File commands: true when saved (the main window then says so).
    virtual void newPage() = 0;
    virtual void openFile() = 0;
    // Opens a file named from outside the page (the desktop, a second start)
    // as Open does after its dialog, asking about unsaved rows first.
    virtual bool openFileAt(const QString& /*path*/) { return false; }
    virtual bool saveFile() = 0;
    virtual bool saveFileAs() = 0;
    virtual void print() = 0;
    virtual void exportPdf() {}       // the report as a PDF file (command 34601)
    virtual void showCapability() {}  // the capability window of the rows (command 34620)
    virtual void setStandardFromLibrary(const gloss::StandardRecord& /*record*/) {}
    virtual void addCurrentStandardToLibrary() {}
    virtual void showTestTool(bool /*show*/) {}
    virtual QPoint testToolPos() const = 0;
    // At start: offers to restore unsaved rows a crash left behind.
    virtual void offerUnsavedSession() {}
    // An archived session as a new document, opened as a file is (the same
    // questions and checks); true when it was opened.
    virtual bool openArchivedSession(const ArchivedSession& /*session*/) { return false; }
};

// The device data page (tab 1).
class BrowserPageHooks : public MainPage {
public:
    // Selecting the tab while linked. True when a memory read now runs: the
    // main window then stays disabled until readDone or a lost link.
    virtual bool startRead() = 0;
    // phase: a gloss::ReadPhase (slot heads looked at, then records read)
    virtual void readProgress(int /*received*/, int /*total*/, int /*phase*/) {}
    virtual void readDone() {}
    virtual int standardCount() const = 0;
    virtual void openFile() = 0;
    virtual bool saveFile() = 0;
};

// The standards library page (tab 2).
class StandardsPageHooks : public MainPage {
public:
    virtual void refreshOnShow() = 0;  // clear the search text and list again
    // The add-to-library service: adds the standard and tells the user; 1 when added.
    virtual int addToLibrary(const gloss::StandardRecord& /*record*/) { return 0; }
};

// Who and where sessions are archived (the configuration's, at the time of asking).
struct ArchiveIdentity {
    QString station;
    QString operatorName;
};

// The archive (the tab after the three above).
class ArchivePageHooks : public MainPage {
public:
    virtual void refreshOnShow() = 0;  // the list again from its first page
    // Called with the chosen sessions' readings when the user asks for their capability.
    virtual void setCapabilityListener(std::function<void(const gloss::CapabilitySelection&)> listener) = 0;
};

// What a page is created with. The program's folders come from appPaths().
struct PageContext {
    QWidget* parent = nullptr;
    InstrumentLink* link = nullptr;
    // The shell's, for the pages' whole life: every question, message and
    // modal dialog goes through prompts; detail is shared by every opening of
    // the standard detail dialog (a tolerance confirmed there is shown by the
    // test page whichever page opened it).
    Prompts* prompts = nullptr;
    DetailState* detail = nullptr;
    TestPageSettings testPage;  // as the configuration file gave them
    // Services of the main window.
    std::function<void(int dispRef)> saveDispRef;  // the test page's view, kept at once
    std::function<void(const QString& path, bool changed)> setDocumentTitle;   // "Kavelo - [%s]"
    std::function<void(const gloss::StandardRecord& record)> setTestStandard;  // from the library
    // Sends one standard to the instrument through the new-standard dialog,
    // which starts from the entry (its time stamp is what the instrument
    // keeps) and shows the five texts (name, 20°, 60°, 85°, tolerance) in its
    // edits unless the instrument is single-angle.
    std::function<void(const gloss::StandardRecord& entry, const QStringList& texts)>
        sendStandardToInstrument;
    // Something the commands' enabled states depend on changed (the view state, the rows).
    std::function<void()> commandStatesChanged;
    // The print settings' header entries as they are at the moment of printing.
    std::function<PrintEntries()> printEntries;
    // Whether the print settings add the capability page to the report.
    std::function<bool()> capabilityPage;
    // Shows a line in the status area (the first part of the status bar).
    std::function<void(const QString& text)> showStatus;
    // The add-to-library service of the standards page (nothing without it).
    std::function<void(const gloss::StandardRecord& record)> addToLibrary;
    // The station and operator saved sessions are archived under (none: no archive).
    std::function<ArchiveIdentity()> archiveIdentity;
    // Lets the user change that station and operator (the archive tab's button).
    std::function<void()> editArchiveIdentity;
    // Opens an archived session on the test page (the archive's Open).
    std::function<void(const ArchivedSession& session)> openArchivedSession;
};

// Creates the pages; an empty function leaves that tab empty.
struct PageFactory {
    std::function<std::unique_ptr<TestPageHooks>(const PageContext&)> testPage;
    std::function<std::unique_ptr<BrowserPageHooks>(const PageContext&)> browserPage;
    std::function<std::unique_ptr<StandardsPageHooks>(const PageContext&)> standardsPage;
    std::function<std::unique_ptr<ArchivePageHooks>(const PageContext&)> archivePage;
};

}  // namespace lumetra
