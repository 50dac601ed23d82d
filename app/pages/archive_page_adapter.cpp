/*
 * Builds the archive tab behind ArchivePageHooks: createArchivePage makes an adapter that opens
 * ArchivePage on the database archiveDatabaseOf picks for the program's paths. The adapter wires
 * the page's signals to the main window's services from the PageContext. Capability requests go to
 * the listener given by setCapabilityListener when there is one, otherwise to a window of the
 * adapter's own.
 */
#include "app/pages/archive_page_adapter.h"

#include <QPointer>

#include "app/pages/archive_database.h"
#include "archive/page/archive_page.h"
#include "measure/capability/capability_window.h"
#include "ui/app_paths.h"

namespace lumetra {

namespace {

class ArchivePageAdapter : public ArchivePageHooks {
public:
    explicit ArchivePageAdapter(const PageContext& c) {
        const ArchiveDatabase database = archiveDatabaseOf(appPaths());
        page_ = new ArchivePage(database.settings, database.libraryFile, c.prompts, c.parent);
        // Each connection uses the page as its context object, so it ends with the page; a service
        // left empty in the context is simply not connected.
        if (c.openArchivedSession)
            QObject::connect(page_, &ArchivePage::openSession, page_, c.openArchivedSession);
        if (c.editArchiveIdentity)
            QObject::connect(page_, &ArchivePage::identityRequested, page_, c.editArchiveIdentity);
        QObject::connect(page_, &ArchivePage::capabilityRequested, page_,
                         [this](const gloss::CapabilitySelection& selection) {
                             // The listener is looked up when the signal fires, not when it is
                             // connected, so a listener set after construction still takes over.
                             if (capability_)
                                 capability_(selection);
                             else
                                 showCapability(selection);
                         });
    }
    // page_ is a QPointer: if the parent widget already deleted the page, data() is null and this
    // delete does nothing.
    ~ArchivePageAdapter() override { delete page_.data(); }

    QWidget* widget() override { return page_; }
    void retranslate() override { page_->retranslate(); }
    void refreshOnShow() override { page_->refresh(); }
    void setCapabilityListener(std::function<void(const gloss::CapabilitySelection&)> listener) override {
        capability_ = std::move(listener);
    }

private:
    // A window of its own for each selection, as from the test page.
    void showCapability(const gloss::CapabilitySelection& selection) {
        auto* window = new CapabilityWindow(selection, page_->window());
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->show();
    }

    QPointer<ArchivePage> page_;
    std::function<void(const gloss::CapabilitySelection&)> capability_;
};

}  // namespace

std::unique_ptr<ArchivePageHooks> createArchivePage(const PageContext& context) {
    return std::make_unique<ArchivePageAdapter>(context);
}

}  // namespace lumetra
