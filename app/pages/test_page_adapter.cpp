/*
 * Wraps the test page widget behind the hooks the main window calls, and most hooks forward
 * one-to-one. The constructor wires the page's signals to whichever context callbacks are set and
 * gives the page a per-user session journal. When the context supplies an archive identity, it
 * also sets up an archiver that copies every saved document into the archive. Printing, PDF export
 * and the capability window combine the page with the link's model and with print settings fetched
 * through the context's functions at call time. An archived session is opened by writing it to a
 * temporary test data file.
 */
#include "app/pages/test_page_adapter.h"

#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "app/pages/archive_database.h"
#include "app/pages/instrument_page_link.h"
#include "app/pages/report_commands.h"
#include "app/pages/report_from_page.h"
#include "archive/save_archiver.h"
#include "archive/session_file.h"
#include "measure/capability/capability_window.h"
#include "measure/samples.h"
#include "measure/ui/page_gloss.h"
#include "measure/ui/test_tool.h"
#include "ui/app_paths.h"
#include "ui/text_ids.h"
#include "ui/ui_text.h"

namespace lumetra {

namespace {

// The unsaved session's journal, in the user's own data folder (one running
// copy per user, so one journal); empty when that folder cannot be made.
QString sessionJournalPath() {
    // An empty location, or a folder that cannot be created, gives an empty path, and that is
    // passed to the page as is.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return {};
    return QDir(folder).filePath(QStringLiteral("session.journal"));
}

class TestPageAdapter : public TestPageHooks {
public:
    // pageLink_ is declared before page_, so it is already built when the page is created and
    // handed to it. createTestPage makes sure c.link and c.detail are not null before this runs.
    explicit TestPageAdapter(const PageContext& c)
        : printEntries_(c.printEntries),
          capabilityPage_(c.capabilityPage),
          pageLink_(*c.link),
          page_(new CPageGloss(c.testPage, c.prompts, *c.detail, c.parent)) {
        page_->setLink(&pageLink_);
        // Every connection uses the page as its context object, so each one ends when the page is
        // deleted.
        if (c.saveDispRef)
            QObject::connect(page_, &CPageGloss::viewSwitched, page_, c.saveDispRef);
        if (c.showStatus)
            QObject::connect(page_, &CPageGloss::statusText, page_, c.showStatus);
        page_->setJournalPath(sessionJournalPath());
        QObject::connect(page_, &CPageGloss::capabilityRequested, page_, [this] { showCapability(); });
        if (c.commandStatesChanged)
            QObject::connect(page_, &CPageGloss::viewStateChanged, page_,
                             [f = c.commandStatesChanged] { f(); });
        if (c.addToLibrary) {
            addToLibrary_ = c.addToLibrary;
            page_->setLibraryService(c.addToLibrary);
        }
        if (c.archiveIdentity)
            archiveSaves(c);
    }
    // The page is deleted in the destructor body, while pageLink_ and archiver_ still exist,
    // because its connected lambdas reach into this adapter.
    ~TestPageAdapter() override { delete page_.data(); }

