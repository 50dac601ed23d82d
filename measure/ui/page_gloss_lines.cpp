// The test page's text lines: the tolerance status line above the list and
// the statistics lines under it.
#include <QLabel>

#include "measure/capability_selection.h"
#include "measure/chart/capability_figures.h"
#include "measure/detail/detail_state.h"
#include "measure/reflectance.h"
#include "measure/ui/page_gloss.h"
#include "ui/text_ids.h"
#include "ui/ui_text.h"

namespace lumetra {

QString CPageGloss::noStandardLine() const {
    return model_.view() == ViewMode::Gloss ? pageText(text::kNoToleranceGloss)
                                            : uiText(text::kNoToleranceReflectance);
}

QString CPageGloss::toleranceLine() const {
    const gloss::StandardRecord* s = model_.standard();
    return s == nullptr ? noStandardLine() : toleranceLine(s->tolerance());
}

QString CPageGloss::toleranceLine(double t) const {
    QString line;
    if (model_.view() == ViewMode::Gloss) {
        line = uiText(text::kToleranceGloss);
        for (int a = 0; a < 3; ++a) {
            line.replace(QStringLiteral("<r%1>").arg(a), QString::asprintf("%.1f", t));
        }
    } else {
        line = uiText(text::kToleranceReflectance);
        for (int a = 0; a < 3; ++a) {
            line.replace(QStringLiteral("<r%1>").arg(a),
                         QString::asprintf("%.1f", t / gloss::kReflectanceDivisors[std::size_t(a)]));
        }
    }
    return line;
}

void CPageGloss::rewriteStatusLine() {
    status_->setText(toleranceLine());
    placeStatusLine();
}

QString CPageGloss::statusLineText() const {
    return status_->text();
}

float CPageGloss::currentTolerance() const {
    const gloss::StandardRecord* s = document().standard();
    return s != nullptr ? s->tolerance() : detailState_.currentTolerance();
}

void CPageGloss::showStatistics() {
    shownStatistics_ = document().statistics();
    for (int a = 0; a < 3; ++a) {
        QLabel* line = statistics_[std::size_t(a)];
        if (!shownStatistics_) {
            line->clear();
        } else {
            const QString lineTemplate = uiText(text::kStatistics20 + a);
            line->setText(QString::fromStdString(gloss::formatStatisticsLine(
                lineTemplate.toStdString(), (*shownStatistics_)[std::size_t(a)])));
        }
    }
    adviseAngle();
    if (statisticsFitBeside() == statisticsBelow_) {
        layoutControls();  // longer lines no longer fit beside the view switch, or shorter ones do
        return;
    }
    placeStatisticsLines();
}

// The level is the test rows' 60° mean, or the standard's value before the
// first test row. Only a change of advice is said, so a run of readings above
// 70 GU says it once; a level back between the limits ends it quietly.
void CPageGloss::adviseAngle() {
    gloss::AngleAdvice advice = gloss::AngleAdvice::None;
    if (document().standard() != nullptr || document().testCount() > 0)
        advice = angleAdviceOf(gloss::capabilitySelectionOf(document(), singleAngle()));
    if (advice == shownAdvice_)
        return;
    shownAdvice_ = advice;
    if (advice != gloss::AngleAdvice::None)
        emit statusText(angleGuidanceText(advice));
}

}  // namespace lumetra
