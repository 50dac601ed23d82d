// The trend graph: its scale ladder and sharing rule, layout, legend toggle,
// scrolling, point texts and drawing into any painter.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QTest>
#include <limits>

#include "measure/chart/graph_ctrl.h"

namespace {

using lumetra::CGraphCtrl;

const QColor k20(187, 81, 83);
const QColor k60(153, 204, 0);
const QColor k85(85, 134, 190);

class GraphTest : public ::testing::Test {
protected:
    void SetUp() override {
        graph.resize(500, 300);
        graph.addSeries(1, k20, QStringLiteral("20度"));
        graph.addSeries(2, k60, QStringLiteral("60度"));
        graph.addSeries(3, k85, QStringLiteral("85度"));
    }
    int addRow(const QString& label, double v20, double v60, double v85) {
        const int item = graph.insertItem(graph.itemCount(), label);
        graph.addPoint(item, 0, v20, 1);
        graph.addPoint(item, 1, v60, 2);
        graph.addPoint(item, 2, v85, 3);
        return item;
    }
    // Where a point lies on the widget.
    lumetra::TrendPlacedPoint placed(int item, int position) const {
        const auto* p = graph.placedPoint(item, position);
        EXPECT_NE(p, nullptr) << item << "/" << position;
        return p != nullptr ? *p : lumetra::TrendPlacedPoint{};
    }
    QImage render() {
        QImage image(graph.size(), QImage::Format_RGB32);
        QPainter painter(&image);
        graph.drawInto(painter, graph.rect());
        return image;
    }
    CGraphCtrl graph;
};

TEST(GraphLadder, NextStepAboveTheValue) {
    const struct {
        double value;
        double step;
    } cases[] = {{0.0, 0.1},           {0.05, 0.1},         {0.1, 1},     {5, 10},     {45.2, 50},
                 {88.0, 100},          {100.0, 200},        {199.9, 200}, {999, 1000}, {9999999, 10000000},
                 {10000000, 10000000}, {12345678, 12345678}};
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(CGraphCtrl::ladderStepAbove(c.value), c.step) << c.value;
    }
}

TEST_F(GraphTest, MaximaFollowTheLadderAndAreSharedByAllSeries) {
    EXPECT_DOUBLE_EQ(graph.scaleMaximum(2), 5.0);
    const double values[] = {45.2, 88.0, 100.0};
    const double maxima[] = {50, 100, 200};
    for (int i = 0; i < 3; ++i) {
        const int item = graph.insertItem(i, QString::number(i + 1));
        ASSERT_TRUE(graph.addPoint(item, 0, values[i], 2));
        for (int id : {1, 2, 3}) {
            EXPECT_DOUBLE_EQ(graph.scaleMaximum(id), maxima[i]) << "value " << values[i] << " series " << id;
        }
    }
    // A smaller value never lowers the scale; a rebuild starts again at 5.
    graph.addPoint(graph.insertItem(3, QStringLiteral("4")), 0, 3.0, 1);
    EXPECT_DOUBLE_EQ(graph.scaleMaximum(1), 200);
    graph.removeAll();
    EXPECT_DOUBLE_EQ(graph.scaleMaximum(1), 5.0);
    EXPECT_DOUBLE_EQ(graph.scaleMaximum(3), 5.0);
}

TEST_F(GraphTest, ReplacingAPointRaisesOnlyItsSeriesAndOnlyWhenAbove) {
    addRow(QStringLiteral("1"), 10, 20, 30);
    ASSERT_DOUBLE_EQ(graph.scaleMaximum(1), 50);
    EXPECT_TRUE(graph.setPoint(0, 1, 50, 2));  // equal: no raise
    EXPECT_DOUBLE_EQ(graph.scaleMaximum(2), 50);
    EXPECT_TRUE(graph.setPoint(0, 1, 120, 2));
    EXPECT_DOUBLE_EQ(graph.scaleMaximum(2), 200);
    EXPECT_DOUBLE_EQ(graph.scaleMaximum(1), 50);
    EXPECT_FALSE(graph.setPoint(0, 1, 1, 3)) << "position 1 belongs to series 2";
    EXPECT_FALSE(graph.addPoint(5, 0, 1, 1)) << "unknown item";
    EXPECT_FALSE(graph.addPoint(0, 0, 1, 9)) << "unknown series";
    EXPECT_FALSE(graph.addPoint(0, 7, 1, 1)) << "position beyond the item's points";
    // The next addition shares the largest maximum, so no line leaves the plot.
    addRow(QStringLiteral("2"), 10, 20, 30);
    EXPECT_DOUBLE_EQ(graph.scaleMaximum(1), 200);
    EXPECT_DOUBLE_EQ(graph.scaleMaximum(2), 200);
}

