/*
 * Computes per-angle capability figures from readings against a standard. angleCapability sets the
 * limits from the standard's value and tolerance, takes mean, minimum and maximum in one pass and
 * the sample deviation in a second. capabilityOf calls it for index 1 alone, or for indices 0, 1
 * and 2.
 */
#include "measure/capability.h"

#include <algorithm>
#include <cmath>

namespace gloss {

namespace {

constexpr std::array<int, 3> kAngleDegrees = {20, 60, 85};

}  // namespace

AngleCapability angleCapability(std::span<const Reading> readings, int angleIndex,
                                const CapabilityTarget& target) {
    AngleCapability result;
    // An angle index outside 0..2 throws std::out_of_range here.
    result.angleDegrees = kAngleDegrees.at(std::size_t(angleIndex));
    const double value = double(target.value.at(angleIndex));
    const double tolerance = double(target.tolerance);
    result.lsl = value - tolerance;
    result.usl = value + tolerance;
    result.n = long(readings.size());
    if (readings.empty())
        return result;

    // Two passes: the deviation from the mean, not the difference of two
    // large sums, keeps its digits for values near 2000 GU with tiny spread.
    double sum = 0.0;
    double minimum = double(readings.front().at(angleIndex));
    double maximum = minimum;
    for (const Reading& reading : readings) {
        const double x = double(reading.at(angleIndex));
        sum += x;
        minimum = std::min(minimum, x);
        maximum = std::max(maximum, x);
    }
    result.mean = sum / double(result.n);
    result.minimum = minimum;
    result.maximum = maximum;
    // With a single reading, sd stays 0 and Cp and Cpk stay undefined; the n - 1 below would
    // divide by zero.
    if (result.n < 2)
        return result;

    double squares = 0.0;
    for (const Reading& reading : readings) {
        const double d = double(reading.at(angleIndex)) - result.mean;
        squares += d * d;
    }
    result.sd = std::sqrt(squares / double(result.n - 1));
    if (result.sd > 0.0 && tolerance > 0.0) {
        result.cp = (result.usl - result.lsl) / (6.0 * result.sd);
        // Example: value 50, tolerance 2, mean 50.5 and sd 0.25 give Cp 4 / 1.5 = 2.67 and Cpk
        // min(1.5, 2.5) / 0.75 = 2.0.
        result.cpk = std::min(result.usl - result.mean, result.mean - result.lsl) / (3.0 * result.sd);
    }
    return result;
}

std::vector<AngleCapability> capabilityOf(std::span<const Reading> readings, const CapabilityTarget& target,
                                          bool singleAngle) {
    if (singleAngle)
        return {angleCapability(readings, 1, target)};
    return {angleCapability(readings, 0, target), angleCapability(readings, 1, target),
            angleCapability(readings, 2, target)};
}

}  // namespace gloss
