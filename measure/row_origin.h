#pragma once
// Where the rows the test page is about to insert come from, and so what their
// time field holds. Rows of a fresh reading origin (a workbook's rows, which
// the workbook reader marks so, and a standard chosen in the standards library)
// carry a system-clock count and are stored as the LocalSeconds of their local
// date and time; rows of a test data file, of the instrument or moved from
// another row already carry LocalSeconds and keep them.
//
// Readings made by makeStandard()/makeTest() are stamped in LocalSeconds
// already: insert them as stored, or their time would be shifted a second
// time by the zone offset.
#include <cstdint>

#include "measure/local_time.h"

namespace gloss {

enum class RowOrigin { Idle, FreshReading, Stored };

// True when a row inserted now carries a system-clock count. The library flag
// is raised while a standard taken from the standards library is inserted.
bool rowTimeIsSystemClock(RowOrigin origin, bool librarySelection);

// The time to store in the row being inserted.
LocalSeconds rowInsertionTime(RowOrigin origin, bool librarySelection, std::uint32_t time);

}  // namespace gloss
