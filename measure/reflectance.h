#pragma once
// Reflectance view: gloss divided by a fixed divisor per angle. The division
// is made in double precision and kept as a single-precision value, as every
// page shows it; the same divisors serve differences and tolerances.
#include <array>

namespace gloss {

enum class Angle { Deg20 = 0, Deg60 = 1, Deg85 = 2 };
inline constexpr std::array<Angle, 3> kAngles = {Angle::Deg20, Angle::Deg60, Angle::Deg85};
inline constexpr std::array<double, 3> kReflectanceDivisors = {20.4, 10.0, 1.6};

constexpr double reflectanceDivisor(Angle angle) {
    return kReflectanceDivisors[static_cast<int>(angle)];
}
constexpr float toReflectance(Angle angle, double gloss) {
    return float(gloss / reflectanceDivisor(angle));
}

}  // namespace gloss
