/*
 * Turns a capability's results into the texts that the capability table and its printed page show.
 * Each row has the angle, n, mean, deviation, minimum, maximum, LSL, USL, Cp and Cpk, in the same
 * order as the headings. It also gives the standard's summary line and the angle advice in the
 * user's language.
 */
#include "measure/chart/capability_figures.h"

#include "measure/capability_report.h"
#include "ui/text_ids.h"
#include "ui/ui_text.h"

namespace lumetra {

namespace {

const QString kUndefined = QStringLiteral("-");

QString figure(bool defined, double value, int decimals = 2) {
    // Undefined figures show "-" instead of a number. The value passed in for them is ignored.
    return defined ? QString::number(value, 'f', decimals) : kUndefined;
}

}  // namespace

QStringList capabilityHeadings() {
    return {uiText(text::kCapabilityAngle), QStringLiteral("n"),          uiText(text::kCapabilityMean),
            uiText(text::kCapabilitySd),    uiText(text::kCapabilityMin), uiText(text::kCapabilityMax),
            QStringLiteral("LSL"),          QStringLiteral("USL"),        QStringLiteral("Cp"),
            QStringLiteral("Cpk")};
}

std::array<QString, kCapabilityColumns> capabilityFigureTexts(const gloss::AngleCapability& f) {
    // Mean, minimum and maximum need at least one reading. The deviation needs two, and shows
    // three decimals. LSL and USL are always shown. Cp and Cpk show only when they hold a value.
    return {QStringLiteral("%1°").arg(f.angleDegrees),
            QString::number(f.n),
            figure(f.n > 0, f.mean),
            figure(f.n > 1, f.sd, 3),
            figure(f.n > 0, f.minimum),
            figure(f.n > 0, f.maximum),
            figure(true, f.lsl),
            figure(true, f.usl),
            figure(f.cp.has_value(), f.cp.value_or(0.0)),
            figure(f.cpk.has_value(), f.cpk.value_or(0.0))};
}

QString capabilityStandardLine(const gloss::CapabilitySelection& selection) {
    // The translated text carries the placeholders <r0>, <r1> and <r2>. These are replaced by the
    // standard's name, its tolerance with two decimals, and the number of readings.
    QString line = uiText(text::kCapabilityStandard);
    line.replace(QStringLiteral("<r0>"), QString::fromStdString(selection.standardName));
    line.replace(QStringLiteral("<r1>"), QString::number(double(selection.target.tolerance), 'f', 2));
    line.replace(QStringLiteral("<r2>"), QString::number(selection.readings.size()));
    return line;
}

QString angleGuidanceText(gloss::AngleAdvice advice) {
    switch (advice) {
        case gloss::AngleAdvice::Use20:
            return uiText(text::kGuidanceUse20);
        case gloss::AngleAdvice::Use85:
            return uiText(text::kGuidanceUse85);
        case gloss::AngleAdvice::None:
            break;
    }
    // AngleAdvice::None, or any value not listed, gives an empty string.
    return {};
}

gloss::AngleAdvice angleAdviceOf(const gloss::CapabilitySelection& selection) {
    // The advice comes from the 60° guidance level of the selection, together with whether the
    // meter measures at a single angle.
    return gloss::angleAdviceFor(gloss::guidanceLevel60(selection), selection.singleAngle);
}

}  // namespace lumetra
