/*
 * Builds the standards library page and passes each hook call straight to it. The constructor
 * reads the library settings from the configuration file. It looks up a local library file only
 * when the settings do not name a server; with a server, the page gets an empty file name.
 */
#include "app/pages/standards_page_adapter.h"

#include <QPointer>
#include <QStandardPaths>

#include "app/pages/library_settings.h"
#include "link/instrument_link.h"
#include "standards/page/page_standbase.h"
#include "ui/app_paths.h"

namespace lumetra {

namespace {

QString userDataDir() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Lumetra");
}

class StandardsPageAdapter : public StandardsPageHooks {
public:
    explicit StandardsPageAdapter(const PageContext& c) {
        const AppPaths& paths = appPaths();
        const DatabaseSettings settings = librarySettings(paths.configFile);
        const QString file = settings.isServer()
                                 ? QString()
                                 : libraryFileFor(paths.programDir, paths.configPerUser, userDataDir());
        StandbaseServices services;
        InstrumentLink* link = c.link;
        // The link pointer is tested on each call, so a context without a link gives an empty
        // model.
        services.instrumentModel = [link] { return link ? link->model() : QString(); };
        services.setTestStandard = c.setTestStandard;
        services.sendStandardToInstrument = c.sendStandardToInstrument;
        page_ = new CPageStandbase(settings, file, std::move(services), c.prompts, *c.detail, c.parent);
    }
    // QPointer is null if the page's Qt parent already destroyed it, and deleting null does
    // nothing.
    ~StandardsPageAdapter() override { delete page_.data(); }

    QWidget* widget() override { return page_; }
    void retranslate() override { page_->retranslate(); }
    void refreshOnShow() override { page_->refreshOnShow(); }
    int addToLibrary(const gloss::StandardRecord& record) override { return page_->addToLibrary(record); }

private:
    QPointer<CPageStandbase> page_;
};

}  // namespace

std::unique_ptr<StandardsPageHooks> createStandardsPage(const PageContext& context) {
    return std::make_unique<StandardsPageAdapter>(context);
}

}  // namespace lumetra
