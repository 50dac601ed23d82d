#include "measure/control_chart.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>
#include <string>
#include <vector>

namespace gloss {
namespace {

std::vector<Reading> at60(std::initializer_list<float> values) {
    std::vector<Reading> readings;
    for (float v : values) readings.push_back({0.0f, v, 0.0f});
    return readings;
}

// One character per point: "B" beyond a limit, "R" in a run of eight on one
// side, "." neither.
std::string marksOf(const IndividualsChart& chart) {
    std::string marks;
    for (const ChartPoint& p : chart.points) marks += p.beyondLimits ? 'B' : p.inRun ? 'R' : '.';
    return marks;
}

struct MarkCase {
    const char* what;
    std::vector<Reading> readings;
    const char* marks;
};

// Each sequence was worked by hand: its mean, mean moving range and limits
// are in the comment.
TEST(IndividualsChart, MarksPointsBeyondTheLimitsAndRunsOfEight) {
    const std::vector<MarkCase> cases = {
        // mean 50, MR 14/13, limits 50 -/+ 2.86: seven on each side is no run.
        {"seven on each side", at60({51, 52, 51, 52, 51, 52, 51, 49, 48, 49, 48, 49, 48, 49}),
         ".............."},
        // mean 50.21, MR 16/13, limits 46.94 … 53.49: the first eight are a run.
        {"eight above", at60({51, 52, 51, 52, 51, 52, 51, 52, 48, 49, 48, 49, 48, 49}), "RRRRRRRR......"},
        // mean 50, MR 22/17: a point on the centre line ends the run on each side.
        {"broken by the centre",
         at60({51, 52, 51, 52, 50, 52, 51, 52, 51, 49, 48, 49, 48, 50, 48, 49, 48, 49}),
         ".................."},
        // mean 52, MR 2.5, limits 45.35 … 58.65.
        {"one above the upper limit", at60({50, 50, 50, 50, 60}), "....B"},
        // mean 58, MR 2.5, limits 51.35 … 64.65.
        {"one below the lower limit", at60({60, 60, 60, 60, 50}), "....B"},
        {"one point has no limits", at60({50}), "."},
    };
    for (const MarkCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(marksOf(individualsChart(c.readings, 1)), c.marks);
    }
}

TEST(IndividualsChart, LimitsAreTheMeanPlusOrMinus266MeanMovingRanges) {
    const auto readings = at60({50, 50, 50, 50, 60});
    const IndividualsChart chart = individualsChart(readings, 1);
    ASSERT_TRUE(chart.hasLimits);
    EXPECT_DOUBLE_EQ(chart.centre, 52.0);
    EXPECT_DOUBLE_EQ(chart.meanMovingRange, 2.5);
    EXPECT_NEAR(chart.lowerLimit, 45.35, 1e-12);
    EXPECT_NEAR(chart.upperLimit, 58.65, 1e-12);

    // The angle chosen is the one charted.
    const std::vector<Reading> three = {{10, 50, 90}, {14, 50, 90}};
    EXPECT_DOUBLE_EQ(individualsChart(three, 0).meanMovingRange, 4.0);
    EXPECT_FALSE(individualsChart(at60({50}), 1).hasLimits);
    EXPECT_TRUE(individualsChart({}, 1).points.empty());
}

long total(const Histogram& h) {
    return std::accumulate(h.bins.begin(), h.bins.end(), 0L,
                           [](long sum, const HistogramBin& b) { return sum + b.count; });
}

TEST(Histogram, SpansTheReadingsAndTheToleranceBand) {
    struct Case {
        const char* what;
        std::vector<Reading> readings;
        std::vector<long> counts;
        double low, high;
    };
    // Standard 52 -/+ 6: the band is 46 … 58; three readings make the fewest bins.
    const std::vector<Case> cases = {
        {"inside the band", at60({50, 52, 54}), {0, 1, 1, 1, 0}, 46, 58},
        {"above the band, the top edge in the last bin", at60({70, 72, 74}), {0, 0, 0, 0, 3}, 46, 74},
        {"no readings", {}, {0, 0, 0, 0, 0}, 46, 58},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const AngleCapability figures = angleCapability(c.readings, 1, {{0, 52, 0}, 6});
        const Histogram h = histogramOf(c.readings, 1, figures);
        std::vector<long> counts;
        for (const HistogramBin& b : h.bins) counts.push_back(b.count);
        EXPECT_EQ(counts, c.counts);
        EXPECT_DOUBLE_EQ(h.bins.front().low, c.low);
        EXPECT_DOUBLE_EQ(h.bins.back().high, c.high);
        EXPECT_DOUBLE_EQ(h.lsl, 46.0);
        EXPECT_DOUBLE_EQ(h.usl, 58.0);
    }
}

TEST(Histogram, BinsFollowTheSquareRootOfTheCountWithinFiveAndTwenty) {
    for (const auto& [n, bins] : std::vector<std::pair<int, std::size_t>>{{3, 5}, {50, 8}, {1000, 20}}) {
        std::vector<Reading> readings;
        for (int i = 0; i < n; ++i) readings.push_back({0, 50.0f + float(i % 7), 0});
        const Histogram h = histogramOf(readings, 1, angleCapability(readings, 1, {{0, 53, 0}, 4}));
        EXPECT_EQ(h.bins.size(), bins) << n;
        EXPECT_EQ(total(h), n);
    }
}

// Over mean -/+ 3 s the fitted curve holds 99.7 % of the readings.
TEST(Histogram, TheNormalCurveIsScaledToTheBins) {
    const auto readings = at60({50, 52, 54});
    const AngleCapability figures = angleCapability(readings, 1, {{0, 52, 0}, 6});
    const Histogram h = histogramOf(readings, 1, figures);
    ASSERT_EQ(h.normalCurve.size(), std::size_t(kCurvePoints));
    const double width = h.bins[0].high - h.bins[0].low;
    double area = 0.0;
    for (std::size_t i = 1; i < h.normalCurve.size(); ++i)
        area += (h.normalCurve[i].x - h.normalCurve[i - 1].x) *
                (h.normalCurve[i].count + h.normalCurve[i - 1].count) / 2.0;
    EXPECT_NEAR(area / width, 3.0 * 0.9973, 0.01);
    EXPECT_NEAR(h.normalCurve[30].x, 52.0, 1e-9);
    EXPECT_NEAR(h.normalCurve[30].count, 3.0 * width / (2.0 * std::sqrt(2.0 * 3.141592653589793)), 1e-9);

    const auto flat = at60({52, 52, 52});
    EXPECT_TRUE(histogramOf(flat, 1, angleCapability(flat, 1, {{0, 52, 0}, 6})).normalCurve.empty());
}

TEST(Histogram, LeavesOutValuesThatAreNotNumbers) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const auto readings = at60({50, nan, 54, std::numeric_limits<float>::infinity()});
    const Histogram h = histogramOf(readings, 1, angleCapability(readings, 1, {{0, 52, 0}, 6}));
    EXPECT_EQ(total(h), 2);
    EXPECT_TRUE(h.normalCurve.empty());  // the mean of these is not a number
    EXPECT_TRUE(std::isfinite(h.bins.back().high));
}

}  // namespace
}  // namespace gloss