TEST_F(GraphTest, LayoutPlacesSlotsAndValues) {
    addRow(QStringLiteral("std"), 4, 3, 2);
    addRow(QStringLiteral("1"), -1, 4.5, 0);
    ASSERT_DOUBLE_EQ(graph.scaleMaximum(2), 5.0);
    // Three series of 12 plus the item spacing: (500 - 100) / 48 items fit.
    EXPECT_EQ(graph.visibleCount(), 8);
    EXPECT_EQ(placed(0, 0).left, 50 + 12);
    EXPECT_EQ(placed(0, 1).left, 50 + 24);
    EXPECT_EQ(placed(0, 2).left, 50 + 36);
    EXPECT_EQ(placed(0, 2).right, 50 + 48);
    EXPECT_EQ(placed(1, 0).left, 50 + 48 + 12);
    // Plot height 300 - 111 = 189 under a maximum of 5; the baseline is at 250.
    EXPECT_EQ(placed(0, 1).y, 250 - int(189.0 / 5 * 3));
    EXPECT_EQ(placed(1, 0).y, 250 + int(189.0 / 5 * 1)) << "a negative value lies below the axis";
}

TEST_F(GraphTest, LegendClickTogglesASeriesAndItsRoom) {
    addRow(QStringLiteral("1"), 10, 20, 30);
    addRow(QStringLiteral("2"), 11, 21, 31);
    graph.show();
    const int left60 = placed(0, 1).left;
    // The 20° legend box: x from W - 45, first row at the top margin.
    const QPoint box20(500 - 40, 50 + 5);
    EXPECT_EQ(graph.legendAt(box20), 0);
    QTest::mouseClick(&graph, Qt::LeftButton, {}, box20);
    EXPECT_FALSE(graph.seriesVisible(1));
    EXPECT_EQ(placed(0, 1).left, left60 - 12) << "the hidden series takes no room";
    EXPECT_EQ(placed(1, 1).left, 50 + 36 + 12);
    QImage hidden = render();
    QTest::mouseClick(&graph, Qt::LeftButton, {}, box20);
    EXPECT_TRUE(graph.seriesVisible(1));
    EXPECT_EQ(placed(0, 1).left, left60);
    // The hidden line leaves no marker in the plot; the visible one does.
    const auto p = placed(0, 0);
    EXPECT_NE(hidden.pixelColor(p.x(), p.y), k20);
    EXPECT_EQ(render().pixelColor(p.x(), p.y), k20);
}

TEST_F(GraphTest, PointTextsAndCursorTargets) {
    addRow(QStringLiteral("std"), 45.25, 88.0, 100.0);
    const auto p = placed(0, 1);
    int item = -1;
    int position = -1;
    ASSERT_TRUE(graph.pointAt(QPoint(p.x(), (p.y + p.baseline) / 2), &item, &position));
    EXPECT_EQ(item, 0);
    EXPECT_EQ(position, 1);
    EXPECT_EQ(graph.pointText(0, 1), QStringLiteral("60度[std]: 88.00"));
    EXPECT_EQ(graph.pointText(0, 0), QStringLiteral("20度[std]: 45.25"));
    EXPECT_FALSE(graph.pointAt(QPoint(p.x(), p.y - 10), nullptr, nullptr)) << "above the value";
    EXPECT_FALSE(graph.pointAt(QPoint(20, 20), nullptr, nullptr));
}

TEST_F(GraphTest, AppendingScrollsToTheLastPageAndOnlyVisibleItemsAreLaidOut) {
    for (int i = 0; i < 20; ++i) {
        addRow(QString::number(i + 1), i, i, i);
    }
    graph.showLastPage();
    EXPECT_EQ(graph.firstVisible(), 20 - 8);
    EXPECT_EQ(placed(12, 0).left, 50 + 12);
    graph.setFirstVisible(0);
    EXPECT_EQ(placed(0, 0).left, 50 + 12);
}

