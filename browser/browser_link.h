#pragma once
// What the device data page needs from the instrument link: whether an
// instrument is linked and what it is, the memory read with its Cancel, and
// the downloaded list of standards (which delete and edit change in place).
// The shell gives the page an adapter over the real link
// (app/pages/browser_page_adapter.h); the read's progress and its end reach
// the page through the shell as well.
#include <QString>

#include "protocol/geometry.h"
#include "protocol/standard_list.h"

namespace lumetra {

class BrowserLink {
public:
    virtual ~BrowserLink() = default;
    virtual bool isLinked() const = 0;
    virtual QString version() const = 0;  // "v6.0" until the instrument has told its version
    virtual QString model() const = 0;
    virtual gloss::Capacity capacity() const = 0;
    // Starts the memory read; 0 when started or already running, negative when
    // no read can start. A read with nothing to read ends before this returns.
    virtual int startMemoryRead() = 0;
    virtual bool isReading() const = 0;
    virtual void cancelMemoryRead() = 0;
    // The list the last complete read built. Its items stay valid until the
    // next read completes; deleting one leaves the others where they are.
    virtual gloss::StandardList& standards() = 0;
};

}  // namespace lumetra
