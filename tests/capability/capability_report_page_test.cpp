// The capability page of the report: after the list's pages when asked for,
// alone for the capability window, with its pictures and figures on paper.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

#include "measure/chart/capability_chart.h"
#include "print/capability_page.h"
#include "print/report_output.h"
#include "print/report_painter.h"
#include "tests/capability/capability_fixture.h"

namespace {

using lumetra::ReportPainter;
using lumetra::ReportSnapshot;

// Builds a snapshot holding `rows` default rows; only their number matters here, since it decides
// how many list pages the report needs.
std::shared_ptr<ReportSnapshot> listOf(int rows) {
    auto snap = std::make_shared<ReportSnapshot>();
    for (int i = 0; i < rows; ++i) snap->rows.push_back({});
    return snap;
}

TEST(CapabilityReportPage, FollowsTheListPagesOnlyWhenAskedFor) {
    struct Case {
        int rows;
        bool capability;
        bool listPages;
        int pages;
    };
    // Five rows and no capability give one list page, and adding the capability selection adds one
    // page after it (2). Sixty-four rows with capability give 4, so the list alone takes three
    // pages. With listPages false the capability page stands alone, so the count is 1.
    for (const Case& c : {Case{5, false, true, 1}, Case{5, true, true, 2}, Case{64, true, true, 4},
                          Case{64, true, false, 1}}) {
        auto snap = listOf(c.rows);
        if (c.capability)
            snap->capability = capabilitytest::knownSelection();
        snap->listPages = c.listPages;
        EXPECT_EQ(ReportPainter(snap).pageCount(), c.pages) << c.rows << " " << c.capability;
    }
}

// The printed individuals chart marks the same point as the screen's.
TEST(CapabilityReportPage, PrintsThePicturesOfEachAngle) {
    auto snap = listOf(5);
    snap->capability = capabilitytest::knownSelection();
    const ReportPainter report(snap);
    QImage page(794, 1123, QImage::Format_RGB32);  // A4 at 96 units per inch
    page.fill(Qt::white);
    {
        QPainter painter(&page);
        // Paints page 2, the capability page that follows the single list page of five rows,
        // across the whole image so that its units match pixels.
        report.paintPageInUnits(painter, QRectF(0, 0, 794, 1123), 2);
    }
    // The places are worked out from the same rectangle the page was painted in, so each place
    // points at a pixel the painter drew.
    const auto places = lumetra::capabilityPagePlaces(QRect(0, 0, 794, 1123), *snap->capability);
    ASSERT_EQ(places.charts.size(), 3u);
    const gloss::IndividualsChart chart = gloss::individualsChart(snap->capability->readings, 1);
    // charts[1] is the 60° chart. Point 4 is the reading of 60, above the upper limit 58.65, so it
    // must carry the beyond-limits colour.
    const QPoint marked = lumetra::individualsPointPlace(places.charts[1], chart, 4).toPoint();
    EXPECT_EQ(page.pixelColor(marked), lumetra::kBeyondLimitsColour);
    for (const QRect& r : places.histograms) EXPECT_TRUE(QRect(0, 0, 794, 1123).contains(r));
    // The charts sit above the figures table, so the last chart must end before the table begins.
    EXPECT_LT(places.charts[2].bottom(), places.table.top());
}

QString pdfText(const QString& pdf) {
    QProcess p;
    // PDFTOTEXT is the tool's path, set at build time; "-layout" keeps each table row on one line,
    // and "-" sends the text to standard output.
    p.start(QStringLiteral(PDFTOTEXT), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    EXPECT_TRUE(p.waitForFinished(60000));
    return QString::fromUtf8(p.readAllStandardOutput());
}

TEST(CapabilityReportPage, ThePdfPageHoldsTheFigures) {
    QTemporaryDir dir;
    auto snap = listOf(3);
    snap->capability = capabilitytest::knownSelection();
    const QString pdf = dir.filePath(QStringLiteral("report.pdf"));
    QString error;
    ASSERT_TRUE(lumetra::writeReportPdf(ReportPainter(snap), pdf, &error)) << error.toStdString();
    const QString text = pdfText(pdf);
    // The expected figures are the fixture's 60° mean, standard deviation, Cp and Cpk. The footer
    // reads Page 2 of 2 because three rows fit on one list page.
    for (const char* part : {"W-01", "Cpk", "52.00", "4.472", "0.45", "Page 2 , Total 2"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(part))) << part << "\n" << text.toStdString();
}

}  // namespace
