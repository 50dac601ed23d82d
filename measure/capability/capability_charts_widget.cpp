/*
 * Paints one angle's histogram and individuals chart side by side, each titled with a text whose
 * <r> is replaced by the angle in degrees. Both areas are worked out from the current size on
 * every paint.
 */
#include "measure/capability/capability_charts_widget.h"

#include <QPainter>

#include "measure/chart/capability_chart.h"
#include "ui/text_ids.h"
#include "ui/ui_text.h"

namespace lumetra {

namespace {
constexpr int kGap = 8;
}

CapabilityChartsWidget::CapabilityChartsWidget(gloss::Histogram histogram, gloss::IndividualsChart chart,
                                               int angleDegrees, QWidget* parent)
    : QWidget(parent),
      histogram_(std::move(histogram)),
      chart_(std::move(chart)),
      angleDegrees_(angleDegrees) {
    setMinimumSize(560, 220);
}

QRect CapabilityChartsWidget::histogramArea() const {
    // The histogram gets two fifths of the width less the gap. At width 568 that is (560 * 2) / 5
    // = 224 pixels, so the chart starts at 232 and is 336 wide.
    return QRect(0, 0, (width() - kGap) * 2 / 5, height());
}

QRect CapabilityChartsWidget::chartArea() const {
    const int left = histogramArea().right() + 1 + kGap;
    return QRect(left, 0, width() - left, height());
}

void CapabilityChartsWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QString degrees = QString::number(angleDegrees_);
    drawHistogram(painter, histogramArea(), histogram_,
                  uiText(text::kCapabilityHistogram).replace(QStringLiteral("<r>"), degrees));
    drawIndividualsChart(painter, chartArea(), chart_,
                         uiText(text::kCapabilityIndividuals).replace(QStringLiteral("<r>"), degrees));
}

}  // namespace lumetra