// Under the full 50-pixel margins a low graph would have a negative plot
// height, and its scale would be drawn upside down, labels on top of each
// other. Whatever the height, the scale reads upwards, its labels do not
// overlap and stay inside, and nothing is drawn where there is no plot.
TEST_F(GraphTest, LowAreasKeepTheScaleUprightAndReadable) {
    addRow(QStringLiteral("std"), 40, 50, 60);
    addRow(QStringLiteral("1"), 42, 52, 61);
    // A plot of five label lines, the arrow above it, the item labels under it.
    const int th = graph.labelHeight();
    const int roomy = 5 * th + 11 + 2 + th + 4;
    const struct {
        int height;
        bool plot;
        int labels;  // labelled divisions (-1: some, but not all five)
    } cases[] = {{300, true, 5}, {190, true, 5}, {roomy, true, 5}, {roomy - 8, true, -1}, {60, true, -1},
                 {45, true, -1}, {30, false, 0}, {12, false, 0},   {0, false, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.height);
        graph.resize(500, c.height);
        graph.relayout();  // a hidden widget gets its resize event only when shown
        const QRect area = graph.rect();
        const CGraphCtrl::Frame f = graph.frameOf(area);
        EXPECT_EQ(f.plot > 0, c.plot);
        const auto marks = graph.scaleMarks(1, area);
        int labels = 0;
        QRect previous;
        for (std::size_t i = 0; i < marks.size(); ++i) {
            const auto& m = marks[i];
            EXPECT_LT(m.y, f.baseline);
            EXPECT_GE(m.y, f.axisTop);
            if (i > 0) {
                EXPECT_LT(m.y, marks[i - 1].y) << "each larger value lies higher";
                EXPECT_GT(m.value, marks[i - 1].value);
            }
            if (!m.label.isEmpty()) {
                ++labels;
                EXPECT_TRUE(area.contains(m.label)) << m.label.top() << ".." << m.label.bottom();
                EXPECT_FALSE(m.label.intersects(previous)) << "labels overlap at " << m.y;
                if (!previous.isEmpty()) {
                    EXPECT_LT(m.label.bottom(), previous.top()) << "labels read upwards";
                }
                previous = m.label;
            }
        }
        if (c.labels >= 0) {
            EXPECT_EQ(labels, c.labels);
        } else {
            EXPECT_GE(labels, 1);
            EXPECT_LT(labels, 5);
        }
        if (c.plot) {
            EXPECT_FALSE(marks.empty());
            ASSERT_FALSE(marks.back().label.isEmpty()) << "the maximum is always labelled";
            EXPECT_DOUBLE_EQ(marks.back().value, 100.0);
            // Item labels fit under the X axis; the points lie between the axes.
            EXPECT_LE(f.baseline + 3 + th, area.bottom() + 1);
            const auto p = placed(1, 2);
            EXPECT_GT(p.y, f.axisTop);
            EXPECT_LT(p.y, f.baseline);
            // The X axis is drawn where the frame says.
            EXPECT_EQ(render().pixelColor(300, f.baseline), QColor(Qt::black));
        } else {
            EXPECT_TRUE(marks.empty());
            int item = -1;
            EXPECT_FALSE(graph.pointAt(QPoint(placed(0, 0).x(), c.height / 2), &item, nullptr));
            if (c.height > 0) {
                // Nothing but the white background and the legend boxes that fit.
                const QImage image = render();
                for (int x = 0; x < 500 - 45; x += 3) {
                    for (int y = 0; y < c.height; y += 1) {
                        ASSERT_EQ(image.pixelColor(x, y), QColor(Qt::white)) << x << "," << y;
                    }
                }
            }
        }
        // Legend rows lie inside and only those are targets.
        const auto boxes = graph.legendBoxes(area);
        ASSERT_EQ(boxes.size(), 3u);
        for (int sp = 0; sp < 3; ++sp) {
            const QRect& box = boxes[std::size_t(sp)];
            if (!box.isEmpty()) {
                EXPECT_TRUE(area.contains(box));
                EXPECT_EQ(graph.legendAt(box.center()), sp);
            }
        }
    }
    // The full margins hold from a height where five labels fit, as before.
    graph.resize(500, 300);
    EXPECT_EQ(graph.frameOf(graph.rect()).baseline, 250);
    EXPECT_EQ(graph.frameOf(graph.rect()).axisTop, 50);
    EXPECT_EQ(graph.frameOf(graph.rect()).plot, 189);
}

