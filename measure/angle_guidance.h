#pragma once
// Which measuring angle separates samples best at a gloss level. The 60°
// geometry is the reference; on high-gloss surfaces (above 70 GU at 60°) the
// 20° geometry spreads samples further apart, on matt ones (below 10 GU) the
// 85° geometry does. Exactly 10 and 70 GU stay with 60°.
namespace gloss {

enum class AngleAdvice { None, Use20, Use85 };

inline constexpr double kHighGlossAbove = 70.0;
inline constexpr double kLowGlossBelow = 10.0;

// A single-angle meter measures at 60° only and gets no advice; neither does a
// value that is not a number.
AngleAdvice angleAdviceFor(double mean60, bool singleAngle);

// The angle advised, in degrees (20 or 85), or 0 for none.
int advisedAngleDegrees(AngleAdvice advice);

}  // namespace gloss
