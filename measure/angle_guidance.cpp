/*
 * Maps a 60° gloss mean to the advised measuring angle, and that advice to degrees. The thresholds
 * are strict, so exactly 70 and 10 GU give no advice.
 */
#include "measure/angle_guidance.h"

namespace gloss {

AngleAdvice angleAdviceFor(double mean60, bool singleAngle) {
    if (singleAngle)
        return AngleAdvice::None;
    if (mean60 > kHighGlossAbove)
        return AngleAdvice::Use20;
    if (mean60 < kLowGlossBelow)
        return AngleAdvice::Use85;
    return AngleAdvice::None;  // also not a number: every comparison is false
}

int advisedAngleDegrees(AngleAdvice advice) {
    switch (advice) {
        case AngleAdvice::Use20:
            return 20;
        case AngleAdvice::Use85:
            return 85;
        case AngleAdvice::None:
            break;
    }
    return 0;
}

}  // namespace gloss
