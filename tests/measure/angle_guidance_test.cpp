/*
 * Checks the angle advised for a mean 60° level: 85° below 10, 20° above 70, and none in between,
 * on a single-angle meter or for NaN, plus the degrees each advice maps to.
 */
#include "measure/angle_guidance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace gloss {
namespace {

// The levels come from single-precision readings, as the meter gives them.
TEST(AngleGuidance, AdvisesTwentyAboveSeventyAndEightyFiveBelowTen) {
    struct Case {
        float mean60;
        bool singleAngle;
        AngleAdvice advice;
        int degrees;
    };
    // The bounds 10.0 and 70.0 give no advice, so both limits are strict, and a negative level
    // still advises 85°.
    const std::vector<Case> cases = {
        {9.9f, false, AngleAdvice::Use85, 85},  {10.0f, false, AngleAdvice::None, 0},
        {55.0f, false, AngleAdvice::None, 0},   {70.0f, false, AngleAdvice::None, 0},
        {70.1f, false, AngleAdvice::Use20, 20}, {-1.0f, false, AngleAdvice::Use85, 85},
        {9.9f, true, AngleAdvice::None, 0},     {70.1f, true, AngleAdvice::None, 0},
        {NAN, false, AngleAdvice::None, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mean60 << (c.singleAngle ? " single angle" : ""));
        const AngleAdvice advice = angleAdviceFor(double(c.mean60), c.singleAngle);
        EXPECT_EQ(advice, c.advice);
        EXPECT_EQ(advisedAngleDegrees(advice), c.degrees);
    }
}

}  // namespace
}  // namespace gloss
