/*
 * Draws a scrollable line chart in a widget: items run along the X axis, and each item holds
 * points that belong to named, coloured series. Each series has its own scale maximum, which
 * climbs a fixed ladder as values grow. relayout turns values into pixel positions starting at
 * firstVisible_ and must run after every change to items, series, visibility, scroll position or
 * area. changed() marks the cached pixmap stale and schedules a repaint. drawInto renders into
 * either the widget or a foreign rectangle for printing, and the mouse hit tests reuse the
 * geometry that relayout stored.
 */
#include "graph_ctrl.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>
#include <QToolTip>
#include <algorithm>
#include <array>
#include <cmath>

namespace lumetra {

namespace {

// ladderStepAbove picks a raised scale maximum from this ascending list; values at or above the
// last entry keep their own value.
constexpr std::array<double, 22> kLadder = {0.1,    1,      5,       10,      25,      50,      100,   200,
                                            500,    1000,   2000,    5000,    10000,   20000,   50000, 100000,
                                            200000, 500000, 1000000, 2000000, 5000000, 10000000};
// Vertical distance between legend rows, followed by the size of a legend colour box.
constexpr int kLegendRow = 17;
constexpr int kLegendBoxWidth = 15;
constexpr int kLegendBoxHeight = 12;
// Space between the top of the Y axis and the top of the scale.
constexpr int kArrowToPlot = CGraphCtrl::kArrow + 5;  // from the arrow's tip to the top of the scale
// Lowest top margin allowed when a low area takes room from the margins.
constexpr int kLeastTopMargin = 2;
// Length of the tick marks on the Y axis, in pixels.
constexpr int kTick = 7;

QString formatValue(double value, int decimals) {
    // Decimal places are clamped to 0–2, so a series that asks for 5 decimals still gets 2: for
    // example, 12.345 with 1 decimal shows as 12.3.
    return QString::asprintf("%1.*f", std::clamp(decimals, 0, 2), value);
}

}  // namespace

CGraphCtrl::CGraphCtrl(QWidget* parent) : QWidget(parent) {
    // Mouse tracking delivers moves without a pressed button, which the cursor change needs. The
    // opaque-paint attribute is set because paintEvent covers the widget with the buffered pixmap.
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Font families are tried in order until one is available.
    axisFont_.setFamilies({QStringLiteral("宋体"), QStringLiteral("SimSun"),
                           QStringLiteral("Noto Sans CJK SC"), QStringLiteral("WenQuanYi Micro Hei"),
                           QStringLiteral("DejaVu Sans")});
    axisFont_.setPixelSize(12);
    axisFont_.setWeight(QFont::ExtraLight);
}

// Returns the first step strictly greater than v: 37 gives 50, and exactly 50 gives 100. Beyond
// the last step, v itself is returned.
double CGraphCtrl::ladderStepAbove(double v) {
    for (double step : kLadder) {
        if (step > v) {
            return step;
        }
    }
    return v;
}

bool CGraphCtrl::addSeries(int id, const QColor& colour, const QString& name, double slotWidth) {
    // Series ids must be unique; adding a duplicate does nothing and returns false.
    if (findSeries(id) != nullptr) {
        return false;
    }
    Series s;
    s.id = id;
    s.colour = colour;
    s.name = name;
    s.slotWidth = slotWidth;
    series_.push_back(s);
    relayout();
    changed();
    return true;
}

CGraphCtrl::Series* CGraphCtrl::findSeries(int id) {
    for (auto& s : series_) {
        if (s.id == id) {
            return &s;
        }
    }
    return nullptr;
}

const CGraphCtrl::Series* CGraphCtrl::seriesById(int id) const {
    // Reuses the non-const lookup; the result is returned as a const pointer.
    return const_cast<CGraphCtrl*>(this)->findSeries(id);
}

double CGraphCtrl::scaleMaximum(int seriesId) const {
    const Series* s = seriesById(seriesId);
    return s != nullptr ? s->scaleMaximum : 0.0;
}

void CGraphCtrl::raiseMaximum(Series& series, double value, bool strictly) {
    // With strictly false, a value equal to the maximum still raises it: with maximum 100, a value
    // of 100 gives 200 when added but stays 100 when set.
    const bool raise = strictly ? value > series.scaleMaximum : value >= series.scaleMaximum;
    if (raise) {
        series.scaleMaximum = ladderStepAbove(value);
    }
}

int CGraphCtrl::insertItem(int index, const QString& label) {
    // An out-of-range index appends the item. The index actually used is returned.
    if (index < 0 || index > itemCount()) {
        index = itemCount();
    }
    Item item;
    item.label = label;
    items_.insert(items_.begin() + index, std::move(item));
    relayout();
    changed();
    return index;
}

bool CGraphCtrl::addPoint(int item, int position, double value, int seriesId) {
    Series* series = findSeries(seriesId);
    if (item < 0 || item >= itemCount() || series == nullptr) {
        return false;
    }
    auto& points = items_[std::size_t(item)].points;
    // The position may equal the point count, which appends the point to the item.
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
    for (const auto& s : series_) {
        shared = std::max(shared, s.scaleMaximum);
    }
    for (auto& s : series_) {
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
    auto& points = items_[std::size_t(item)].points;
    // Only a point that already belongs to the given series can be changed; a mismatched id leaves
    // it untouched.
    if (position < 0 || position >= int(points.size()) ||
        points[std::size_t(position)].seriesId != seriesId) {
        return false;
    }
    points[std::size_t(position)].value = value;
    // Unlike addPoint, only this series' maximum can rise here, so the series' scales may drift
    // apart until the next addition.
    raiseMaximum(*series, value, true);
    relayout();
    changed();
    return true;
}

bool CGraphCtrl::setItemLabel(int item, const QString& label) {
    if (item < 0 || item >= itemCount()) {
        return false;
    }
    // Labels do not affect positions, so no relayout is needed.
    items_[std::size_t(item)].label = label;
    changed();
    return true;
}

bool CGraphCtrl::removeItem(int item) {
    if (item < 0 || item >= itemCount()) {
        return false;
    }
    // Each series with a point on the removed item falls back to kInitialMaximum rather than being
    // recomputed from its remaining points; later additions raise it again.
    for (const auto& p : items_[std::size_t(item)].points) {
        if (Series* s = findSeries(p.seriesId)) {
            s->scaleMaximum = kInitialMaximum;
        }
    }
    items_.erase(items_.begin() + item);
    // If the scroll position now lies past the end, it moves to the last remaining item, or to 0
    // when none are left.
    if (firstVisible_ > 0 && firstVisible_ >= itemCount()) {
        firstVisible_ = std::max(0, itemCount() - 1);
    }
    relayout();
    changed();
    return true;
}

void CGraphCtrl::removeAll() {
    items_.clear();
    for (auto& s : series_) {
        s.scaleMaximum = kInitialMaximum;
    }
    firstVisible_ = 0;
    relayout();
    changed();
}

void CGraphCtrl::setFirstVisible(int first) {
    // The range includes itemCount itself, a position that lays out no item.
    first = std::clamp(first, 0, std::max(0, itemCount()));
    if (first == firstVisible_) {
        return;
    }
    firstVisible_ = first;
    relayout();
    changed();
}

int CGraphCtrl::visibleCount() const {
    // Counts every series' slot width, including hidden ones. For example, if the space between
    // the margins is 600 pixels and the spacing plus slot widths come to 30, then 20 items fit.
    double perItem = kItemSpacing;
    for (const auto& s : series_) {
        perItem += s.slotWidth;
    }
    const int count = int((area().width() - 2 * kMargin) / perItem);
    return std::max(0, count);
}

void CGraphCtrl::showLastPage() {
    // Scrolls so that the last items fill the visible width, or to the start when everything fits.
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
    unitText_ = text;
    changed();
}

void CGraphCtrl::setAxisTitle(const QString& text) {
    axisTitle_ = text;
    changed();
}

void CGraphCtrl::setTitle(const QString& text) {
    title_ = text;
    changed();
}

void CGraphCtrl::setArea(const QRect& area) {
    // Only a valid rectangle replaces the widget's own rect; an invalid one restores it. Positions
    // are not recomputed here, so relayout must follow before the next hit test.
    customArea_ = area;
    changed();
}

QRect CGraphCtrl::area() const {
    return customArea_.isValid() ? customArea_ : rect();
}

int CGraphCtrl::labelHeight() const {
    return QFontMetrics(axisFont_).height();
}

CGraphCtrl::Frame CGraphCtrl::frameOf(const QRect& a) const {
    const int th = labelHeight();
    // Used to decide whether the margins must give up room for the plot.
    const int readable = kDivisions * th;  // a plot this high gives each scale label its own line
    int top = kMargin;
    int bottom = kMargin;
    // In a low area the margins shrink. The bottom keeps at least a label line plus 4 pixels, and
    // the top keeps at least kLeastTopMargin.
    if (a.height() - top - bottom - kArrowToPlot < readable) {
        // Take the room from the margins, evenly, but keep the arrow's tip
        // inside and a line for the item labels under the X axis.
        const int spare = std::max(0, a.height() - kArrowToPlot - readable);
        bottom = std::clamp(spare / 2, th + 4, kMargin);
        top = std::clamp(spare - bottom, kLeastTopMargin, kMargin);
    }
    Frame f;
    f.axisTop = a.top() + top;
    f.baseline = a.top() + a.height() - bottom;
    // A zero plot height means nothing but the legend is drawn and no point can be hit.
    f.plot = std::max(0, f.baseline - f.axisTop - kArrowToPlot);
    return f;
}

std::vector<CGraphCtrl::ScaleMark> CGraphCtrl::scaleMarks(int seriesPosition, const QRect& a) const {
    std::vector<ScaleMark> marks;
    const Frame f = frameOf(a);
    // Divisions are whole pixels, so any remainder of the plot height stays unused above the top
    // division.
    const int step = f.plot / kDivisions;
    if (step < 1 || seriesPosition < 0 || seriesPosition >= seriesCount()) {
        return marks;
    }
    const double maximum = series_[std::size_t(seriesPosition)].scaleMaximum;
    const int th = labelHeight();
    // Where the divisions lie closer than a label's height, only every
    // stride-th division from the top one down is labelled.
    int stride = 1;
    // Finds the smallest stride whose spacing reaches a label height. For example, with step 6 and
    // a label height of 14, stride becomes 3, so the top division and every third one below it are
    // labelled.
    while (stride < kDivisions && stride * step < th) {
        ++stride;
    }
    for (int i = 1; i <= kDivisions; ++i) {
        ScaleMark m;
        m.y = f.baseline - i * step;
        // Each division adds an equal share of the maximum: with maximum 100 and 5 divisions, the
        // third mark reads 60.
        m.value = maximum / kDivisions * i;
        const QRect label(a.left(), m.y - th / 2, kMargin - 2, th);
        // A label that would leave the area is dropped; the tick is still kept.
        const bool fits = label.top() >= a.top() && label.bottom() <= a.bottom();
        if ((kDivisions - i) % stride == 0 && fits) {
            m.label = label;
        }
        marks.push_back(m);
    }
    return marks;
}

std::vector<QRect> CGraphCtrl::legendBoxes(const QRect& a) const {
    std::vector<QRect> boxes;
    // A single series gets no legend, so neither a legend box nor a toggle click is possible.
    if (series_.size() < 2) {
        return boxes;
    }
    const Frame f = frameOf(a);
    for (std::size_t sp = 0; sp < series_.size(); ++sp) {
        const QRect box(a.left() + a.width() - 45, f.axisTop + int(sp) * kLegendRow, kLegendBoxWidth,
                        kLegendBoxHeight);
        // A row that would stick out of a low area is left out.
        boxes.push_back(box.bottom() <= a.bottom() ? box : QRect());
    }
    return boxes;
}

// Only the items from the first visible one to the right end of the plot get
// positions: scrolling and appending then cost the same for 10 or 10,000 rows.
void CGraphCtrl::relayout() {
    // Only visible series take up width, and a hidden series' points keep their old positions.
    const QRect a = area();
    const Frame frame = frameOf(a);
    const int baseline = frame.baseline;
    const int plot = frame.plot;
    const int limit = a.left() + a.width() - kMargin;
    int cursor = a.left() + kMargin;
    for (int i = firstVisible_; i < itemCount(); ++i) {
        Item& item = items_[std::size_t(i)];
        cursor += kItemSpacing;
        item.x = cursor;
        for (auto& p : item.points) {
            const Series* s = findSeries(p.seriesId);
            if (s == nullptr || !s->visible) {
                continue;
            }
            p.left = cursor;
            p.right = cursor + int(s->slotWidth);
            p.baseline = baseline;
            const double scale = s->scaleMaximum != 0.0 ? plot / s->scaleMaximum : 0.0;
            // The value is scaled to the plot height and truncated: with plot 200, maximum 100 and
            // value 37, the point sits 74 pixels above the baseline. A maximum of zero puts every
            // point on the baseline.
            p.y = baseline - int(std::trunc(scale * p.value));
            cursor = p.right;
        }
        // Layout stops after the first item that reaches the right end; items after it keep the
        // positions of an earlier layout.
        if (cursor >= limit) {
            break;
        }
    }
}

void CGraphCtrl::drawInto(QPainter& painter, const QRect& target) {
    const QRect previous = customArea_;
    // A different target temporarily becomes the area, so that layout and frame match it. The
    // previous area and layout are restored at the end.
    const bool foreign = target != area();
    if (foreign) {
        customArea_ = target;
        relayout();
    }
    const QRect a = target;
    const int left = a.left();
    const int top = a.top();
    const int width = a.width();
    const Frame frame = frameOf(a);
    const int baseline = frame.baseline;
    const int limit = left + width - kMargin;
    const int axisX = left + kMargin;
    const int axisTop = frame.axisTop;

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setClipRect(a);
    painter.fillRect(a, Qt::white);
    painter.setFont(axisFont_);
    // The metrics are tied to the painter's device, so text sizes match the target, for example a
    // printer.
    const QFontMetrics fm(axisFont_, painter.device());
    const int th = fm.height();

    if (frame.plot > 0) {
        // Unit text reading downwards just right of the Y axis; axis title;
        // chart title. Each only where it fits between the axes.
        painter.setPen(Qt::black);
        // The unit text is drawn rotated to read downwards, and only when its full length fits
        // between the top of the axis and the baseline.
        if (axisTop + 8 + fm.horizontalAdvance(unitText_) <= baseline) {
            painter.save();
            painter.translate(axisX + th + 8, axisTop + 8);
            painter.rotate(90);
            painter.drawText(QPoint(0, fm.ascent()), unitText_);
            painter.restore();
        }
        if (baseline - th - 2 >= axisTop) {
            painter.drawText(QRect(axisX, baseline - th - 2, width - 2 * kMargin, th),
                             Qt::AlignRight | Qt::AlignBottom, axisTitle_);
        }
        // The title uses the top margin, so it appears only when that margin can hold a text line.
        if (!title_.isEmpty() && axisTop - top >= th) {
            painter.drawText(QRect(left, top, width, axisTop - top), Qt::AlignCenter, title_);
        }

        // Scale: a tick at each division and one label per visible series.
        for (std::size_t sp = 0; sp < series_.size(); ++sp) {
            const Series& s = series_[sp];
            const auto marks = scaleMarks(int(sp), a);
            for (const ScaleMark& m : marks) {
                // Ticks are drawn once, from the first series' marks. All series share the frame,
                // so their mark positions coincide; only the label values differ.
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
        painter.setBrush(Qt::black);
        painter.drawLine(axisX, baseline, limit, baseline);
        painter.drawPolygon(QPolygon({QPoint(limit, baseline), QPoint(limit - kArrow, baseline - kArrow / 2),
                                      QPoint(limit - kArrow, baseline + kArrow / 2)}));
        painter.drawLine(axisX, baseline, axisX, axisTop);
        painter.drawPolygon(QPolygon({QPoint(axisX, axisTop), QPoint(axisX - kArrow / 2, axisTop + kArrow),
                                      QPoint(axisX + kArrow / 2, axisTop + kArrow)}));
        painter.setBrush(Qt::NoBrush);

        // Lines, markers and item labels of the laid-out items.
        int lastItem = firstVisible_;
        // lastItem ends one past the first item that starts at or past the right end, or at the
        // item count.
        for (int i = firstVisible_; i < itemCount(); ++i) {
            lastItem = i + 1;
            if (items_[std::size_t(i)].x >= limit) {
                break;
            }
        }
        for (std::size_t sp = 0; sp < series_.size(); ++sp) {
            const Series& s = series_[sp];
            if (sp == 0) {
                painter.setPen(labelColour_);
                for (int i = firstVisible_; i < lastItem; ++i) {
                    const Item& item = items_[std::size_t(i)];
                    // Item labels are drawn with the first series, once per item, whether that
                    // series is visible or not.
                    if (item.x < limit) {
                        painter.drawText(QPoint(item.x, baseline + 3 + fm.ascent()), item.label);
                    }
                }
            }
            if (!s.visible) {
                continue;
            }
            QPolygon line;
            for (int i = firstVisible_; i < lastItem; ++i) {
                for (const auto& p : items_[std::size_t(i)].points) {
                    // Points whose slot would cross the right end are left out of both the line
                    // and the markers.
                    if (p.seriesId == s.id && p.right <= limit) {
                        line << QPoint(p.x(), p.y);
                    }
                }
            }
            painter.setPen(QPen(s.colour, 2));
            if (line.size() > 1) {
                painter.drawPolyline(line);
            }
            // Each point gets a short tick on the baseline and a 6×6 marker in the series colour.
            for (const QPoint& pt : std::as_const(line)) {
                painter.drawLine(pt.x(), baseline, pt.x(), baseline - 3);
                painter.fillRect(QRect(pt.x() - 3, pt.y() - 3, 6, 6), s.colour);
            }
        }
    }

    // Legend with the visibility mark.
    const auto boxes = legendBoxes(a);
    for (std::size_t sp = 0; sp < boxes.size(); ++sp) {
        const Series& s = series_[sp];
        const QRect& box = boxes[sp];
        if (box.isEmpty()) {
            continue;
        }
        painter.fillRect(box, s.colour);
        painter.setPen(Qt::black);
        painter.drawRect(box.adjusted(0, 0, -1, -1));
        // The "#" inside the colour box marks a series that is currently shown.
        if (s.visible) {
            painter.drawText(box, Qt::AlignCenter, QStringLiteral("#"));
        }
        painter.drawText(QRect(box.right() + 6, box.top() - 2, kMargin, box.height() + 4),
                         Qt::AlignLeft | Qt::AlignVCenter, s.name);
    }
    painter.restore();

    // Restores the widget's own area and its layout after a foreign render.
    if (foreign) {
        customArea_ = previous;
        relayout();
    }
}

bool CGraphCtrl::pointAt(const QPoint& pos, int* item, int* position) const {
    const QRect a = area();
    // Hit testing mirrors drawInto: it skips hidden series and points past the right end, and
    // stops at the first item that starts past it.
    if (frameOf(a).plot <= 0) {
        return false;  // no points are drawn
    }
    const int limit = a.left() + a.width() - kMargin;
    for (int i = firstVisible_; i < itemCount(); ++i) {
        const Item& it = items_[std::size_t(i)];
        if (it.x >= limit) {
            break;
        }
        for (std::size_t k = 0; k < it.points.size(); ++k) {
            const Point& p = it.points[k];
            if (!seriesVisible(p.seriesId) || p.right > limit) {
                continue;
            }
            // The hit area is the point's slot from its value down to the baseline, so a low point
            // is as easy to hit as a high one.
            const QRect slot = QRect(QPoint(p.left, std::min(p.y, p.baseline)),
                                     QPoint(p.right - 1, std::max(p.y, p.baseline)));
            if (slot.contains(pos)) {
                if (item != nullptr) {
                    *item = i;
                }
                if (position != nullptr) {
                    *position = int(k);
                }
                return true;
            }
        }
    }
    return false;
}

int CGraphCtrl::legendAt(const QPoint& pos) const {
    // Returns the series position, not its id, or -1 when the position is outside every legend
    // box.
    const auto boxes = legendBoxes(area());
    for (std::size_t sp = 0; sp < boxes.size(); ++sp) {
        if (boxes[sp].contains(pos)) {
            return int(sp);
        }
    }
    return -1;
}

QString CGraphCtrl::pointText(int item, int position) const {
    if (item < 0 || item >= itemCount()) {
        return {};
    }
    const Item& it = items_[std::size_t(item)];
    if (position < 0 || position >= int(it.points.size())) {
        return {};
    }
    const Point& p = it.points[std::size_t(position)];
    const Series* s = seriesById(p.seriesId);
    const QString name = s != nullptr ? s->name : QString();
    // Produces text such as "name[label]: value". A point whose series no longer exists shows an
    // empty name and two decimals.
    return QStringLiteral("%1[%2]: %3")
        .arg(name, it.label, formatValue(p.value, s != nullptr ? s->decimals : 2));
}

void CGraphCtrl::changed() {
    // Every change goes through here so the cached pixmap is redrawn before the next paint.
    bufferValid_ = false;
    update();
}

void CGraphCtrl::paintEvent(QPaintEvent*) {
    const qreal ratio = devicePixelRatioF();
    // The buffer is sized in device pixels, so a change of screen scale also forces a redraw.
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    if (!bufferValid_ || buffer_.size() != pixels) {
        buffer_ = QPixmap(pixels);
        buffer_.setDevicePixelRatio(ratio);
        QPainter bp(&buffer_);
        drawInto(bp, rect());
        bufferValid_ = true;
    }
    QPainter p(this);
    p.drawPixmap(0, 0, buffer_);
}

void CGraphCtrl::resizeEvent(QResizeEvent*) {
    // The visible range and all positions depend on the widget size.
    relayout();
    changed();
}

void CGraphCtrl::mouseMoveEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    const bool over = pointAt(pos, nullptr, nullptr) || legendAt(pos) >= 0;
    // The cursor is changed only when the hover state flips, not on every move.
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
        // A legend click toggles that series, repaints, and reports the series id together with
        // its new visibility.
        if (legend >= 0) {
            Series& s = series_[std::size_t(legend)];
            s.visible = !s.visible;
            relayout();
            changed();
            emit seriesToggled(s.id, s.visible);
            return;
        }
        const QRect a = area();
        const Frame frame = frameOf(a);
        // The clickable plot runs between the side margins, from the top of the axis down to the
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
            seriesId = items_[std::size_t(item)].points[std::size_t(position)].seriesId;
        }
        // The item and series stay -1 when the right click hits no point, so receivers must handle
        // a click outside any point.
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
            // The event is still consumed after the tooltip is hidden, so the base class never
            // shows a default tooltip for the widget.
            event->ignore();
        }
        return true;
    }
    return QWidget::event(event);
}

}  // namespace lumetra
