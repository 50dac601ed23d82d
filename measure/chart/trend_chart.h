#pragma once
// The trend graph's chart as plain data, with its layout and its drawing.
// The test page's widget (CGraphCtrl) keeps one chart and paints it; the
// printed report paints a copy of it into its page, in other colours and at
// another size, without touching the widget. Both go through drawTrendChart.
#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>
#include <vector>

class QPainter;

namespace lumetra {

struct TrendSeries {
    int id = 0;
    QColor colour;
    QString name;
    double slotWidth = 12.0;
    double scaleMaximum = 5.0;
    bool visible = true;
    int decimals = 2;
};

struct TrendPoint {
    double value = 0.0;
    int seriesId = 0;
};

struct TrendItem {
    QString label;
    std::vector<TrendPoint> points;
};

struct TrendChart {
    static constexpr int kMargin = 50;
    static constexpr int kArrow = 6;
    static constexpr int kItemSpacing = 12;
    static constexpr int kDivisions = 5;

    std::vector<TrendSeries> series;
    std::vector<TrendItem> items;
    int firstVisible = 0;
    QString unitText = QStringLiteral("GU");
    QString axisTitle;
    QString title;
    QFont axisFont = defaultAxisFont();
    QColor labelColour{88, 88, 88};

    static QFont defaultAxisFont();
    int labelHeight() const;  // a line of the axis text
    const TrendSeries* seriesById(int id) const;
};

// Where the chart's parts lie in an area. The horizontal margins are always
// kMargin. The vertical ones are kMargin too while the plot under them keeps
// room for five scale labels; a lower area gets smaller vertical margins, down
// to room for the Y axis' arrow above and the item labels below. plot is 0
// when not even that fits: then only the white background (and the legend
// rows that fit) is drawn.
struct TrendFrame {
    int axisTop = 0;   // tip of the Y axis' arrow; the legend's first row
    int baseline = 0;  // the X axis
    int plot = 0;      // plot height: the scale's maximum lies this far above the baseline
};

// One division of the Y scale: its tick's y, the value it stands for, and the
// label's rectangle left of the axis (empty when the label is left out so
// that labels never overlap).
struct TrendScaleMark {
    int y = 0;
    double value = 0.0;
    QRect label;
};

// A point of a laid-out item. A point whose value cannot be drawn (not a
// number, infinite, or so far off the scale that its position is not a
// number of pixels) keeps its slot but is not drawable: no marker, and the
// series' line breaks there.
struct TrendPlacedPoint {
    int item = 0;
    int position = 0;  // among the item's points
    int seriesId = 0;
    int left = 0;
    int y = 0;
    int right = 0;
    int baseline = 0;
    bool drawable = false;
    int x() const { return (left + right) / 2; }
};

struct TrendPlacedItem {
    int index = 0;
    int x = 0;  // left end of the item's first slot
};

// Positions of the items from the first visible one to the right end of the
// plot (only those: scrolling and appending cost the same for 10 or 10,000
// rows), and of their points of visible series.
struct TrendLayout {
    QRect area;
    TrendFrame frame;
    int limit = 0;  // the right end of the X axis
    std::vector<TrendPlacedItem> items;
    std::vector<TrendPlacedPoint> points;
};

TrendFrame trendFrame(const TrendChart& chart, const QRect& area);
std::vector<TrendScaleMark> trendScaleMarks(const TrendChart& chart, int seriesPosition, const QRect& area);
// The legend boxes that fit in an area (one per series, or none below two series).
std::vector<QRect> trendLegendBoxes(const TrendChart& chart, const QRect& area);
TrendLayout layoutTrendChart(const TrendChart& chart, const QRect& area);
int trendVisibleCount(const TrendChart& chart, int areaWidth);

// Draws the whole chart (background, texts, scale, axes, lines, markers,
// labels, legend) into area, clipped to it.
void drawTrendChart(QPainter& painter, const QRect& area, const TrendChart& chart);

}  // namespace lumetra
