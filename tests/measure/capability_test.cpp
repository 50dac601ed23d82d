/*
 * Checks per-angle capability figures against hand-worked values: count, mean, sample deviation,
 * extremes, limits at the standard's value -/+ tolerance, and Cp and Cpk. Cp and Cpk stay empty
 * with fewer than two readings, no spread or no tolerance. Further cases check that a small spread
 * survives on large values and that a single-angle meter gets only the 60° figures.
 */
#include "measure/capability.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

namespace gloss {
namespace {

// Each value goes in the 60° slot (index 1), with the other two angles zero.
std::vector<Reading> at60(std::initializer_list<float> values) {
    std::vector<Reading> readings;
    for (float v : values) readings.push_back({0.0f, v, 0.0f});
    return readings;
}

struct CapabilityCase {
    const char* what;
    std::vector<Reading> readings;
    float standard60;
    float tolerance;
    long n;
    double mean, sd, minimum, maximum;
    std::optional<double> cp, cpk;
};

// Worked by hand: 50, 52, 54 have mean 52 and s = sqrt((4 + 0 + 4) / 2) = 2.
TEST(Capability, AgreesWithHandWorkedFigures) {
    // Off centre: the limits are 47 … 59, and the mean 52 lies 5 from the lower one, so Cpk = 5 /
    // (3 × 2) = 5/6. All above: 72 lies 14 past 58, so Cpk = −14/6, which is negative.
    const std::vector<CapabilityCase> cases = {
        {"one reading", at60({52.0f}), 52.0f, 6.0f, 1, 52, 0, 52, 52, std::nullopt, std::nullopt},
        {"no spread", at60({52.0f, 52.0f, 52.0f}), 52.0f, 6.0f, 3, 52, 0, 52, 52, std::nullopt, std::nullopt},
        {"no tolerance", at60({50.0f, 52.0f, 54.0f}), 52.0f, 0.0f, 3, 52, 2, 50, 54, std::nullopt,
         std::nullopt},
        {"centred", at60({50.0f, 52.0f, 54.0f}), 52.0f, 6.0f, 3, 52, 2, 50, 54, 1.0, 1.0},
        {"off centre", at60({50.0f, 52.0f, 54.0f}), 53.0f, 6.0f, 3, 52, 2, 50, 54, 1.0, 5.0 / 6.0},
        {"all above the upper limit", at60({70.0f, 72.0f, 74.0f}), 52.0f, 6.0f, 3, 72, 2, 70, 74, 1.0,
         -14.0 / 6.0},
        {"no readings", {}, 52.0f, 6.0f, 0, 0, 0, 0, 0, std::nullopt, std::nullopt},
    };
    for (const CapabilityCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Index 1 selects the 60° values, and the result reports them as angleDegrees 60.
        const AngleCapability got = angleCapability(c.readings, 1, {{0.0f, c.standard60, 0.0f}, c.tolerance});
        EXPECT_EQ(got.angleDegrees, 60);
        EXPECT_EQ(got.n, c.n);
        EXPECT_DOUBLE_EQ(got.mean, c.mean);
        EXPECT_DOUBLE_EQ(got.sd, c.sd);
        EXPECT_DOUBLE_EQ(got.minimum, c.minimum);
        EXPECT_DOUBLE_EQ(got.maximum, c.maximum);
        EXPECT_DOUBLE_EQ(got.lsl, c.standard60 - c.tolerance);
        EXPECT_DOUBLE_EQ(got.usl, c.standard60 + c.tolerance);
        ASSERT_EQ(got.cp.has_value(), c.cp.has_value());
        ASSERT_EQ(got.cpk.has_value(), c.cpk.has_value());
        if (c.cp)
            EXPECT_NEAR(*got.cp, *c.cp, 1e-12);
        if (c.cpk)
            EXPECT_NEAR(*got.cpk, *c.cpk, 1e-12);
    }
}

// Values near the top of the scale with a spread in the last digits: a
// one-pass sum of squares in single precision would lose the spread.
TEST(Capability, KeepsASmallSpreadOnLargeValues) {
    const std::vector<Reading> readings = at60({1999.5f, 1999.75f, 2000.0f});
    // Mean 1999.75 and s = 0.25 give Cp = (2 × 1.0) / (6 × 0.25) = 4/3.
    const AngleCapability got = angleCapability(readings, 1, {{0.0f, 1999.75f, 0.0f}, 1.0f});
    EXPECT_DOUBLE_EQ(got.mean, 1999.75);
    EXPECT_DOUBLE_EQ(got.sd, 0.25);
    ASSERT_TRUE(got.cp);
    EXPECT_NEAR(*got.cp, 2.0 / 1.5, 1e-9);
}

TEST(Capability, ASingleAngleMeterHasOnlySixtyDegrees) {
    const std::vector<Reading> readings = {{10.0f, 50.0f, 90.0f}, {12.0f, 54.0f, 94.0f}};
    const CapabilityTarget target{{11.0f, 52.0f, 92.0f}, 4.0f};
    // Three-angle results come in the order 20°, 60°, 85°. At 85° the lower limit is 92 − 4 = 88.
    const auto three = capabilityOf(readings, target, false);
    ASSERT_EQ(three.size(), 3u);
    EXPECT_EQ(three[0].angleDegrees, 20);
    EXPECT_DOUBLE_EQ(three[0].mean, 11.0);
    EXPECT_EQ(three[2].angleDegrees, 85);
    EXPECT_DOUBLE_EQ(three[2].lsl, 88.0);
    const auto one = capabilityOf(readings, target, true);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].angleDegrees, 60);
    EXPECT_DOUBLE_EQ(one[0].mean, 52.0);
}

}  // namespace
}  // namespace gloss
