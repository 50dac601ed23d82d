/*
 * Joins the device data page to the instrument link and the main window. BrowserLinkAdapter
 * forwards each BrowserLink call unchanged to the InstrumentLink it refers to. BrowserPageAdapter
 * owns one such adapter and the CPageBrowser, gives the page that adapter and the library and
 * export services, and passes the main window's hooks on to the page. createBrowserPage builds
 * nothing without both a link and a detail state, since the adapter dereferences both.
 */
#include "app/pages/browser_page_adapter.h"

#include <QPointer>

#include "browser/page_browser.h"
#include "export/wizard/export_wizard.h"
#include "link/instrument_link.h"
#include "ui/app_paths.h"
#include "ui/language.h"
#include "ui/text_ids.h"
#include "ui/ui_text.h"

namespace lumetra {

bool BrowserLinkAdapter::isLinked() const {
    return link_.isLinked();
}
QString BrowserLinkAdapter::version() const {
    return link_.version();
}
QString BrowserLinkAdapter::model() const {
    return link_.model();
}
gloss::Capacity BrowserLinkAdapter::capacity() const {
    return link_.capacity();
}
int BrowserLinkAdapter::startMemoryRead() {
    return link_.startMemoryRead();
}
bool BrowserLinkAdapter::isReading() const {
    return link_.isReading();
}
void BrowserLinkAdapter::cancelMemoryRead() {
    link_.cancelMemoryRead();
}
gloss::StandardList& BrowserLinkAdapter::standards() {
    return link_.standards();
}

namespace {

class BrowserPageAdapter : public BrowserPageHooks {
public:
    // pageLink_ is declared before page_, so it is initialized first and already refers to *c.link
    // when the page is given its address; that link must outlive the adapter.
    explicit BrowserPageAdapter(const PageContext& c)
        : pageLink_(*c.link), page_(new CPageBrowser(c.prompts, *c.detail, c.parent)) {
        page_->setLink(&pageLink_);
        if (c.addToLibrary)
            page_->setLibraryService(c.addToLibrary);
        if (c.commandStatesChanged)
            QObject::connect(page_, &CPageBrowser::standardsChanged, page_,
                             [f = c.commandStatesChanged] { f(); });
        if (c.prompts != nullptr)
            page_->setExportService([link = c.link, prompts = c.prompts](QWidget* parent,
                                                                         const gloss::StandardList& list,
                                                                         const gloss::TestFileSource* file) {
                ExportWizardContext context;
                context.programDir = appPaths().programDir;
                // A list opened from a file carries its own model, version and capacity; only
                // without a file are these taken from the linked instrument.
                if (file != nullptr) {
                    context.model = QString::fromStdString(file->model);
                    context.version = QString::fromStdString(file->version);
                    context.capacity = file->capacity;
                } else {
                    context.model = link->model();
                    context.version = link->version();
                    context.capacity = link->capacity();
                }
                context.languageIndex = languageIndex();
                return runExportWizard(parent, list, context, *prompts);
            });
    }
    // The destructor body runs before the members are destroyed, so the page is deleted while
    // pageLink_, the link it was given, still exists.
    ~BrowserPageAdapter() override { delete page_.data(); }

    QWidget* widget() override { return page_; }
    void linkDown() override { page_->onLinkLost(); }
    void retranslate() override { page_->retranslate(); }
    bool startRead() override { return page_->beginRead(); }
    void readProgress(int received, int total, int phase) override {
        page_->showReadProgress(received, total, phase);
    }
    // After a finished read the page lists the instrument's standards under the instrument header
    // text.
    void readDone() override { page_->showStandards(uiText(text::kInstrumentHeader)); }
    int standardCount() const override { return page_->standardCount(); }
    void openFile() override { page_->openFile(); }
    bool saveFile() override { return page_->saveFile(); }

private:
    BrowserLinkAdapter pageLink_;
    QPointer<CPageBrowser> page_;
};

}  // namespace

std::unique_ptr<BrowserPageHooks> createBrowserPage(const PageContext& context) {
    // Both are dereferenced by the adapter, so without them no page is made and the caller gets
    // null.
    if (!context.link || !context.detail)
        return nullptr;
    return std::make_unique<BrowserPageAdapter>(context);
}

}  // namespace lumetra
