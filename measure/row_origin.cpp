/*
 * Decides for each inserted row whether its time is a system-clock count to convert to local time,
 * or LocalSeconds to store unchanged.
 */
#include "measure/row_origin.h"

namespace gloss {

bool rowTimeIsSystemClock(RowOrigin origin, bool librarySelection) {
    return librarySelection || origin == RowOrigin::FreshReading;
}

LocalSeconds rowInsertionTime(RowOrigin origin, bool librarySelection, std::uint32_t time) {
    return rowTimeIsSystemClock(origin, librarySelection) ? localSecondsFromSystemClock(std::int64_t(time))
                                                          : time;
}

}  // namespace gloss
