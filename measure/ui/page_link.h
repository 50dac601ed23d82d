#pragma once
// What the test page needs from the instrument link: whether an instrument is
// linked, what it is (version string, model string, records per standard) and
// the measurement request. The shell gives the page an adapter over the real
// link (app/pages/instrument_page_link.h); tests may give a scripted one.
#include <QString>
#include <cstdint>

namespace lumetra {

class PageLink {
public:
    virtual ~PageLink() = default;
    virtual bool isLinked() const = 0;
    virtual QString version() const = 0;  // "v6.0" until the instrument has told its version
    virtual QString model() const = 0;
    virtual std::uint32_t recordsPerStandard() const = 0;  // from the capacity answer; 0 before it
    virtual std::uint32_t standardsCapacity() const = 0;
    // Sends the measurement request; 0 when sent, negative when no port is open.
    virtual int requestMeasurement() = 0;
};

}  // namespace lumetra
