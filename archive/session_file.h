#pragma once
// An archived session as a test data file of one standard, as the test page
// saves one: the standard, then its readings.
#include <QString>
#include <string>

#include "archive/archived_session.h"

namespace lumetra {

// The layout follows the session's meter version, or fallbackVersion when
// that selects none (a session imported from a workbook).
bool writeSessionFile(const ArchivedSession& session, const QString& path,
                      const std::string& fallbackVersion);

}  // namespace lumetra
