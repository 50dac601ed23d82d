/*
 * Paints the capability pictures, a histogram and an individuals chart, with any QPainter into a
 * given rectangle. Each picture first draws the white area, its title and the plot frame. It stops
 * there when it has no data or the plot is under 4 pixels on a side. Both pictures map values to
 * pixels through a Span. capabilityPlotArea and individualsPointPlace are the same geometry the
 * painters use, so callers can hit-test the points without drawing.
 */
#include "measure/chart/capability_chart.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace lumetra {

namespace {

// These are pixel margins around the plot: the title above, scale labels to the left and below,
// and limit labels to the right. capabilityPlotArea cuts them from a chart's area.
constexpr int kTitleHeight = 18;
constexpr int kLeftScale = 44;
constexpr int kRightRoom = 64;  // the limits' labels right of the individuals chart
constexpr int kBottomScale = 16;
constexpr int kSideRoom = 8;
constexpr double kPointRadius = 2.5;

const QColor kFrame(120, 120, 120);
const QColor kBar(160, 180, 210);
const QColor kBand(215, 240, 215);
const QColor kLimit(200, 40, 40);
const QColor kCurve(20, 40, 120);
const QColor kCentre(30, 140, 60);

// A value range for the vertical scale that is never empty nor infinite.
struct Span {
    double low = 0.0;
    double high = 1.0;
    // This maps low to plot.bottom() and high to plot.bottom() minus the height. With low 0, high
    // 10 and a plot of height 100 with bottom 200, a value of 5 lands at y 150.
    double y(double value, const QRect& plot) const {
        return plot.bottom() - (value - low) / (high - low) * plot.height();
    }
};

// Non-finite ends fall back to the default 0 to 1. Equal ends are first widened by one on each
// side. Then 8 % of the range pads each end, so low 10 and high 20 become 9.2 and 20.8, and 5 and
// 5 become 3.84 and 6.16.
Span paddedSpan(double low, double high) {
    if (!std::isfinite(low) || !std::isfinite(high))
        return {};
    if (!(high > low)) {
        low -= 1.0;
        high += 1.0;
    }
    const double pad = (high - low) * 0.08;
    return {low - pad, high + pad};
}

QString number(double value) {
    // Two decimals below 100 and one from 100 up, so 12.5 shows as "12.50" and 123.45 keeps only
    // one decimal.
    return QString::number(value, 'f', std::abs(value) >= 100.0 ? 1 : 2);
}

void drawFrameAndTitle(QPainter& painter, const QRect& area, const QRect& plot, const QString& title) {
    painter.fillRect(area, Qt::white);
    painter.setPen(Qt::black);
    painter.drawText(QRect(area.left(), area.top(), area.width(), kTitleHeight), Qt::AlignCenter, title);
    painter.setPen(kFrame);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(plot);
}

void scaleLabel(QPainter& painter, const QRect& plot, double y, const QString& text) {
    painter.setPen(Qt::black);
    painter.drawText(QRectF(plot.left() - kLeftScale, y - 8, kLeftScale - 3, 16),
                     Qt::AlignRight | Qt::AlignVCenter, text);
}

}  // namespace

QRect capabilityPlotArea(const QRect& area) {
    return area.adjusted(kLeftScale, kTitleHeight, -kRightRoom, -kBottomScale);
}

