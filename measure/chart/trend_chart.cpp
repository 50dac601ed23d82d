/*
 * Lays out and paints a trend chart from its plain data. trendFrame fixes the vertical margins,
 * the Y axis' top and the plot height for an area, and the scale marks, legend boxes and placed
 * points are all measured from that frame. layoutTrendChart walks the items from firstVisible. It
 * gives each item a gap, then one slot for each of its points that belongs to a visible series,
 * and it stops once the cursor reaches the right end of the X axis. drawTrendChart lays the chart
 * out again on every call and paints it inside a save/restore of the painter. Nothing is cached,
 * so one chart can be drawn into areas of any size.
 */
#include "measure/chart/trend_chart.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPolygon>
#include <algorithm>
#include <cmath>

namespace lumetra {

namespace {

// Vertical distance between legend rows; with 12-pixel boxes this leaves a 5-pixel gap.
constexpr int kLegendRow = 17;
constexpr int kLegendBoxWidth = 15;
constexpr int kLegendBoxHeight = 12;
constexpr int kArrowToPlot = TrendChart::kArrow + 5;  // from the arrow's tip to the top of the scale
// Smallest top margin a low area may shrink to.
constexpr int kLeastTopMargin = 2;
// Length of a scale tick, drawn rightwards from the Y axis.
constexpr int kTick = 7;
// A point further than this from the baseline is off any page or screen; the
// bound keeps the position a well-defined int.
constexpr double kFarthestOffset = 1 << 20;

}  // namespace

// Lists several families so the font system can fall back along the list; 12 pixels, extra light.
QFont TrendChart::defaultAxisFont() {
    QFont font;
    font.setFamilies({QStringLiteral("宋体"), QStringLiteral("SimSun"), QStringLiteral("Noto Sans CJK SC"),
                      QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("DejaVu Sans")});
    font.setPixelSize(12);
    font.setWeight(QFont::ExtraLight);
    return font;
}

// Measured without a paint device. drawTrendChart measures with the painter's device instead, so
// the two heights can differ on a device of another resolution.
int TrendChart::labelHeight() const {
    return QFontMetrics(axisFont).height();
}

// Linear search: with duplicate ids the first series wins, and an unknown id gives nullptr.
const TrendSeries* TrendChart::seriesById(int id) const {
    for (const auto& s : series) {
        if (s.id == id) {
            return &s;
        }
    }
    return nullptr;
}

// Worked example with kMargin 50, kArrowToPlot 11 and th 16, so readable is 80. At height 300,
// 300-100-11 = 189 ≥ 80, so both margins stay 50 and plot = 189. At height 150, spare = 59, bottom
// = clamp(29, 20, 50) = 29 and top = clamp(30, 2, 50) = 30, giving plot = 121-30-11 = 80. At
// height 30, spare = 0, bottom = 20 and top = 2, so the baseline sits 10 below the top and plot =
// max(0, 10-2-11) = 0.
TrendFrame trendFrame(const TrendChart& chart, const QRect& a) {
    const int th = chart.labelHeight();
    const int readable = TrendChart::kDivisions * th;  // a plot this high gives each scale label its own line
    int top = TrendChart::kMargin;
    int bottom = TrendChart::kMargin;
    if (a.height() - top - bottom - kArrowToPlot < readable) {
        // Take the room from the margins, evenly, but keep the arrow's tip
        // inside and a line for the item labels under the X axis.
        const int spare = std::max(0, a.height() - kArrowToPlot - readable);
        // The bottom margin takes half the spare room, but never less than a label line plus 4
        // pixels.
        bottom = std::clamp(spare / 2, th + 4, int(TrendChart::kMargin));
        // The top margin gets whatever is left of spare. The plot may then fall below readable,
        // since the clamps win over the split.
        top = std::clamp(spare - bottom, kLeastTopMargin, int(TrendChart::kMargin));
    }
    TrendFrame f;
    f.axisTop = a.top() + top;
    f.baseline = a.top() + a.height() - bottom;
    // A negative height here means the arrow itself does not fit, so the plot is 0.
    f.plot = std::max(0, f.baseline - f.axisTop - kArrowToPlot);
    return f;
}

// Returns kDivisions marks counted up from the baseline, or none when a division would be under a
// pixel or seriesPosition is out of range. Because step is integer division, the top mark can sit
// a few pixels below the full plot height: with plot 189, step is 37 and the top mark lies 185
// above the baseline.
std::vector<TrendScaleMark> trendScaleMarks(const TrendChart& chart, int seriesPosition, const QRect& a) {
    std::vector<TrendScaleMark> marks;
    const TrendFrame f = trendFrame(chart, a);
    const int step = f.plot / TrendChart::kDivisions;
    if (step < 1 || seriesPosition < 0 || seriesPosition >= int(chart.series.size())) {
        return marks;
    }
    const double maximum = chart.series[std::size_t(seriesPosition)].scaleMaximum;
    const int th = chart.labelHeight();
    // Where the divisions lie closer than a label's height, only every
    // stride-th division from the top one down is labelled.
    int stride = 1;
    // Example: with step 10 and th 16, stride becomes 2, so only i = 5, 3 and 1 are labelled.
    while (stride < TrendChart::kDivisions && stride * step < th) {
        ++stride;
    }
    for (int i = 1; i <= TrendChart::kDivisions; ++i) {
        TrendScaleMark m;
        m.y = f.baseline - i * step;
        m.value = maximum / TrendChart::kDivisions * i;
        // The label box ends 2 pixels left of the Y axis, and the text is right-aligned into it.
        const QRect label(a.left(), m.y - th / 2, TrendChart::kMargin - 2, th);
        const bool fits = label.top() >= a.top() && label.bottom() <= a.bottom();
        if ((TrendChart::kDivisions - i) % stride == 0 && fits) {
            m.label = label;
        }
        marks.push_back(m);
    }
    return marks;
}

// Every box sits 45 pixels in from the area's right edge, with rows starting at axisTop. An empty
// QRect stands for a row that does not fit, which keeps each box's index equal to its series'
// position; drawTrendChart relies on this.
std::vector<QRect> trendLegendBoxes(const TrendChart& chart, const QRect& a) {
    std::vector<QRect> boxes;
    if (chart.series.size() < 2) {
        return boxes;
    }
    const TrendFrame f = trendFrame(chart, a);
    for (std::size_t sp = 0; sp < chart.series.size(); ++sp) {
        const QRect box(a.left() + a.width() - 45, f.axisTop + int(sp) * kLegendRow, kLegendBoxWidth,
                        kLegendBoxHeight);
        // A row that would stick out of a low area is left out.
        boxes.push_back(box.bottom() <= a.bottom() ? box : QRect());
    }
    return boxes;
}

// perItem counts every series' slot width, hidden ones included. Example: two series of width 12
// give 36 pixels per item, so a width of 500 gives (500-100)/36, which is 11. A width below the
// two margins gives 0.
int trendVisibleCount(const TrendChart& chart, int areaWidth) {
    double perItem = TrendChart::kItemSpacing;
    for (const auto& s : chart.series) {
        perItem += s.slotWidth;
    }
    return std::max(0, int((areaWidth - 2 * TrendChart::kMargin) / perItem));
}

TrendLayout layoutTrendChart(const TrendChart& chart, const QRect& a) {
    TrendLayout layout;
    layout.area = a;
    layout.frame = trendFrame(chart, a);
    // Right end of the X axis; the last item laid out may reach past it.
    layout.limit = a.left() + a.width() - TrendChart::kMargin;
    const int baseline = layout.frame.baseline;
    const int plot = layout.frame.plot;
    // Starts at the Y axis. Each item adds kItemSpacing before its first slot.
    int cursor = a.left() + TrendChart::kMargin;
    const int count = int(chart.items.size());
    // A negative firstVisible is treated as 0.
    for (int i = std::max(0, chart.firstVisible); i < count; ++i) {
        const TrendItem& item = chart.items[std::size_t(i)];
        cursor += TrendChart::kItemSpacing;
        layout.items.push_back({i, cursor});
        for (std::size_t k = 0; k < item.points.size(); ++k) {
            const TrendPoint& p = item.points[k];
            const TrendSeries* s = chart.seriesById(p.seriesId);
            // Points of hidden or unknown series get no slot, so the following slots close up.
            if (s == nullptr || !s->visible) {
                continue;
            }
            TrendPlacedPoint placed;
            placed.item = i;
            placed.position = int(k);
            placed.seriesId = p.seriesId;
            placed.left = cursor;
            placed.right = cursor + int(s->slotWidth);
            placed.baseline = baseline;
            // A scale maximum of 0 puts every point on the baseline instead of dividing by zero.
            const double scale = s->scaleMaximum != 0.0 ? plot / s->scaleMaximum : 0.0;
            // Truncates toward zero. Example: plot 189, maximum 5 and value 2.5 give 94.5, which
            // becomes 94, so y is the baseline minus 94. A negative value lands below the
            // baseline.
            const double offset = std::trunc(scale * p.value);
            // NaN or infinite values, or offsets beyond kFarthestOffset, fail this test, and such
            // points stay on the baseline.
            placed.drawable = std::isfinite(offset) && std::abs(offset) <= kFarthestOffset;
            placed.y = placed.drawable ? baseline - int(offset) : baseline;
            layout.points.push_back(placed);
            cursor = placed.right;
        }
        // Checked only after the whole item is placed, so the last item may run past limit. The
        // drawing code filters it by position.
        if (cursor >= layout.limit) {
            break;
        }
    }
    return layout;
}

void drawTrendChart(QPainter& painter, const QRect& a, const TrendChart& chart) {
    const TrendLayout layout = layoutTrendChart(chart, a);
    const int left = a.left();
    const int top = a.top();
    const int width = a.width();
    const int baseline = layout.frame.baseline;
    const int limit = layout.limit;
    const int axisX = left + TrendChart::kMargin;
    const int axisTop = layout.frame.axisTop;

    painter.save();
    // Antialiasing is off, so axes, ticks and marker squares land on whole pixels.
    painter.setRenderHint(QPainter::Antialiasing, false);
    // IntersectClip keeps any clip the caller already set, while still limiting drawing to the
    // area.
    painter.setClipRect(a, Qt::IntersectClip);
    painter.fillRect(a, Qt::white);
    painter.setFont(chart.axisFont);
    // Measured on the painter's device so that text sizes match what is really drawn, on screen or
    // on a printer.
    const QFontMetrics fm(chart.axisFont, painter.device());
    const int th = fm.height();

    // With no plot height, only the background and the legend are drawn.
    if (layout.frame.plot > 0) {
        // Unit text reading downwards just right of the Y axis; axis title;
        // chart title. Each only where it fits between the axes.
        painter.setPen(Qt::black);
        // After the rotation the text's length runs downwards, so it must end above the baseline.
        if (axisTop + 8 + fm.horizontalAdvance(chart.unitText) <= baseline) {
            painter.save();
            // Rotating by 90 turns local +y into screen -x. The line's height th therefore spans
            // screen x from axisX+8 to axisX+8+th, just right of the axis.
            painter.translate(axisX + th + 8, axisTop + 8);
            painter.rotate(90);
            painter.drawText(QPoint(0, fm.ascent()), chart.unitText);
            painter.restore();
        }
        // The axis title sits right-aligned in the line just above the X axis.
        if (baseline - th - 2 >= axisTop) {
            painter.drawText(QRect(axisX, baseline - th - 2, width - 2 * TrendChart::kMargin, th),
                             Qt::AlignRight | Qt::AlignBottom, chart.axisTitle);
        }
        // The chart title is centred in the top margin, and only when that margin holds a full
        // text line.
        if (!chart.title.isEmpty() && axisTop - top >= th) {
            painter.drawText(QRect(left, top, width, axisTop - top), Qt::AlignCenter, chart.title);
        }

        // Scale: a tick at each division and one label per visible series.
        for (std::size_t sp = 0; sp < chart.series.size(); ++sp) {
            const TrendSeries& s = chart.series[sp];
            for (const TrendScaleMark& m : trendScaleMarks(chart, int(sp), a)) {
                // A mark's y depends only on the frame, not on the series, so the ticks are drawn
                // once.
                if (sp == 0) {
                    painter.drawLine(axisX, m.y, axisX + kTick, m.y);
                }
                if (s.visible && !m.label.isEmpty()) {
                    painter.drawText(m.label, Qt::AlignRight | Qt::AlignVCenter,
                                     QString::asprintf("%1.1f", m.value));
                }
            }
        }

        // Axes with filled arrowheads.
        const int arrow = TrendChart::kArrow;
        // The black brush fills both arrowheads, and the lines ending at their tips draw the axes.
        painter.setBrush(Qt::black);
        painter.drawLine(axisX, baseline, limit, baseline);
        painter.drawPolygon(QPolygon({QPoint(limit, baseline), QPoint(limit - arrow, baseline - arrow / 2),
                                      QPoint(limit - arrow, baseline + arrow / 2)}));
        painter.drawLine(axisX, baseline, axisX, axisTop);
        painter.drawPolygon(QPolygon({QPoint(axisX, axisTop), QPoint(axisX - arrow / 2, axisTop + arrow),
                                      QPoint(axisX + arrow / 2, axisTop + arrow)}));
        // Reset so the legend's outline rectangle below stays unfilled.
        painter.setBrush(Qt::NoBrush);

        // Item labels (while the first series is drawn, visible or not),
        // then each visible series' line and markers.
        for (std::size_t sp = 0; sp < chart.series.size(); ++sp) {
            const TrendSeries& s = chart.series[sp];
            if (sp == 0) {
                // Item labels take their own pen and hang 3 pixels under the X axis. Only items
                // that start before limit get a label.
                painter.setPen(chart.labelColour);
                for (const TrendPlacedItem& item : layout.items) {
                    if (item.x < limit) {
                        painter.drawText(QPoint(item.x, baseline + 3 + fm.ascent()),
                                         chart.items[std::size_t(item.index)].label);
                    }
                }
            }
            if (!s.visible) {
                continue;
            }
            // Each visible series draws its line and markers in its own colour, 2 pixels wide.
            painter.setPen(QPen(s.colour, 2));
            QPolygon line;
            std::vector<QPoint> markers;
            // A polyline needs at least two points; a lone point keeps only its marker.
            const auto flush = [&] {
                if (line.size() > 1) {
                    painter.drawPolyline(line);
                }
                line.clear();
            };
            for (const TrendPlacedPoint& p : layout.points) {
                // A slot that reaches past the end of the X axis is skipped, even when its centre
                // lies inside.
                if (p.seriesId != s.id || p.right > limit) {
                    continue;
                }
                if (!p.drawable) {
                    // An undrawable point ends the current line piece, so the line has a gap
                    // there.
                    flush();
                    continue;
                }
                line << QPoint(p.x(), p.y);
                markers.emplace_back(p.x(), p.y);
            }
            flush();
            // Markers are drawn after the line so they sit on top of it. Each is a 3-pixel stub up
            // from the X axis plus a 6x6 square centred on the point.
            for (const QPoint& pt : markers) {
                painter.drawLine(pt.x(), baseline, pt.x(), baseline - 3);
                painter.fillRect(QRect(pt.x() - 3, pt.y() - 3, 6, 6), s.colour);
            }
        }
    }

    // Legend with the visibility mark.
    const auto boxes = trendLegendBoxes(chart, a);
    // The legend is drawn even when the plot height is 0, for the rows that fit.
    for (std::size_t sp = 0; sp < boxes.size(); ++sp) {
        const TrendSeries& s = chart.series[sp];
        const QRect& box = boxes[sp];
        if (box.isEmpty()) {
            continue;
        }
        painter.fillRect(box, s.colour);
        painter.setPen(Qt::black);
        // Shrunk by a pixel so the non-antialiased outline stays on the filled box's own pixels.
        painter.drawRect(box.adjusted(0, 0, -1, -1));
        // The mark shows that the series is visible.
        if (s.visible) {
            painter.drawText(box, Qt::AlignCenter, QStringLiteral("#"));
        }
        painter.drawText(QRect(box.right() + 6, box.top() - 2, TrendChart::kMargin, box.height() + 4),
                         Qt::AlignLeft | Qt::AlignVCenter, s.name);
    }
    // Undoes the clip, font, pen, brush and render hint set above.
    painter.restore();
}

}  // namespace lumetra
