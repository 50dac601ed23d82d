#pragma once
// The cell texts of the data rows that workbooks and CSV files share: the
// standard's row and one row per record, nine columns (name or number, time,
// and per angle the value and its difference against the standard, then the
// tolerance). Values are "%1.2f" with a '.' whatever the process's locale:
// these are file contents, not text on screen.
#include <array>
#include <string>

#include "measure/samples.h"

namespace gloss::xls {

inline constexpr int kDataColumns = 9;
using DataRow = std::array<std::string, kDataColumns>;

// "%1.2f" in the C locale; NaN and infinities as snprintf writes them.
std::string fixed2(double value);

// The model string that leaves only the 60° columns.
bool isSingleAngleModel(const std::string& model);

// name, time, 20°, "-", 60°, "-", 85°, "-", tolerance.
DataRow standardRowCells(const StandardRecord& standard, const std::string& model);

// k + 1, time, and per angle the value and its difference against standard
// ("-" without a standard, and for 20° and 85° with a single-angle model);
// the tolerance cell is empty.
DataRow recordRowCells(int k, const TestRecord& record, const StandardRecord* standard,
                       const std::string& model);

}  // namespace gloss::xls
