#pragma once
// Per-angle statistics of the test page's rows (the standard row included):
// mean, maximum, minimum, spread and the running deviation
//   sqrt( sum_i (x_i - mean(x_0..x_i))^2 / n ),
// each value's distance from the mean of the values up to and including it.
// The maximum starts at 0.0 and the minimum at 990.0, as the instrument's own
// software shows them, so all-negative values show a maximum of 0.00.
//
// Every term depends only on the rows before it, so the accumulator grows one
// row at a time in constant time; only removing or editing a row needs a
// recount from the list.
#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "measure/reflectance.h"
#include "measure/samples.h"
#include "protocol/frame.h"

namespace gloss {

struct AngleStatistics {
    double mean = 0.0;
    double maximum = 0.0;
    double minimum = 0.0;
    double spread = 0.0;
    double deviation = 0.0;  // the running deviation ("均方值" on the page)
};

using PageStatistics = std::array<AngleStatistics, 3>;  // 20°, 60°, 85°

inline constexpr double kMaximumStart = 0.0;
inline constexpr double kMinimumStart = 990.0;

class StatisticsAccumulator {
public:
    // In the reflectance view every value is divided by its angle's divisor first.
    explicit StatisticsAccumulator(bool reflectance = false) : reflectance_(reflectance) {}

    void add(const Reading& row);
    void clear();
    bool reflectance() const { return reflectance_; }
    long count() const { return count_; }
    // Nothing with no rows: the page then shows empty statistics lines.
    std::optional<PageStatistics> result() const;

private:
    struct Sums {
        double sum = 0.0;
        double maximum = kMaximumStart;
        double minimum = kMinimumStart;
        double squares = 0.0;
    };
    bool reflectance_;
    long count_ = 0;
    std::array<Sums, 3> sums_{};
};

std::optional<PageStatistics> computeStatistics(std::span<const Reading> rows, bool reflectance);
std::optional<PageStatistics> computeStatistics(std::span<const TestSample> rows, bool reflectance);

// The line under the list for one angle: lineTemplate is the angle's text
// (strings 32804-32806) with "<r0>" ... "<r4>" for mean, maximum, minimum,
// spread and running deviation. Each number is printed "  %1.2f" and shown by
// its last six characters, which right-aligns it in six places; a number that
// needs more places is shown whole rather than losing its leading digits.
std::string formatStatisticsLine(std::string_view lineTemplate, const AngleStatistics& statistics);

// One number as the line shows it (exposed for the page's tests).
std::string formatStatisticsNumber(double value);

}  // namespace gloss
