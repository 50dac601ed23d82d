#include "standards_page_adapter.h"

#include <QPointer>
#include <QStandardPaths>

#include "app_paths.h"
#include "ini_file.h"
#include "link/instrument_link.h"
#include "messages.h"
#include "page_prompts.h"
#include "page_standbase.h"

namespace lumetra {

namespace {

// The page's messages go through the main window's message function (tests
// catch them there); questions and dialogs stay the page's own.
class ShellPrompts : public PagePrompts {
public:
    void tell(QWidget* parent, const QString& caption, const QString& text) override {
        showMessage(parent, text, caption);
    }
};

// [Database] of the configuration file: where the library lives.
DatabaseSettings databaseSettings(const QString& configFile) {
    const IniFile ini = IniFile::load(configFile);
    return DatabaseSettings::read([&](const QString& key, const QString& fallback) {
        return ini.contains(QStringLiteral("Database"), key) ? ini.value(QStringLiteral("Database"), key)
                                                             : fallback;
    });
}

QString userDataDir() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Lumetra");
}

class StandardsPageAdapter : public StandardsPageHooks {
public:
    explicit StandardsPageAdapter(const PageContext& c) {
        const DatabaseSettings settings = databaseSettings(c.configFile);
        const QString file = settings.isServer()
                                 ? QString()
                                 : libraryFileFor(c.programDir, appPaths().configPerUser, userDataDir());
        StandbaseServices services;
        InstrumentLink* link = c.link;
        services.instrumentModel = [link] { return link ? link->model() : QString(); };
        services.setTestStandard = [set = c.setTestStandard](const gloss::StandardRecord& record) {
            if (set)
                set(record.bytes);
        };
        services.sendStandardToInstrument = c.sendStandardToInstrument;
        page_ = new CPageStandbase(settings, file, std::move(services), &prompts_, c.parent);
    }
    ~StandardsPageAdapter() override { delete page_.data(); }

    QWidget* widget() override { return page_; }
    void retranslate() override { page_->retranslate(); }
    void refreshOnShow() override { page_->refreshOnShow(); }
    int addToLibrary(const std::array<std::uint8_t, 36>& record) override {
        gloss::StandardRecord standard;
        standard.bytes = record;
        return page_->addToLibrary(standard);
    }

private:
    ShellPrompts prompts_;
    QPointer<CPageStandbase> page_;
};

}  // namespace

std::unique_ptr<StandardsPageHooks> createStandardsPage(const PageContext& context) {
    return std::make_unique<StandardsPageAdapter>(context);
}

}  // namespace lumetra
