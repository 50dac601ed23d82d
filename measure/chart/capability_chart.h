#pragma once
// The pictures of a capability on any QPainter: the capability window's
// widgets paint them on the screen, the report paints the same into its page
// (so a printed or PDF page shows what the window showed). Drawn with QPainter
// like the trend graph rather than with Qt Charts, whose charts live in a
// graphics scene: a picture for paper would then need a scene and a view
// rendered offscreen, at the scene's own size, for each chart.
#include <QColor>
#include <QPointF>
#include <QRect>
#include <QString>

#include "measure/control_chart.h"

class QPainter;

namespace lumetra {

// The colours the marks are drawn in (the window's legend names them).
inline const QColor kBeyondLimitsColour{220, 30, 30};
inline const QColor kRunColour{240, 140, 0};
inline const QColor kPointColour{30, 80, 180};

// Where the plot lies inside a chart's area (room for the title and scales).
QRect capabilityPlotArea(const QRect& area);

// The histogram: bars, the tolerance band between LSL and USL, the fitted
// normal curve and the title.
void drawHistogram(QPainter& painter, const QRect& area, const gloss::Histogram& histogram,
                   const QString& title);

// Where point i of the individuals chart is drawn in area.
QPointF individualsPointPlace(const QRect& area, const gloss::IndividualsChart& chart, std::size_t i);
// The individuals chart: the readings in order, the centre line, the control
// limits, and marked points in their colours.
void drawIndividualsChart(QPainter& painter, const QRect& area, const gloss::IndividualsChart& chart,
                          const QString& title);

}  // namespace lumetra
