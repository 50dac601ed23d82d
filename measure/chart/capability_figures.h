#pragma once
// The capability's figures and advice as the user reads them, shared by the
// capability window's table and its printed page: per angle the angle, n,
// mean, deviation, minimum, maximum, LSL, USL, Cp and Cpk, with "-" where a
// figure is undefined.
#include <QString>
#include <QStringList>
#include <array>

#include "measure/angle_guidance.h"
#include "measure/capability.h"

namespace lumetra {

inline constexpr int kCapabilityColumns = 10;

QStringList capabilityHeadings();
std::array<QString, kCapabilityColumns> capabilityFigureTexts(const gloss::AngleCapability& figures);
// The line under the title: the standard's name, its tolerance and the number of test samples.
QString capabilityStandardLine(const gloss::CapabilitySelection& selection);

// The advice in the user's language, empty for none.
QString angleGuidanceText(gloss::AngleAdvice advice);
// The advice for a selection: from its 60° mean, or its standard's value
// without readings.
gloss::AngleAdvice angleAdviceOf(const gloss::CapabilitySelection& selection);

}  // namespace lumetra
