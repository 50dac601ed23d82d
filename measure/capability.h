#pragma once
// Process capability of a set of readings against a standard's tolerance, per
// angle: n, mean, sample deviation (n - 1), minimum, maximum, the limits
// (standard value -/+ tolerance), Cp = (USL - LSL) / 6s and
// Cpk = min(USL - mean, mean - LSL) / 3s.
//
// The values are stored as single precision (as the instrument gives them);
// every sum is taken in double precision. Cp and Cpk are left undefined when
// they would mean nothing: fewer than two values, no spread, or no tolerance.
#include <array>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "protocol/frame.h"

namespace gloss {

struct AngleCapability {
    int angleDegrees = 60;  // 20, 60 or 85
    long n = 0;
    double mean = 0.0;
    double sd = 0.0;  // sample standard deviation (n - 1); 0 when n < 2
    double minimum = 0.0;
    double maximum = 0.0;
    double lsl = 0.0;  // the standard's value - its tolerance
    double usl = 0.0;  // the standard's value + its tolerance
    std::optional<double> cp;
    std::optional<double> cpk;
};

// The standard a selection is judged against: its value at each angle and
// its tolerance (one tolerance for all angles, as the instrument keeps it).
struct CapabilityTarget {
    Reading value;
    float tolerance = 0.0f;
};

// What a capability is asked of: readings of one standard name, judged
// against one standard (a file's standard, or an archive selection's most
// recent session's standard). The name is kept as the user sees it (UTF-8).
struct CapabilitySelection {
    std::string standardName;
    CapabilityTarget target;
    bool singleAngle = false;
    std::vector<Reading> readings;
};

// One angle (index 0 20°, 1 60°, 2 85°) of the readings.
AngleCapability angleCapability(std::span<const Reading> readings, int angleIndex,
                                const CapabilityTarget& target);

// Every angle the meter measures: 20°, 60° and 85°, or 60° alone for a
// single-angle meter.
std::vector<AngleCapability> capabilityOf(std::span<const Reading> readings, const CapabilityTarget& target,
                                          bool singleAngle);

}  // namespace gloss
