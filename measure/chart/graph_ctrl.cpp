/*
 * Implements the trend graph widget. It keeps a TrendChart as plain data, a TrendLayout computed
 * from that data for hit-testing, and a pixmap of the last drawing. Every mutator edits the chart,
 * then calls relayout() so that clicks and tooltips match the new positions, and then calls
 * changed(). changed() marks the pixmap stale and schedules a repaint. Mouse handlers use the
 * layout to find points and legend boxes. They toggle series or report clicks through signals.
 */
#include "measure/chart/graph_ctrl.h"

#include <QEvent>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <algorithm>
#include <array>
#include <cmath>

namespace lumetra {

namespace {

// These are the ascending values the vertical scale's maximum can take.
constexpr std::array<double, 22> kLadder = {0.1,    1,      5,       10,      25,      50,      100,   200,
                                            500,    1000,   2000,    5000,    10000,   20000,   50000, 100000,
                                            200000, 500000, 1000000, 2000000, 5000000, 10000000};

QString formatValue(double value, int decimals) {
    // The precision is clamped to between 0 and 2 decimals.
    return QString::asprintf("%1.*f", std::clamp(decimals, 0, 2), value);
}

}  // namespace

CGraphCtrl::CGraphCtrl(QWidget* parent) : QWidget(parent) {
    // Tracking delivers moves with no button pressed, so the hand cursor can follow hovering.
    setMouseTracking(true);
    // The pixmap drawn in paintEvent covers the whole widget, so Qt need not erase the background
    // first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

double CGraphCtrl::ladderStepAbove(double v) {
    for (double step : kLadder) {
        // This returns the first step strictly above v: 7 gives 10, and 10 gives 25.
        if (step > v) {
            return step;
        }
    }
    return v;
}

// A duplicate id is refused and leaves the chart unchanged.
bool CGraphCtrl::addSeries(int id, const QColor& colour, const QString& name, double slotWidth) {
    if (findSeries(id) != nullptr) {
        return false;
    }
    Series s;
    s.id = id;
    s.colour = colour;
    s.name = name;
    s.slotWidth = slotWidth;
    chart_.series.push_back(s);
    relayout();
    changed();
    return true;
}

CGraphCtrl::Series* CGraphCtrl::findSeries(int id) {
    for (auto& s : chart_.series) {
        if (s.id == id) {
            return &s;
        }
    }
    return nullptr;
}

double CGraphCtrl::scaleMaximum(int seriesId) const {
    const Series* s = seriesById(seriesId);
    return s != nullptr ? s->scaleMaximum : 0.0;
}

// A value that is not finite (a damaged file, a failed reading) never sets
// the scale: it would make every other point undrawable.
void CGraphCtrl::raiseMaximum(Series& series, double value, bool strictly) {
    if (!std::isfinite(value)) {
        return;
    }
    // Suppose the maximum is 10 and the value is also 10. The non-strict test used by addPoint
    // raises the maximum to 25, while the strict test used by setPoint keeps it at 10.
    const bool raise = strictly ? value > series.scaleMaximum : value >= series.scaleMaximum;
    if (raise) {
        series.scaleMaximum = ladderStepAbove(value);
    }
}

int CGraphCtrl::insertItem(int index, const QString& label) {
    // A negative index, or one past the end, appends the item.
    if (index < 0 || index > itemCount()) {
        index = itemCount();
    }
    Item item;
    item.label = label;
    chart_.items.insert(chart_.items.begin() + index, std::move(item));
    relayout();
    changed();
    return index;
}

bool CGraphCtrl::addPoint(int item, int position, double value, int seriesId) {
    Series* series = findSeries(seriesId);
    if (item < 0 || item >= itemCount() || series == nullptr) {
        return false;
    }
    auto& points = chart_.items[std::size_t(item)].points;
    // A position equal to the point count appends the point.
    if (position < 0 || position > int(points.size())) {
        return false;
    }
    Point p;
    p.value = value;
    p.seriesId = seriesId;
    points.insert(points.begin() + position, p);
    raiseMaximum(*series, value, false);
    // All lines share one scale after an addition. Taking the largest maximum
    // (rather than the added point's own) keeps a series that a view switch
    // raised alone from being squeezed below its own points.
    double shared = 0.0;
    for (const auto& s : chart_.series) {
        shared = std::max(shared, s.scaleMaximum);
    }
    for (auto& s : chart_.series) {
        s.scaleMaximum = shared;
    }
    relayout();
    changed();
    return true;
}

bool CGraphCtrl::setPoint(int item, int position, double value, int seriesId) {
    Series* series = findSeries(seriesId);
    if (item < 0 || item >= itemCount() || series == nullptr) {
        return false;
    }
    auto& points = chart_.items[std::size_t(item)].points;
    // Only an existing point of the same series can be set. setPoint may raise its own series'
    // maximum but does not re-share it.
    if (position < 0 || position >= int(points.size()) ||
        points[std::size_t(position)].seriesId != seriesId) {
        return false;
    }
    points[std::size_t(position)].value = value;
    raiseMaximum(*series, value, true);
    relayout();
    changed();
    return true;
}

bool CGraphCtrl::setItemLabel(int item, const QString& label) {
    if (item < 0 || item >= itemCount()) {
        return false;
    }
    chart_.items[std::size_t(item)].label = label;
    changed();
    return true;
}

bool CGraphCtrl::removeItem(int item) {
    if (item < 0 || item >= itemCount()) {
        return false;
    }
    // Each series with a point in the removed item falls back to kInitialMaximum. It climbs again
    // only as points are added or set.
    for (const auto& p : chart_.items[std::size_t(item)].points) {
        if (Series* s = findSeries(p.seriesId)) {
            s->scaleMaximum = kInitialMaximum;
        }
    }
    chart_.items.erase(chart_.items.begin() + item);
    // With three items, firstVisible at 2, and one item removed, firstVisible moves to 1, the new
    // last item.
    if (chart_.firstVisible > 0 && chart_.firstVisible >= itemCount()) {
        chart_.firstVisible = std::max(0, itemCount() - 1);
    }
    relayout();
    changed();
    return true;
}

void CGraphCtrl::removeAll() {
    chart_.items.clear();
    for (auto& s : chart_.series) {
        s.scaleMaximum = kInitialMaximum;
    }
    chart_.firstVisible = 0;
    relayout();
    changed();
}

void CGraphCtrl::setFirstVisible(int first) {
    // Setting the same value again returns early without any relayout or repaint.
    first = std::clamp(first, 0, std::max(0, itemCount()));
    if (first == chart_.firstVisible) {
        return;
    }
    chart_.firstVisible = first;
    relayout();
    changed();
}

int CGraphCtrl::visibleCount() const {
    return trendVisibleCount(chart_, width());
}

void CGraphCtrl::showLastPage() {
    // With 30 items and 12 fitting in the width, the first visible item becomes 18.
    setFirstVisible(std::max(0, itemCount() - visibleCount()));
}

void CGraphCtrl::setSeriesVisible(int id, bool visible) {
    if (Series* s = findSeries(id)) {
        s->visible = visible;
        relayout();
        changed();
    }
}

bool CGraphCtrl::seriesVisible(int id) const {
    const Series* s = seriesById(id);
    return s != nullptr && s->visible;
}

void CGraphCtrl::setUnitText(const QString& text) {
    chart_.unitText = text;
    changed();
}

void CGraphCtrl::setAxisTitle(const QString& text) {
    chart_.axisTitle = text;
    changed();
}

void CGraphCtrl::setTitle(const QString& text) {
    chart_.title = text;
    changed();
}

void CGraphCtrl::relayout() {
    layout_ = layoutTrendChart(chart_, rect());
}

const TrendPlacedPoint* CGraphCtrl::placedPoint(int item, int position) const {
    for (const auto& p : layout_.points) {
        if (p.item == item && p.position == position) {
            return &p;
        }
    }
    return nullptr;
}

int CGraphCtrl::placedItemX(int item) const {
    for (const auto& placed : layout_.items) {
        if (placed.index == item) {
            return placed.x;
        }
    }
    return -1;
}

void CGraphCtrl::drawInto(QPainter& painter, const QRect& target) const {
    drawTrendChart(painter, target, chart_);
}

bool CGraphCtrl::pointAt(const QPoint& pos, int* item, int* position) const {
    // A plot height of zero or less means the layout placed nothing to hit.
    if (layout_.frame.plot <= 0) {
        return false;  // no points are drawn
    }
    for (const TrendPlacedPoint& p : layout_.points) {
        // Points that cannot be drawn, or that lie past the layout's right limit, cannot be hit.
        if (!p.drawable || p.right > layout_.limit) {
            continue;
        }
        // The hit area is the point's slot, running from its value down or up to the baseline, so
        // clicking anywhere on the bar counts. The right edge is exclusive. The first match in
        // layout order wins.
        const QRect slot =
            QRect(QPoint(p.left, std::min(p.y, p.baseline)), QPoint(p.right - 1, std::max(p.y, p.baseline)));
        if (slot.contains(pos)) {
            if (item != nullptr) {
                *item = p.item;
            }
            if (position != nullptr) {
                *position = p.position;
            }
            return true;
        }
    }
    return false;
}

int CGraphCtrl::legendAt(const QPoint& pos) const {
    const auto boxes = legendBoxes(rect());
    for (std::size_t sp = 0; sp < boxes.size(); ++sp) {
        if (boxes[sp].contains(pos)) {
            // Legend boxes come one per series, in the same order as the series, so the box index
            // is the series position.
            return int(sp);
        }
    }
    return -1;
}

QString CGraphCtrl::pointText(int item, int position) const {
    if (item < 0 || item >= itemCount()) {
        return {};
    }
    const Item& it = chart_.items[std::size_t(item)];
    if (position < 0 || position >= int(it.points.size())) {
        return {};
    }
    const Point& p = it.points[std::size_t(position)];
    const Series* s = seriesById(p.seriesId);
    const QString name = s != nullptr ? s->name : QString();
    // This gives, for example, "A[7]: 12.30". A point whose series is missing gets an empty name
    // and two decimals.
    return QStringLiteral("%1[%2]: %3")
        .arg(name, it.label, formatValue(p.value, s != nullptr ? s->decimals : 2));
}

void CGraphCtrl::changed() {
    bufferValid_ = false;
    update();
}

void CGraphCtrl::paintEvent(QPaintEvent*) {
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    // The buffer is sized in device pixels, so it stays sharp on high-DPI screens. It is redrawn
    // only when the chart changed or the size or pixel ratio did.
    if (!bufferValid_ || buffer_.size() != pixels) {
        buffer_ = QPixmap(pixels);
        buffer_.setDevicePixelRatio(ratio);
        QPainter bp(&buffer_);
        drawTrendChart(bp, rect(), chart_);
        bufferValid_ = true;
    }
    QPainter p(this);
    p.drawPixmap(0, 0, buffer_);
}

void CGraphCtrl::resizeEvent(QResizeEvent*) {
    relayout();
    changed();
}

void CGraphCtrl::mouseMoveEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    const bool over = pointAt(pos, nullptr, nullptr) || legendAt(pos) >= 0;
    // The cursor is touched only when hovering starts or stops, not on every move.
    if (over != hand_) {
        hand_ = over;
        if (over) {
            setCursor(Qt::PointingHandCursor);
        } else {
            unsetCursor();
        }
    }
}

void CGraphCtrl::leaveEvent(QEvent*) {
    hand_ = false;
    unsetCursor();
}

void CGraphCtrl::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    if (event->button() == Qt::LeftButton) {
        const int legend = legendAt(pos);
        if (legend >= 0) {
            // This changes visibility directly rather than through setSeriesVisible, so the signal
            // below reports the new state.
            Series& s = chart_.series[std::size_t(legend)];
            s.visible = !s.visible;
            relayout();
            changed();
            emit seriesToggled(s.id, s.visible);
            return;
        }
        const QRect a = rect();
        const Frame frame = frameOf(a);
        // The click area spans the full width between the margins, from the axis top down to the
        // baseline.
        const QRect plot(a.left() + kMargin, frame.axisTop, a.width() - 2 * kMargin,
                         frame.baseline - frame.axisTop);
        if (plot.contains(pos)) {
            emit plotClicked(pos.x());
        }
    } else if (event->button() == Qt::RightButton) {
        int item = -1;
        int position = -1;
        int seriesId = -1;
        if (pointAt(pos, &item, &position)) {
            seriesId = chart_.items[std::size_t(item)].points[std::size_t(position)].seriesId;
        }
        // A right click away from any point emits -1 for both the item and the series.
        emit rightClicked(item, seriesId);
    }
}

bool CGraphCtrl::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        int item = -1;
        int position = -1;
        if (pointAt(help->pos(), &item, &position)) {
            QToolTip::showText(help->globalPos(), pointText(item, position), this);
        } else {
            QToolTip::hideText();
            // With no point under the cursor, any tooltip is hidden. The event still counts as
            // handled, so the base class shows none of its own.
            event->ignore();
        }
        return true;
    }
    return QWidget::event(event);
}

}  // namespace lumetra
