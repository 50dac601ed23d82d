#pragma once
// A capability as text for scripts: CSV or JSON, with "." decimals and four
// places. A figure that is undefined (no readings; a deviation of fewer than
// two; Cp and Cpk without spread or tolerance) is an empty CSV field or a JSON
// null.
//
// CSV: the line "angle,n,mean,sd,min,max,lsl,usl,cp,cpk", then one line per
// angle (20, 60, 85, or 60 alone for a single-angle meter).
// JSON: {"standard": {"name", "value": {"20", "60", "85"}, "tolerance"},
//        "angles": [{"angle", "n", "mean", "sd", "min", "max", "lsl", "usl", "cp", "cpk"}, ...],
//        "guidance": 20 | 85 | null}
// where guidance is the angle that would separate these samples better (from
// the 60° mean of the readings, or the standard's 60° value without readings).
#include <string>

#include "measure/capability.h"

namespace gloss {

std::string capabilityCsv(const CapabilitySelection& selection);
std::string capabilityJson(const CapabilitySelection& selection);

// The 60° level the angle advice is judged at: the readings' mean, or the
// standard's value when there are none (not a number without a standard).
double guidanceLevel60(const CapabilitySelection& selection);

}  // namespace gloss
