#include "test_page_adapter.h"

#include "app_paths.h"
#include "ini_file.h"
#include "link/instrument_link.h"
#include "measure/samples.h"
#include "page_gloss.h"
#include "page_link.h"
#include "page_settings.h"
#include "test_tool.h"

namespace lumetra {

namespace {

// The page's own keys of the configuration file: read as the file was at the
// page's creation; DispRef is written to the file at once (on every view
// switch), the test tool's position is kept for the main window to write at exit.
class ConfigPageSettings : public PageSettings {
public:
    explicit ConfigPageSettings(QString file) : file_(std::move(file)), ini_(IniFile::load(file_)) {}
    int readInt(const QString& section, const QString& key, int defaultValue) const override {
        return ini_.intValue(section, key, defaultValue);
    }
    QString readText(const QString& section, const QString& key, const QString& defaultValue) const override {
        return ini_.value(section, key, defaultValue);
    }
    void writeInt(const QString& section, const QString& key, int value) override {
        ini_.setValue(section, key, QString::number(value));
        if (section == QLatin1String("PageGloss") && key == QLatin1String("DispRef")) {
            IniFile onDisk = IniFile::load(file_);
            onDisk.setValue(section, key, QString::number(value));
            onDisk.save(file_);
        }
    }

private:
    QString file_;
    IniFile ini_;
};

class TestPageAdapter : public TestPageHooks {
public:
    explicit TestPageAdapter(const PageContext& c)
        : settings_(c.configFile), pageLink_(*c.link), page_(new CPageGloss(settings_, nullptr, c.parent)) {
        page_->setLink(&pageLink_);
        page_->setResourceDir(resolvePath(c.programDir, QStringLiteral("res")));
        if (c.config)
            page_->setTestToolPosition(c.config->testToolPos);
        if (c.addToLibrary) {
            addToLibrary_ = c.addToLibrary;
            page_->setLibraryService(
                [add = c.addToLibrary](const gloss::StandardRecord& standard) { add(standard.bytes); });
        }
    }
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
    bool saveFile() override { return page_->saveFile(); }
    bool saveFileAs() override { return page_->saveFileAs(); }
    void print() override {}  // the report comes with the printing part
    void setStandardFromLibrary(const std::array<std::uint8_t, 36>& record) override {
        gloss::StandardRecord standard;
        std::copy(record.begin(), record.end(), standard.bytes.begin());
        page_->setStandardFromLibrary(standard);
    }
    // Command 32796: the current standard as it is, without the detail dialog.
    void addCurrentStandardToLibrary() override {
        if (const gloss::StandardRecord* standard = page_->currentStandard(); standard && addToLibrary_)
            addToLibrary_(standard->bytes);
    }
    void showTestTool(bool show) override {
        if (!show)
            page_->testTool().hide();
        else if (page_->isLinked())
            page_->testTool().show();
    }
    QPoint testToolPos() const override { return page_->testToolPosition(); }

private:
    ConfigPageSettings settings_;
    InstrumentLinkAdapter pageLink_;
    QPointer<CPageGloss> page_;
    std::function<void(const std::array<std::uint8_t, 36>&)> addToLibrary_;
};

}  // namespace

std::unique_ptr<TestPageHooks> createTestPage(const PageContext& context) {
    if (!context.link)
        return nullptr;
    return std::make_unique<TestPageAdapter>(context);
}

}  // namespace lumetra
