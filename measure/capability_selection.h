#pragma once
// The capability selection of test rows: the standard is the target (its
// values and tolerance), never one of the readings; every test row's reading
// is. Names arrive as the instrument's GBK bytes and leave as UTF-8.
#include <span>
#include <string_view>

#include "measure/capability.h"
#include "measure/samples.h"
#include "measure/test_document.h"

namespace gloss {

// Without a standard the target is all zero with no tolerance: Cp and Cpk
// stay undefined, the other figures are still given.
CapabilitySelection capabilitySelectionOf(const StandardRecord* standard, std::span<const TestRecord> tests,
                                          bool singleAngle);
CapabilitySelection capabilitySelectionOf(const TestDocument& document, bool singleAngle);

// The single-angle meter (60° only) by its model string, whatever the case,
// with or without the dash: "TR-300", "tr300".
bool isSingleAngleModel(std::string_view model);

}  // namespace gloss