void drawHistogram(QPainter& painter, const QRect& area, const gloss::Histogram& histogram,
                   const QString& title) {
    painter.save();
    painter.setClipRect(area);
    // The histogram has no limit labels on its right. The plot therefore takes back all of
    // kRightRoom except the kSideRoom gap.
    const QRect plot = capabilityPlotArea(area).adjusted(0, 0, kRightRoom - kSideRoom, 0);
    drawFrameAndTitle(painter, area, plot, title);
    if (histogram.bins.empty() || plot.width() < 4 || plot.height() < 4) {
        painter.restore();
        return;
    }
    const double low = histogram.bins.front().low;
    const double high = histogram.bins.back().high;
    // The horizontal scale runs from the first bin's low edge to the last bin's high edge, so the
    // bins fill the plot's full width.
    auto x = [&](double value) { return plot.left() + (value - low) / (high - low) * plot.width(); };
    // The count scale's top is at least 1, and is raised to the fitted curve's peak when that peak
    // is higher. The extra 10 % keeps the tallest bar or curve peak below the frame.
    double top = double(std::max(1L, histogram.highestCount()));
    for (const gloss::CurvePoint& p : histogram.normalCurve) top = std::max(top, p.count);
    const Span counts{0.0, top * 1.1};

    // The band is inset by one pixel so that it does not paint over the frame's top and left
    // edges.
    const QRect inner = plot.adjusted(1, 1, 0, 0);
    painter.fillRect(
        QRectF(QPointF(x(histogram.lsl), inner.top()), QPointF(x(histogram.usl), inner.bottom())), kBand);
    painter.setPen(kFrame);
    painter.setBrush(kBar);
    for (const gloss::HistogramBin& bin : histogram.bins) {
        // Empty bins draw nothing, which avoids zero-height rectangles along the bottom edge.
        if (bin.count == 0)
            continue;
        painter.drawRect(QRectF(QPointF(x(bin.low), counts.y(double(bin.count), plot)),
                                QPointF(x(bin.high), plot.bottom())));
    }
    // Antialiasing is on only for the curve. The bars, frame and limit lines stay pixel-sharp.
    painter.setRenderHint(QPainter::Antialiasing, true);
    if (!histogram.normalCurve.empty()) {
        QPainterPath curve;
        curve.moveTo(x(histogram.normalCurve.front().x), counts.y(histogram.normalCurve.front().count, plot));
        for (const gloss::CurvePoint& p : histogram.normalCurve)
            curve.lineTo(x(p.x), counts.y(p.count, plot));
        painter.setPen(QPen(kCurve, 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(curve);
    }
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(kLimit, 1.0, Qt::DashLine));
    for (double limit : {histogram.lsl, histogram.usl})
        painter.drawLine(QPointF(x(limit), plot.top()), QPointF(x(limit), plot.bottom()));

    painter.setPen(Qt::black);
    const QRectF below(plot.left(), plot.bottom() + 1, plot.width(), kBottomScale);
    painter.drawText(below, Qt::AlignLeft | Qt::AlignVCenter, number(low));
    painter.drawText(below, Qt::AlignRight | Qt::AlignVCenter, number(high));
    // The limits are named inside the plot's top, beside their lines, where
    // the scale's end values below cannot meet them.
    painter.setPen(kLimit);
    const QRectF labels(plot.left() + 2, plot.top() + 1, plot.width() - 4, kBottomScale);
    painter.drawText(QRectF(x(histogram.lsl) + 2, labels.top(), 40, kBottomScale),
                     Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("LSL"));
    painter.drawText(QRectF(x(histogram.usl) - 42, labels.top(), 40, kBottomScale),
                     Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("USL"));
    // The left scale shows only 0 at the bottom and the highest bin count at that bar's height.
    scaleLabel(painter, plot, plot.bottom(), QStringLiteral("0"));
    scaleLabel(painter, plot, counts.y(double(histogram.highestCount()), plot),
               QString::number(histogram.highestCount()));
    painter.restore();
}

namespace {

Span individualsSpan(const gloss::IndividualsChart& chart) {
    // The span starts from the control limits and widens to cover every finite reading. A point
    // beyond the limits therefore stays inside the plot.
    double low = chart.lowerLimit, high = chart.upperLimit;
    for (const gloss::ChartPoint& p : chart.points) {
        if (std::isfinite(p.value)) {
            low = std::min(low, p.value);
            high = std::max(high, p.value);
        }
    }
    return paddedSpan(low, high);
}

}  // namespace

QPointF individualsPointPlace(const QRect& area, const gloss::IndividualsChart& chart, std::size_t i) {
    const QRect plot = capabilityPlotArea(area);
    const Span span = individualsSpan(chart);
    const std::size_t n = chart.points.size();
    // Points are spaced evenly, with kSideRoom kept free at each end. With five points and a plot
    // 216 wide, the step is (216 − 16) / 4 = 50, so point 2 sits 108 pixels right of the plot's
    // left edge. A single point is centred.
    const double step = n > 1 ? double(plot.width() - 2 * kSideRoom) / double(n - 1) : 0.0;
    const double x = n > 1 ? plot.left() + kSideRoom + step * double(i) : plot.center().x();
    // An index past the last point gets the centre line's height.
    const double value = i < n ? chart.points[i].value : chart.centre;
    return {x, span.y(value, plot)};
}

void drawIndividualsChart(QPainter& painter, const QRect& area, const gloss::IndividualsChart& chart,
                          const QString& title) {
    painter.save();
    painter.setClipRect(area);
    const QRect plot = capabilityPlotArea(area);
    drawFrameAndTitle(painter, area, plot, title);
    if (chart.points.empty() || plot.width() < 4 || plot.height() < 4) {
        painter.restore();
        return;
    }
    const Span span = individualsSpan(chart);
    auto line = [&](double value, const QColor& colour, Qt::PenStyle style, const QString& label) {
        const double y = span.y(value, plot);
        painter.setPen(QPen(colour, 1.0, style));
        painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        painter.drawText(QRectF(plot.right() + 3, y - 8, kRightRoom - 3, 16),
                         Qt::AlignLeft | Qt::AlignVCenter, label + QLatin1Char(' ') + number(value));
    };
    line(chart.centre, kCentre, Qt::SolidLine, QStringLiteral("CL"));
    if (chart.hasLimits) {
        line(chart.upperLimit, kLimit, Qt::DashLine, QStringLiteral("UCL"));
        line(chart.lowerLimit, kLimit, Qt::DashLine, QStringLiteral("LCL"));
    }
    scaleLabel(painter, plot, plot.top(), number(span.high));
    scaleLabel(painter, plot, plot.bottom(), number(span.low));

    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(kPointColour, 1.0));
    // Each segment joins two neighbouring finite readings, so a non-finite reading leaves a gap on
    // both sides of it.
    for (std::size_t i = 1; i < chart.points.size(); ++i) {
        if (std::isfinite(chart.points[i - 1].value) && std::isfinite(chart.points[i].value))
            painter.drawLine(individualsPointPlace(area, chart, i - 1),
                             individualsPointPlace(area, chart, i));
    }
    // Marked points last, bigger, so that no line crosses them.
    for (int pass = 0; pass < 2; ++pass) {
        for (std::size_t i = 0; i < chart.points.size(); ++i) {
            const gloss::ChartPoint& p = chart.points[i];
            // Pass 0 draws the unmarked points and pass 1 draws the marked ones. Non-finite
            // readings are drawn in neither pass.
            const bool marked = p.beyondLimits || p.inRun;
            if (marked != (pass == 1) || !std::isfinite(p.value))
                continue;
            // A point both beyond the limits and in a run takes the beyond-limits colour.
            const QColor colour = p.beyondLimits ? kBeyondLimitsColour : p.inRun ? kRunColour : kPointColour;
            painter.setPen(colour);
            painter.setBrush(colour);
            // Marked points get 1.6 times the radius: 2.5 becomes 4.0.
            const double r = marked ? kPointRadius * 1.6 : kPointRadius;
            painter.drawEllipse(individualsPointPlace(area, chart, i), r, r);
        }
    }
    painter.restore();
}

}  // namespace lumetra