// The report draws the chart into its page at another rectangle; the
// widget's own layout and picture stay as they were.
TEST_F(GraphTest, DrawsIntoAForeignRectangleWithoutTouchingTheWidget) {
    addRow(QStringLiteral("std"), 40, 50, 60);
    const auto before = placed(0, 0);
    const QImage screenBefore = render();
    QImage page(1000, 600, QImage::Format_RGB32);
    page.fill(Qt::gray);
    const QRect target(100, 200, 800, 300);
    {
        QPainter painter(&page);
        graph.drawInto(painter, target);
    }
    EXPECT_EQ(placed(0, 0).left, before.left);
    EXPECT_EQ(placed(0, 0).y, before.y);
    EXPECT_EQ(render(), screenBefore);
    EXPECT_EQ(page.pixelColor(50, 50), QColor(Qt::gray)) << "nothing outside the target";
    EXPECT_EQ(page.pixelColor(target.left() + 5, target.top() + 5), QColor(Qt::white));
    // The X axis is black at the baseline of the target.
    EXPECT_EQ(page.pixelColor(target.left() + 200, target.top() + 300 - 50), QColor(Qt::black));
    // The point lies where a layout for the target puts it.
    const auto layout = lumetra::layoutTrendChart(graph.chart(), target);
    ASSERT_FALSE(layout.points.empty());
    EXPECT_EQ(page.pixelColor(layout.points[0].x(), layout.points[0].y), k20);
}

// Values from a damaged file or a failed reading: not a number, infinite, or
// so far off the scale that no pixel position exists. They are not drawn,
// never set the scale, are no mouse targets, and the neighbours still are.
TEST_F(GraphTest, ValuesThatCannotBeDrawnAreLeftOut) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        const char* name;
        double value;
        bool removeFirst;  // remove item 0 afterwards: the scale falls back to 5
        double maximum;    // of the 60° series when all is done
    } cases[] = {
        {"nan", nan, false, 50},          {"inf", inf, false, 50},     {"-inf", -inf, false, 50},
        {"-1e300", -1e300, false, 50},    {"-1e12", -1e12, false, 50}, {"1e9 then reset", 1e9, true, 5},
        {"nan then reset", nan, true, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        graph.removeAll();
        addRow(QStringLiteral("1"), 10, 20, 30);
        addRow(QStringLiteral("2"), 11, c.value, 31);
        addRow(QStringLiteral("3"), 12, 22, 32);
        int odd = 1;
        if (c.removeFirst) {
            graph.removeItem(0);
            odd = 0;
        }
        EXPECT_DOUBLE_EQ(graph.scaleMaximum(2), c.maximum);
        const auto p = placed(odd, 1);
        EXPECT_FALSE(p.drawable);
        EXPECT_FALSE(graph.pointAt(QPoint(p.x(), p.baseline - 1), nullptr, nullptr));
        const QImage image = render();
        // The other angles of that row and the next row's 60° point are
        // drawn (where the scale puts them inside the widget).
        const auto p20 = placed(odd, 0);
        const auto next = placed(odd + 1, 1);
        EXPECT_TRUE(p20.drawable);
        EXPECT_TRUE(next.drawable);
        if (!c.removeFirst) {
            EXPECT_EQ(image.pixelColor(p20.x(), p20.y), k20);
            EXPECT_EQ(image.pixelColor(next.x(), next.y), k60);
        }
        // No 60° marker or line anywhere in the odd point's slot.
        for (int x = p.left; x < p.right; ++x) {
            for (int y = 0; y < p.baseline - 3; ++y) {
                ASSERT_NE(image.pixelColor(x, y), k60) << x << "," << y;
            }
        }
    }
}

}  // namespace
