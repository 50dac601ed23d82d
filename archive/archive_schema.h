#pragma once
// The archive's tables, made beside the standards library's own when they
// are missing (the library's layout number does not change: older programs
// never look at them).
#include <vector>

namespace lumetra {

// The statements that make the tables, for a PostgreSQL server or SQLite.
std::vector<const char*> archiveSchema(bool server);

}  // namespace lumetra
