/*
 * Checks the per-angle statistics of gloss readings, both from a whole list and from an
 * accumulator fed row by row, along with the fixed-width text they are shown in. Each angle has a
 * mean, maximum, minimum, spread and deviation. The deviation is not the textbook one: each value
 * is measured from the mean of the values up to and including it. Maximum and minimum start from
 * fixed values rather than from the first row.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "measure/statistics.h"

namespace gloss {
namespace {

const char* kLine20 = "20度>  平均值:<r0>  最大:<r1>  最小:<r2>  最大最小差:<r3>  均方值:<r4>";

// Only the first angle varies; the other two stay at 50 and 80, so their spread and deviation must
// come out zero.
std::vector<Reading> rowsOf20(std::initializer_list<float> values) {
    std::vector<Reading> rows;
    for (float v : values) rows.push_back({v, 50.0f, 80.0f});
    return rows;
}

TEST(Statistics, ThreeRowsGiveTheRunningDeviation) {
    const auto st = computeStatistics(rowsOf20({10, 20, 30}), false);
    ASSERT_TRUE(st);
    const AngleStatistics& a = (*st)[0];
    EXPECT_DOUBLE_EQ(a.mean, 20.0);
    EXPECT_DOUBLE_EQ(a.maximum, 30.0);
    EXPECT_DOUBLE_EQ(a.minimum, 10.0);
    EXPECT_DOUBLE_EQ(a.spread, 20.0);
    // The running means are 10, 15 and 20, so the squares are 0, 25 and 100, giving sqrt(125/3) ≈
    // 6.45 rather than the 8.16 measured from the final mean.
    EXPECT_DOUBLE_EQ(a.deviation, std::sqrt((0.0 + 25.0 + 100.0) / 3.0));
    EXPECT_EQ(formatStatisticsLine(kLine20, a),
              "20度>  平均值: 20.00  最大: 30.00  最小: 10.00  最大最小差: 20.00  均方值:  6.45");
    // Constant columns: no spread, no deviation.
    EXPECT_DOUBLE_EQ((*st)[1].deviation, 0.0);
    EXPECT_DOUBLE_EQ((*st)[2].spread, 0.0);
}

// The expected values show a maximum starting at 0.0 and a minimum starting at 990, so the spreads
// are 0 - (-1) = 1 and 999 - 990 = 9.
TEST(Statistics, StartValuesOfMaximumAndMinimumShowThrough) {
    const struct {
        std::vector<Reading> rows;
        double mean, maximum, minimum, spread, deviation;
    } cases[] = {
        // Only the standard row: its own values, no spread, no deviation.
        {rowsOf20({42.5f}), 42.5, 42.5, 42.5, 0.0, 0.0},
        // All negative: the maximum never rises above its start of 0.0.
        {rowsOf20({-1.0f, -0.5f}), -0.75, 0.0, -1.0, 1.0, std::sqrt(0.0625 / 2)},
        // All above 990: the minimum never falls below its start.
        {rowsOf20({995.0f, 999.0f}), 997.0, 999.0, 990.0, 9.0, std::sqrt(4.0 / 2)},
    };
    for (const auto& c : cases) {
        const auto st = computeStatistics(c.rows, false);
        ASSERT_TRUE(st);
        const AngleStatistics& a = (*st)[0];
        EXPECT_DOUBLE_EQ(a.mean, c.mean);
        EXPECT_DOUBLE_EQ(a.maximum, c.maximum);
        EXPECT_DOUBLE_EQ(a.minimum, c.minimum);
        EXPECT_DOUBLE_EQ(a.spread, c.spread);
        EXPECT_DOUBLE_EQ(a.deviation, c.deviation);
    }
}

TEST(Statistics, NoRowsGiveNoStatistics) {
    // An empty span and a cleared accumulator both give an empty result rather than zeros.
    EXPECT_FALSE(computeStatistics(std::span<const Reading>{}, false));
    StatisticsAccumulator acc;
    acc.add({1, 2, 3});
    acc.clear();
    EXPECT_FALSE(acc.result());
}

// Each column is divided by its own factor. In the first column 20.4 and 40.8 become 1 and 2, with
// mean 1.5; in the second 30 becomes 3; in the third 1.6 becomes 1.
TEST(Statistics, ReflectanceViewDividesEachAngle) {
    const std::vector<Reading> rows = {{20.4f, 10.0f, 1.6f}, {40.8f, 30.0f, 4.8f}};
    const auto st = computeStatistics(rows, true);
    ASSERT_TRUE(st);
    EXPECT_NEAR((*st)[0].mean, 1.5, 1e-6);
    EXPECT_NEAR((*st)[1].maximum, 3.0, 1e-6);
    EXPECT_NEAR((*st)[2].minimum, 1.0, 1e-6);
}

// The page adds rows one by one: after every row the accumulator gives what
// was worked out by hand for the rows so far (20°: 10, 20, 30, 60).
TEST(Statistics, GrowingRowByRowGivesTheHandWorkedValues) {
    const struct {
        float value;
        double mean, maximum, minimum, spread, deviation;
    } steps[] = {
        {10.0f, 10.0, 10.0, 10.0, 0.0, 0.0},                            // (10-10)^2 = 0
        {20.0f, 15.0, 20.0, 10.0, 10.0, std::sqrt(25.0 / 2.0)},         // + (20-15)^2
        {30.0f, 20.0, 30.0, 10.0, 20.0, std::sqrt(125.0 / 3.0)},        // + (30-20)^2
        {60.0f, 30.0, 60.0, 10.0, 50.0, std::sqrt(1025.0 / 4.0)},       // + (60-30)^2
    };
    // After each step both the accumulator and a fresh computeStatistics over the same rows are
    // checked, so the two must agree at every size.
    StatisticsAccumulator acc;
    std::vector<Reading> rows;
    for (const auto& step : steps) {
        acc.add({step.value, 50.0f, 80.0f});
        rows.push_back({step.value, 50.0f, 80.0f});
        for (const auto& st : {acc.result(), computeStatistics(rows, false)}) {
            ASSERT_TRUE(st);
            const AngleStatistics& a = (*st)[0];
            EXPECT_DOUBLE_EQ(a.mean, step.mean) << step.value;
            EXPECT_DOUBLE_EQ(a.maximum, step.maximum) << step.value;
            EXPECT_DOUBLE_EQ(a.minimum, step.minimum) << step.value;
            EXPECT_DOUBLE_EQ(a.spread, step.spread) << step.value;
            EXPECT_NEAR(a.deviation, step.deviation, 1e-12) << step.value;
        }
    }
    EXPECT_EQ(acc.count(), 4);
}

// Many rows grown one at a time against the definition worked out directly:
// each value's distance from the mean of the values up to and including it.
TEST(Statistics, ManyRowsGrownOneByOneFollowTheDefinition) {
    // A fixed seed makes the 501 values, some of them negative, the same on every run.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> gloss(-1.0f, 200.0f);
    std::vector<float> values;
    StatisticsAccumulator acc;
    for (int k = 0; k < 501; ++k) {
        values.push_back(gloss(random));
        acc.add({values.back(), 50.0f, 80.0f});
    }
    // The reference is summed in long double, so a 1e-9 gap tests the accumulator and not the
    // reference's own rounding; it divides by n, not n-1.
    long double sum = 0, squares = 0;
    for (std::size_t i = 0; i < values.size(); ++i) {
        sum += values[i];
        const long double runningMean = sum / (i + 1);
        squares += (values[i] - runningMean) * (values[i] - runningMean);
    }
    const auto grown = acc.result();
    ASSERT_TRUE(grown);
    EXPECT_NEAR((*grown)[0].mean, double(sum / values.size()), 1e-9);
    EXPECT_NEAR((*grown)[0].deviation, double(std::sqrt(squares / values.size())), 1e-9);
    EXPECT_EQ(acc.count(), 501);
}

// Values are right-aligned with two decimals in at least six places. Wider values grow instead of
// being cut, so 999.996 rounds to the seven-character 1000.00.
TEST(StatisticsLine, NumbersAreRightAlignedInSixPlaces) {
    const struct {
        double value;
        const char* shown;
    } cases[] = {
        {0.0, "  0.00"},     {6.4549, "  6.45"},  {20.0, " 20.00"},    {123.456, "123.46"},
        {-1.0, " -1.00"},    {-12.5, "-12.50"},   {999.994, "999.99"}, {999.996, "1000.00"},
        {1234.5, "1234.50"}, {-123.4, "-123.40"},
    };
    for (const auto& c : cases) EXPECT_EQ(formatStatisticsNumber(c.value), c.shown) << c.value;
}

TEST(StatisticsLine, EveryPlaceholderIsReplacedWhereverItStands) {
    // <rN> takes the (N+1)th field. Repeated placeholders are all replaced, and <r5>, beyond the
    // five fields, is left as written.
    const AngleStatistics st{1, 2, 3, 4, 5};
    EXPECT_EQ(formatStatisticsLine("<r4><r3>|<r2>|<r1>|<r0>|<r0>|<r5>", st),
              "  5.00  4.00|  3.00|  2.00|  1.00|  1.00|<r5>");
}

}  // namespace
}  // namespace gloss