    QWidget* widget() override { return page_; }
    void linkUp(const QString&) override { page_->onLinked(); }
    void linkDown() override { page_->onUnlinked(); }
    void onMeasurement(const gloss::Reading& reading) override { page_->onReading(reading); }
    bool queryClose() override { return page_->askSaveIfChanged(); }
    int viewState() const override { return page_->viewState(); }
    int rowCount() const override { return page_->listModel().count(); }
    bool firstRowIsStandard() const override { return page_->firstRowIsStandard(); }
    bool hasCurrentStandard() const override { return page_->currentStandard() != nullptr; }
    void newPage() override { page_->newPage(); }
    void openFile() override { page_->openFile(); }
    bool openFileAt(const QString& path) override { return page_->openFileAt(path); }
    bool saveFile() override { return page_->saveFile(); }
    bool saveFileAs() override { return page_->saveFileAs(); }
    void print() override { openReportPreview(*page_, pageLink_.model(), printEntries(), capabilityPage()); }
    void exportPdf() override {
        exportReportPdf(*page_, pageLink_.model(), printEntries(), capabilityPage());
    }
    // A window of its own for each opening: it keeps the rows as they were then.
    void showCapability() override {
        auto* window =
            new CapabilityWindow(capabilitySelectionOfPage(*page_, pageLink_.model()), page_->window());
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->show();
    }
    void setStandardFromLibrary(const gloss::StandardRecord& record) override {
        page_->setStandardFromLibrary(record);
    }
    // Command 32796: the current standard as it is, without the detail dialog.
    void addCurrentStandardToLibrary() override {
        if (const gloss::StandardRecord* standard = page_->currentStandard(); standard && addToLibrary_)
            addToLibrary_(*standard);
    }
    void showTestTool(bool show) override {
        // Hiding always happens; a show request is dropped unless the page has a linked
        // instrument.
        if (!show)
            page_->testTool().hide();
        else if (page_->isLinked())
            page_->testTool().show();
    }
    QPoint testToolPos() const override { return page_->testToolPosition(); }
    void offerUnsavedSession() override { page_->offerSessionRestore(); }
    bool openArchivedSession(const ArchivedSession& session) override {
        // If the user cancels the save prompt, the opening stops and the current document stays.
        if (!page_->askSaveIfChanged())
            return false;
        // Through a test data file, so the session meets every check an opened file does.
        QTemporaryDir folder;
        // The temporary folder and its file are removed when this method returns, after
        // openAsNewDocument.
        const QString path = folder.filePath(QStringLiteral("session.vkg"));
        const gloss::SessionInstrument meter = page_->session().instrument();
        // An invalid folder or a failed write returns false without touching the page. The file
        // gets the current meter's version only when a meter is present; otherwise the version is
        // empty.
        if (!folder.isValid() ||
            !writeSessionFile(session, path, meter.present ? meter.version : std::string()))
            return false;
        return page_->openAsNewDocument(path);
    }

private:
    // Every successful save of the page's file goes to the archive too; the
    // user hears of an archive out of reach once, in the status area.
    void archiveSaves(const PageContext& c) {
        const ArchiveDatabase database = archiveDatabaseOf(appPaths());
        SaveArchiver::Setup setup;
        // The settings are captured by value, so the archiver keeps the values read here.
        setup.settings = [settings = database.settings] { return settings; };
        setup.libraryFile = database.libraryFile;
        setup.pendingMarker = archivePendingMarker();
        // Runs at each save: it asks the identity function and the page's instrument anew, and it
        // stamps the moment of the call as the save time.
        setup.facts = [this, identity = c.archiveIdentity] {
            const ArchiveIdentity who = identity();
            const gloss::SessionInstrument meter = page_->session().instrument();
            return SessionFacts{who.station, who.operatorName, QString::fromStdString(meter.model),
                                QString::fromStdString(meter.version), QDateTime::currentDateTime()};
        };
        // Without a showStatus callback, the notice is dropped.
        setup.notice = [show = c.showStatus](ArchiveNotice notice) {
            if (show)
                show(uiText(notice == ArchiveNotice::Missed ? text::kArchiveMissed : text::kArchiveCaughtUp));
        };
        archiver_ = std::make_unique<SaveArchiver>(std::move(setup));
        // The archiver gets the page's document as it is at the moment of the save, with the saved
        // path.
        QObject::connect(page_, &CPageGloss::saved, page_, [this](const QString& path) {
            archiver_->documentSaved(page_->session().document(), path);
        });
    }

    // Missing callbacks give empty header entries and no capability page.
    PrintEntries printEntries() const { return printEntries_ ? printEntries_() : PrintEntries{}; }
    bool capabilityPage() const { return capabilityPage_ && capabilityPage_(); }

    std::function<PrintEntries()> printEntries_;
    std::function<bool()> capabilityPage_;
    InstrumentLinkAdapter pageLink_;
    QPointer<CPageGloss> page_;
    std::function<void(const gloss::StandardRecord&)> addToLibrary_;
    std::unique_ptr<SaveArchiver> archiver_;
};

}  // namespace

std::unique_ptr<TestPageHooks> createTestPage(const PageContext& context) {
    if (!context.link || !context.detail)
        return nullptr;
    return std::make_unique<TestPageAdapter>(context);
}

}  // namespace lumetra
