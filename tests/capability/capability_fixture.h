#pragma once
// A capability selection with known figures and marks: standard 52 GU at 60°
// with tolerance 6. At 60° four readings of 50 then one of 60 (mean 52, mean
// moving range 2.5, limits 45.35 … 58.65: the last point lies beyond the upper
// limit); 20° and 85° do not spread.
#include "measure/capability.h"

namespace capabilitytest {

inline gloss::CapabilitySelection knownSelection(bool singleAngle = false) {
    gloss::CapabilitySelection s;
    s.standardName = "W-01";
    s.target = {{90.0f, 52.0f, 98.0f}, 6.0f};
    s.singleAngle = singleAngle;
    for (float v : {50.0f, 50.0f, 50.0f, 50.0f, 60.0f}) s.readings.push_back({90.0f, v, 98.0f});
    return s;
}

}  // namespace capabilitytest
