// The capability window as the user sees it: the figures table, the angle
// advice, the marked points where the chart draws them, and the PDF it writes.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>

#include "measure/capability/capability_charts_widget.h"
#include "measure/capability/capability_window.h"
#include "measure/chart/capability_chart.h"
#include "tests/capability/capability_fixture.h"
#include "ui/text_ids.h"
#include "ui/ui_text.h"

namespace {

using lumetra::CapabilityChartsWidget;
using lumetra::CapabilityWindow;

// Gathers every cell's text of one row, so a whole row can be compared as one joined string.
QStringList rowTexts(QTableWidget& table, int row) {
    QStringList texts;
    for (int c = 0; c < table.columnCount(); ++c) texts << table.item(row, c)->text();
    return texts;
}

TEST(CapabilityWindow, ShowsTheFiguresOfEveryAngleWithDashesWhereUndefined) {
    CapabilityWindow window(capabilitytest::knownSelection(), nullptr);
    QTableWidget& table = window.figuresTable();
    // There is one row per angle: 20°, 60° and 85°.
    ASSERT_EQ(table.rowCount(), 3);
    // 60°: s = sqrt(80 / 4) = 4.472, Cp = 12 / 26.833 = 0.45, Cpk = 6 / 13.416 = 0.45.
    EXPECT_EQ(rowTexts(table, 1).join(QLatin1Char('|')),
              QStringLiteral("60°|5|52.00|4.472|50.00|60.00|46.00|58.00|0.45|0.45"));
    // Every 20° reading is 90, so s is 0 and the limits are 90 ± 6. Cp and Cpk would divide by
    // zero, so they show as dashes.
    EXPECT_EQ(rowTexts(table, 0).join(QLatin1Char('|')),
              QStringLiteral("20°|5|90.00|0.000|90.00|90.00|84.00|96.00|-|-"));
    EXPECT_TRUE(window.windowTitle().contains(QStringLiteral("W-01")));
    EXPECT_TRUE(window.guidanceText().isEmpty());  // 52 GU: 60° is the right angle
    EXPECT_EQ(window.angleTabs().count(), 3);
    // The tab shown first is 60°, the angle the guidance found right for 52 GU.
    EXPECT_EQ(window.angleTabs().tabText(window.angleTabs().currentIndex()), QStringLiteral("60°"));

    // With singleAngle set, the table and the tabs keep only 60°.
    CapabilityWindow single(capabilitytest::knownSelection(true), nullptr);
    ASSERT_EQ(single.figuresTable().rowCount(), 1);
    EXPECT_EQ(single.figuresTable().item(0, 0)->text(), QStringLiteral("60°"));
    EXPECT_EQ(single.angleTabs().count(), 1);
}

TEST(CapabilityWindow, GivesTheAngleAdviceOfHighAndLowGloss) {
    struct Case {
        float reading60;
        bool singleAngle;
        int advice;  // the text, 0 for none
    };
    // A 60° gloss of 75 asks for 20° and one of 5 asks for 85°. A single-angle selection gives no
    // advice even at 75.
    for (const Case& c : {Case{75.0f, false, lumetra::text::kGuidanceUse20},
                          Case{5.0f, false, lumetra::text::kGuidanceUse85}, Case{75.0f, true, 0}}) {
        gloss::CapabilitySelection s = capabilitytest::knownSelection(c.singleAngle);
        // Setting every reading's 60° value makes the 60° mean exactly c.reading60.
        for (gloss::Reading& r : s.readings) r.gloss60 = c.reading60;
        CapabilityWindow window(s, nullptr);
        EXPECT_EQ(window.guidanceText(), c.advice ? lumetra::uiText(c.advice) : QString()) << c.reading60;
        // The label named "guidance" is hidden exactly when there is no advice.
        EXPECT_EQ(window.findChild<QLabel*>(QStringLiteral("guidance"))->isHidden(), c.advice == 0);
    }
}

// The chart the window shows draws the point beyond the limit in the mark's
// colour, and the others in the plain one.
TEST(CapabilityWindow, DrawsMarkedPointsInTheirColour) {
    CapabilityWindow window(capabilitytest::knownSelection(), nullptr);
    auto* charts = window.findChild<CapabilityChartsWidget*>(QStringLiteral("charts60"));
    ASSERT_NE(charts, nullptr);
    // The window is shown and pending events run, so the charts widget is laid out at its real
    // size before it is grabbed.
    window.show();
    QCoreApplication::processEvents();
    const gloss::IndividualsChart& chart = charts->individuals();
    ASSERT_EQ(chart.points.size(), 5u);
    // The limits are 52 ± 2.66 × 2.5, that is 45.35 to 58.65, so only the fifth reading (60) lies
    // outside them.
    EXPECT_TRUE(chart.points[4].beyondLimits);
    const QImage image = charts->grab().toImage();
    ASSERT_EQ(image.size(), charts->size());
    const QRect area = charts->chartArea();
    auto colourAt = [&](std::size_t i) {
        // The point is placed with the widget's own chart area, so the lookup lands on the pixel
        // the widget drew for it.
        return image.pixelColor(lumetra::individualsPointPlace(area, chart, i).toPoint());
    };
    EXPECT_EQ(colourAt(4), lumetra::kBeyondLimitsColour);
    // The first reading, 50, lies inside the limits and keeps the plain colour.
    EXPECT_EQ(colourAt(0), lumetra::kPointColour);
}

TEST(CapabilityWindow, WritesItsPageAsAPdfFile) {
    QTemporaryDir dir;
    CapabilityWindow window(capabilitytest::knownSelection(), nullptr);
    const QString pdf = dir.filePath(QStringLiteral("capability.pdf"));
    QString told;
    lumetra::ReportPreviewPrompts prompts;
    // The stub accepts the suggested name only if it ends in the standard's name, then returns the
    // temporary path so the window writes there.
    prompts.choosePdfPath = [&](QWidget*, const QString& suggested) {
        EXPECT_TRUE(suggested.endsWith(QStringLiteral("W-01.pdf"))) << suggested.toStdString();
        return pdf;
    };
    // Every message the window would show is kept here, so an empty string means no error was
    // reported.
    prompts.tell = [&](QWidget*, const QString& text) { told = text; };
    window.setPrompts(prompts);
    window.findChild<QPushButton*>(QStringLiteral("pdf"))->click();
    EXPECT_TRUE(told.isEmpty()) << told.toStdString();
    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // A PDF file begins with the bytes "%PDF".
    EXPECT_TRUE(file.read(5).startsWith("%PDF"));
    // The window's report has no list pages, only the capability page.
    EXPECT_EQ(lumetra::ReportPainter(window.report()).pageCount(), 1);
}

}  // namespace
