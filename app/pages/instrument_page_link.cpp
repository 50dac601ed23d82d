/*
 * Forwards each PageLink call of the test page to the InstrumentLink.
 */
#include "app/pages/instrument_page_link.h"

#include "link/instrument_link.h"

namespace lumetra {

bool InstrumentLinkAdapter::isLinked() const {
    return link_.isLinked();
}
QString InstrumentLinkAdapter::version() const {
    return link_.version();
}
QString InstrumentLinkAdapter::model() const {
    return link_.model();
}
// Each capacity accessor fetches the link's whole capacity value and returns one field of it.
std::uint32_t InstrumentLinkAdapter::recordsPerStandard() const {
    return link_.capacity().recordsPerStandard;
}
std::uint32_t InstrumentLinkAdapter::standardsCapacity() const {
    return link_.capacity().standards;
}
int InstrumentLinkAdapter::requestMeasurement() {
    return link_.requestMeasurement();
}

}  // namespace lumetra
