#pragma once
// The trend graph under the test page's list: one item per list row, one
// point per angle, joined into one line per angle. The drawing code takes a
// painter and a rectangle, so the printed report draws the same chart into
// its page.
#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QRect>
#include <QString>
#include <QWidget>
#include <vector>

namespace lumetra {

class CGraphCtrl : public QWidget {
    Q_OBJECT
public:
    struct Series {
        int id = 0;
        QColor colour;
        QString name;
        double slotWidth = 12.0;
        double scaleMaximum = 5.0;
        bool visible = true;
        int decimals = 2;
    };
    struct Point {
        double value = 0.0;
        int seriesId = 0;
        // Layout, valid only for laid-out (visible) items.
        int left = 0;
        int y = 0;
        int right = 0;
        int baseline = 0;
        int x() const { return (left + right) / 2; }
    };
    struct Item {
        QString label;
        std::vector<Point> points;
        int x = 0;  // left end of the item's first slot, once laid out
    };

    // Where the chart's parts lie in an area. The horizontal margins are
    // always kMargin. The vertical ones are kMargin too while the plot under
    // them keeps room for five scale labels; a lower area gets smaller
    // vertical margins, down to room for the Y axis' arrow above and the item
    // labels below. plot is 0 when not even that fits: then only the white
    // background (and the legend rows that fit) is drawn.
    struct Frame {
        int axisTop = 0;   // tip of the Y axis' arrow; the legend's first row
        int baseline = 0;  // the X axis
        int plot = 0;      // plot height: the scale's maximum lies this far above the baseline
    };
    // One division of the Y scale: its tick's y, the value it stands for, and
    // the label's rectangle left of the axis (empty when the label is left
    // out so that labels never overlap).
    struct ScaleMark {
        int y = 0;
        double value = 0.0;
        QRect label;
    };

    static constexpr int kMargin = 50;
    static constexpr int kArrow = 6;
    static constexpr int kItemSpacing = 12;
    static constexpr double kInitialMaximum = 5.0;
    static constexpr int kDivisions = 5;

    explicit CGraphCtrl(QWidget* parent = nullptr);

    // The next step of the scale ladder above v (v itself from 10,000,000 up).
    static double ladderStepAbove(double v);

    bool addSeries(int id, const QColor& colour, const QString& name, double slotWidth = 12.0);
    int seriesCount() const { return int(series_.size()); }
    Series& seriesAt(int position) { return series_.at(std::size_t(position)); }
    const Series* seriesById(int id) const;
    double scaleMaximum(int seriesId) const;

    int insertItem(int index, const QString& label);  // index beyond the end appends; returns the index
    bool addPoint(int item, int position, double value, int seriesId);
    bool setPoint(int item, int position, double value, int seriesId);
    bool setItemLabel(int item, const QString& label);
    bool removeItem(int item);
    void removeAll();
    int itemCount() const { return int(items_.size()); }
    const Item& itemAt(int item) const { return items_.at(std::size_t(item)); }

    int firstVisible() const { return firstVisible_; }
    void setFirstVisible(int first);
    int visibleCount() const;
    // Scrolls so that the newest item is the last visible one.
    void showLastPage();

    void setSeriesVisible(int id, bool visible);
    bool seriesVisible(int id) const;
    void setUnitText(const QString& text);
    QString unitText() const { return unitText_; }
    void setAxisTitle(const QString& text);
    void setTitle(const QString& text);

    // For the report: lay out for another rectangle than the widget, then draw.
    void setArea(const QRect& area);  // an empty rectangle returns to the widget's own
    QRect area() const;
    void relayout();
    void drawInto(QPainter& painter, const QRect& target);
    Frame frameOf(const QRect& area) const;
    // The scale of one series (by its position) in an area, bottom to top.
    std::vector<ScaleMark> scaleMarks(int seriesPosition, const QRect& area) const;
    // The legend boxes that fit in an area (one per series, or none).
    std::vector<QRect> legendBoxes(const QRect& area) const;
    int labelHeight() const;  // a line of the axis text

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

    std::vector<Series> series_;
    std::vector<Item> items_;
    int firstVisible_ = 0;
    QString unitText_ = QStringLiteral("GU");
    QString axisTitle_;
    QString title_;
    QRect customArea_;
    QFont axisFont_;
    QColor labelColour_{88, 88, 88};
    QPixmap buffer_;
    bool bufferValid_ = false;
    bool hand_ = false;
};

}  // namespace lumetra
