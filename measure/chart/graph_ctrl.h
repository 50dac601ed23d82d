#pragma once
// The trend graph under the test page's list: one item per list row, one
// point per angle, joined into one line per angle. The chart itself is plain
// data (TrendChart) drawn by drawTrendChart, so the printed report draws a
// copy of it into its page without touching this widget.
#include <QPixmap>
#include <QRect>
#include <QString>
#include <QWidget>
#include <vector>

#include "measure/chart/trend_chart.h"

namespace lumetra {

class CGraphCtrl : public QWidget {
    Q_OBJECT
public:
    using Series = TrendSeries;
    using Point = TrendPoint;
    using Item = TrendItem;
    using Frame = TrendFrame;
    using ScaleMark = TrendScaleMark;

    static constexpr int kMargin = TrendChart::kMargin;
    static constexpr int kArrow = TrendChart::kArrow;
    static constexpr int kItemSpacing = TrendChart::kItemSpacing;
    static constexpr double kInitialMaximum = 5.0;
    static constexpr int kDivisions = TrendChart::kDivisions;

    explicit CGraphCtrl(QWidget* parent = nullptr);

    // The next step of the scale ladder above v (v itself from 10,000,000 up).
    static double ladderStepAbove(double v);

    bool addSeries(int id, const QColor& colour, const QString& name, double slotWidth = 12.0);
    int seriesCount() const { return int(chart_.series.size()); }
    const Series& seriesAt(int position) const { return chart_.series.at(std::size_t(position)); }
    const Series* seriesById(int id) const { return chart_.seriesById(id); }
    double scaleMaximum(int seriesId) const;

    int insertItem(int index, const QString& label);  // index beyond the end appends; returns the index
    bool addPoint(int item, int position, double value, int seriesId);
    bool setPoint(int item, int position, double value, int seriesId);
    bool setItemLabel(int item, const QString& label);
    bool removeItem(int item);
    void removeAll();
    int itemCount() const { return int(chart_.items.size()); }
    const Item& itemAt(int item) const { return chart_.items.at(std::size_t(item)); }

    int firstVisible() const { return chart_.firstVisible; }
    void setFirstVisible(int first);
    int visibleCount() const;
    // Scrolls so that the newest item is the last visible one.
    void showLastPage();

    void setSeriesVisible(int id, bool visible);
    bool seriesVisible(int id) const;
    void setUnitText(const QString& text);
    QString unitText() const { return chart_.unitText; }
    void setAxisTitle(const QString& text);
    void setTitle(const QString& text);

    // The chart as it is shown, for drawing elsewhere (the printed report).
    const TrendChart& chart() const { return chart_; }
    // Draws the chart into any painter at any rectangle; the widget's own
    // layout stays as it is.
    void drawInto(QPainter& painter, const QRect& target) const;
    // Recomputes the widget's own layout (done after every change and resize).
    void relayout();
    // Where a point lies on the widget, or null when its item is not laid out
    // or its series is hidden.
    const TrendPlacedPoint* placedPoint(int item, int position) const;
    int placedItemX(int item) const;  // -1 when not laid out
    Frame frameOf(const QRect& area) const { return trendFrame(chart_, area); }
    // The scale of one series (by its position) in an area, bottom to top.
    std::vector<ScaleMark> scaleMarks(int seriesPosition, const QRect& area) const {
        return trendScaleMarks(chart_, seriesPosition, area);
    }
    // The legend boxes that fit in an area (one per series, or none).
    std::vector<QRect> legendBoxes(const QRect& area) const { return trendLegendBoxes(chart_, area); }
    int labelHeight() const { return chart_.labelHeight(); }

    // The point under a position (item and position among its points), or false.
    bool pointAt(const QPoint& pos, int* item, int* position) const;
    int legendAt(const QPoint& pos) const;  // series position or -1
    QString pointText(int item, int position) const;

signals:
    void plotClicked(int x);
    void rightClicked(int item, int seriesId);
    void seriesToggled(int id, bool visible);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    Series* findSeries(int id);
    void raiseMaximum(Series& series, double value, bool strictly);
    void changed();

    TrendChart chart_;
    TrendLayout layout_;
    QPixmap buffer_;
    bool bufferValid_ = false;
    bool hand_ = false;
};

}  // namespace lumetra
