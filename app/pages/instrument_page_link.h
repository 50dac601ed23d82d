#pragma once
// The test page's view of the instrument link (PageLink) over the real link.
#include "measure/ui/page_link.h"

namespace lumetra {

class InstrumentLink;

class InstrumentLinkAdapter : public PageLink {
public:
    explicit InstrumentLinkAdapter(InstrumentLink& link) : link_(link) {}
    bool isLinked() const override;
    QString version() const override;
    QString model() const override;
    std::uint32_t recordsPerStandard() const override;
    std::uint32_t standardsCapacity() const override;
    int requestMeasurement() override;

private:
    InstrumentLink& link_;
};

}  // namespace lumetra
