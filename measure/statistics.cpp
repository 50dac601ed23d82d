/*
 * Computes the page's per-angle statistics one row at a time and prints them into its statistics
 * lines. add folds each reading into three running sums, result turns them into mean, extremes,
 * spread and running deviation, and both computeStatistics overloads feed a list through a fresh
 * accumulator. formatStatisticsLine then fills an angle's template with the five numbers.
 */
#include "measure/statistics.h"

#include <cmath>
#include <cstdio>

namespace gloss {
namespace {

constexpr std::size_t kFieldWidth = 6;

// Index 0 gives the 20° value and 1 the 60° value; every other index gives the 85° value.
double angleValue(const Reading& r, std::size_t angle) {
    switch (angle) {
        case 0:
            return r.gloss20;
        case 1:
            return r.gloss60;
        default:
            return r.gloss85;
    }
}

void replaceAll(std::string& text, std::string_view placeholder, const std::string& value) {
    // The next search starts after the inserted value, so a value that itself contains the
    // placeholder is not replaced again.
    for (std::size_t at = text.find(placeholder); at != std::string::npos;
         at = text.find(placeholder, at + value.size()))
        text.replace(at, placeholder.size(), value);
}

}  // namespace

void StatisticsAccumulator::add(const Reading& row) {
    ++count_;
    for (std::size_t a = 0; a < sums_.size(); ++a) {
        double x = angleValue(row, a);
        if (reflectance_)
            x = toReflectance(kAngles[a], x);
        Sums& s = sums_[a];
        s.sum += x;
        if (x > s.maximum)
            s.maximum = x;
        if (x < s.minimum)
            s.minimum = x;
        // The mean includes x itself: for 10 then 20, the second row adds (20 - 15)^2 = 25, so the
        // deviation is sqrt(25 / 2), about 3.54.
        const double runningMean = s.sum / double(count_);
        s.squares += (x - runningMean) * (x - runningMean);
    }
}

void StatisticsAccumulator::clear() {
    count_ = 0;
    // Each Sums goes back to its start values (maximum 0.0, minimum 990.0); the reflectance
    // setting stays.
    sums_ = {};
}

std::optional<PageStatistics> StatisticsAccumulator::result() const {
    if (count_ == 0)
        return std::nullopt;
    PageStatistics out;
    for (std::size_t a = 0; a < sums_.size(); ++a) {
        const Sums& s = sums_[a];
        out[a].mean = s.sum / double(count_);
        out[a].maximum = s.maximum;
        out[a].minimum = s.minimum;
        out[a].spread = s.maximum - s.minimum;
        out[a].deviation = std::sqrt(s.squares / double(count_));
    }
    return out;
}

std::optional<PageStatistics> computeStatistics(std::span<const Reading> rows, bool reflectance) {
    StatisticsAccumulator acc(reflectance);
    for (const Reading& r : rows) acc.add(r);
    return acc.result();
}

std::optional<PageStatistics> computeStatistics(std::span<const TestSample> rows, bool reflectance) {
    StatisticsAccumulator acc(reflectance);
    for (const TestSample& r : rows) acc.add(readingOf(r));
    return acc.result();
}

std::string formatStatisticsNumber(double value) {
    char text[400];  // "%f" of the largest double has over 300 digits
    const int n = std::snprintf(text, sizeof text, "  %1.2f", value);
    std::string s(text, std::size_t(std::max(n, 0)));
    // For 3.14159 the text is "  3.14", exactly six characters, and is returned as it is; for -1.5
    // it is "  -1.50", whose last six are " -1.50".
    if (s.size() <= kFieldWidth)
        return s;
    const std::string tail = s.substr(s.size() - kFieldWidth);
    // Only blanks may be cut: the rule exists to right-align, not to drop digits.
    const std::size_t firstShown = s.find_first_not_of(' ');
    // For 12345.6 the text "  12345.60" has ten characters and its first digit is the third, so
    // only the two blanks are removed.
    return firstShown >= s.size() - kFieldWidth ? tail : s.substr(firstShown);
}

std::string formatStatisticsLine(std::string_view lineTemplate, const AngleStatistics& st) {
    std::string line(lineTemplate);
    const double values[] = {st.mean, st.maximum, st.minimum, st.spread, st.deviation};
    for (int k = 0; k < 5; ++k)
        replaceAll(line, "<r" + std::to_string(k) + ">", formatStatisticsNumber(values[k]));
    return line;
}

}  // namespace gloss
