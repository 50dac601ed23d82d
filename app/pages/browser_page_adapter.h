#pragma once
// The device data page (CPageBrowser) in tab 1 of the main window, and its
// view of the instrument link.
#include <memory>

#include "app/pages/pages.h"
#include "browser/browser_link.h"

namespace lumetra {

class InstrumentLink;

// BrowserLink over the real link.
class BrowserLinkAdapter : public BrowserLink {
public:
    explicit BrowserLinkAdapter(InstrumentLink& link) : link_(link) {}
    bool isLinked() const override;
    QString version() const override;
    QString model() const override;
    gloss::Capacity capacity() const override;
    int startMemoryRead() override;
    bool isReading() const override;
    void cancelMemoryRead() override;
    gloss::StandardList& standards() override;

private:
    InstrumentLink& link_;
};

std::unique_ptr<BrowserPageHooks> createBrowserPage(const PageContext& context);

}  // namespace lumetra
