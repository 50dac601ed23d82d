// The trend graph: its scale ladder and sharing rule, layout, legend toggle,
// scrolling, point texts and drawing into any painter.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QTest>

#include "graph_ctrl.h"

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
    const auto& first = graph.itemAt(0);
    EXPECT_EQ(first.points[0].left, 50 + 12);
    EXPECT_EQ(first.points[1].left, 50 + 24);
    EXPECT_EQ(first.points[2].left, 50 + 36);
    EXPECT_EQ(first.points[2].right, 50 + 48);
    EXPECT_EQ(graph.itemAt(1).points[0].left, 50 + 48 + 12);
    // Plot height 300 - 111 = 189 under a maximum of 5; the baseline is at 250.
    EXPECT_EQ(first.points[1].y, 250 - int(189.0 / 5 * 3));
    EXPECT_EQ(graph.itemAt(1).points[0].y, 250 + int(189.0 / 5 * 1))
        << "a negative value lies below the axis";
}

TEST_F(GraphTest, LegendClickTogglesASeriesAndItsRoom) {
    addRow(QStringLiteral("1"), 10, 20, 30);
    addRow(QStringLiteral("2"), 11, 21, 31);
    graph.show();
    const int left60 = graph.itemAt(0).points[1].left;
    // The 20° legend box: x from W - 45, first row at the top margin.
    const QPoint box20(500 - 40, 50 + 5);
    EXPECT_EQ(graph.legendAt(box20), 0);
    QTest::mouseClick(&graph, Qt::LeftButton, {}, box20);
    EXPECT_FALSE(graph.seriesVisible(1));
    EXPECT_EQ(graph.itemAt(0).points[1].left, left60 - 12) << "the hidden series takes no room";
    EXPECT_EQ(graph.itemAt(1).points[1].left, 50 + 36 + 12);
    QImage hidden = render();
    QTest::mouseClick(&graph, Qt::LeftButton, {}, box20);
    EXPECT_TRUE(graph.seriesVisible(1));
    EXPECT_EQ(graph.itemAt(0).points[1].left, left60);
    // The hidden line leaves no marker in the plot; the visible one does.
    const auto& p = graph.itemAt(0).points[0];
    EXPECT_NE(hidden.pixelColor(p.x(), p.y), k20);
    EXPECT_EQ(render().pixelColor(p.x(), p.y), k20);
}

TEST_F(GraphTest, PointTextsAndCursorTargets) {
    addRow(QStringLiteral("std"), 45.25, 88.0, 100.0);
    const auto& p = graph.itemAt(0).points[1];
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
    EXPECT_EQ(graph.itemAt(12).points[0].left, 50 + 12);
    graph.setFirstVisible(0);
    EXPECT_EQ(graph.itemAt(0).points[0].left, 50 + 12);
}

TEST_F(GraphTest, DrawsIntoAForeignRectangleAndComesBack) {
    addRow(QStringLiteral("std"), 40, 50, 60);
    const int before = graph.itemAt(0).points[0].left;
    QImage page(1000, 600, QImage::Format_RGB32);
    page.fill(Qt::gray);
    const QRect target(100, 200, 800, 300);
    {
        QPainter painter(&page);
        graph.setArea(target);
        graph.relayout();
        graph.drawInto(painter, target);
        graph.setArea({});
        graph.relayout();
    }
    EXPECT_EQ(graph.itemAt(0).points[0].left, before);
    EXPECT_EQ(page.pixelColor(50, 50), QColor(Qt::gray)) << "nothing outside the target";
    EXPECT_EQ(page.pixelColor(target.left() + 5, target.top() + 5), QColor(Qt::white));
    // The X axis is black at the baseline of the target.
    EXPECT_EQ(page.pixelColor(target.left() + 200, target.top() + 300 - 50), QColor(Qt::black));
}

}  // namespace
