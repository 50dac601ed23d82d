// The report's pages: layout read back from images drawn at one pixel per
// report unit, and texts read back from written PDF files.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "print/print_settings.h"
#include "print/report_fonts.h"
#include "print/report_output.h"
#include "tests/print/report_fixture.h"

namespace {

using lumetra::ReportPainter;
using printtest::makeSnapshot;
using printtest::renderPage;

const QColor kWhite(255, 255, 255);
const QColor kBlack(0, 0, 0);
const QColor kLightGrey(238, 238, 238);
const QColor kGrey(200, 200, 200);

// A4 at 96 dpi: the table is 794 - 60 wide; the heading runs from 231 to
// 261 on page 1 and row i from 260 + 22 i to 283 + 22 i (rows share their frame lines).
constexpr int kPageWidth = 794;
constexpr int kTable = kPageWidth - 60;
int rowTop(int slot) {
    return 260 + 22 * slot;
}
// Left edge of a column: each cell starts on the previous one's right frame
// line; columns without width take no room.
int columnLeft(int column, bool singleAngle) {
    const auto widths = ReportPainter::columnWidths(kTable, singleAngle);
    int x = 30;
    for (int c = 0; c < column; ++c) {
        if (widths[std::size_t(c)] > 0) {
            x += widths[std::size_t(c)] - 1;
        }
    }
    return x;
}

TEST(ReportTexts, ToleranceAndFooterFormats) {
    EXPECT_EQ(ReportPainter::toleranceText(2), QStringLiteral("Tol.: 2.00"));
    EXPECT_EQ(ReportPainter::toleranceText(0.125), QStringLiteral("Tol.: 0.13"));
    EXPECT_EQ(ReportPainter::footerText(2, 3), QStringLiteral("-- Page 2 , Total 3  --"));
}

TEST(ReportColumns, WidthsForMultiAndSingleAngleInstruments) {
    using W = std::array<int, 10>;
    EXPECT_EQ(ReportPainter::columnWidths(734, false), (W{164, 0, 70, 70, 70, 70, 70, 70, 150, 0}));
    // "tr300": only the number, the 60° pair and the name have width.
    EXPECT_EQ(ReportPainter::columnWidths(734, true), (W{164, 0, 0, 0, 120, 120, 0, 0, 330, 0}));
    for (bool single : {false, true}) {
        int sum = 0;
        for (int w : ReportPainter::columnWidths(1000, single)) {
            sum += w;
        }
        EXPECT_EQ(sum, 1000) << "the columns fill the table";
    }
}

// Marks fill their cells grey, column 0 is always light grey, other cells
// white; a mark on a column without width shows nowhere.
TEST(ReportPage, MarksFillsAndColumnsOnTheImage) {
    const struct {
        const char* name;
        bool singleAngle;
        int markedColumn;
        int probeColumn;
        QColor expected;
    } cases[] = {
        {"marked 20° diff", false, 3, 3, kGrey},          {"unmarked 60°", false, 3, 5, kWhite},
        {"marked 60° value", false, 4, 4, kGrey},         {"column 0", false, 3, 0, kLightGrey},
        {"tr300 hides the 20° diff", true, 3, 4, kWhite}, {"tr300 marked 60° diff", true, 5, 5, kGrey},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto snap = makeSnapshot(5, c.singleAngle);
        snap->rows[1].marks = std::uint16_t(1u << c.markedColumn);
        const QImage page = renderPage(ReportPainter(snap), 1);
        const int x = columnLeft(c.probeColumn, c.singleAngle) + 3;
        EXPECT_EQ(page.pixelColor(x, rowTop(1) + 4), c.expected);
        // Row 0 has no marks.
        if (c.probeColumn != 0) {
            EXPECT_EQ(page.pixelColor(x, rowTop(0) + 4), kWhite);
        }
    }
}

// The first page of a single-page report shows 20 row boxes, the first of
// several pages 35, however few rows exist; then the result band follows.
TEST(ReportPage, EmptyFramedRowsUpToThePagesSlots) {
    const struct {
        int rows;
        int slotCount;
    } cases[] = {{5, 20}, {21, 35}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rows);
        const QImage page = renderPage(ReportPainter(makeSnapshot(c.rows)), 1);
        const int last = c.slotCount - 1;
        EXPECT_EQ(page.pixelColor(30, rowTop(last) + 10), kBlack) << "the last slot is framed";
        EXPECT_EQ(page.pixelColor(40, rowTop(last) + 10), kLightGrey) << "its column 0 is filled";
        EXPECT_EQ(page.pixelColor(columnLeft(5, false) + 3, rowTop(last) + 10), kWhite);
        if (c.slotCount == 20) {
            // The result band begins on the last slot's bottom edge.
            EXPECT_EQ(page.pixelColor(400, rowTop(last) + 22), kBlack);
        } else {
            EXPECT_EQ(page.pixelColor(30, rowTop(c.slotCount) + 10), kWhite) << "nothing after slot 35";
        }
    }
}

TEST(ReportPage, TitleHeaderAndToleranceLegend) {
    const QImage page = renderPage(ReportPainter(makeSnapshot(5)), 1);
    EXPECT_EQ(page.pixelColor(35, 55), kLightGrey) << "title band";
    EXPECT_EQ(page.pixelColor(kPageWidth - 35, 88), kLightGrey);
    EXPECT_EQ(page.pixelColor(20, 55), kWhite) << "outside the side margin";
    // The legend square ends at the tolerance band's bottom (223), 50 units
    // right of the text's box.
    const QFont small = lumetra::reportFont(lumetra::ReportFontRole::Small);
    const int squareLeft = 30 + QFontMetrics(small).horizontalAdvance(QStringLiteral("Tol.: 2.00")) + 5 + 50;
    EXPECT_EQ(page.pixelColor(squareLeft + 8, 223 - 8), kGrey);
    EXPECT_EQ(page.pixelColor(squareLeft, 223 - 8), kBlack) << "framed";
    // The omitted tester entry keeps its line: 5 units after its label's box
    // up to 280 units after it, at the box's bottom (183).
    const QFont text = lumetra::reportFont(lumetra::ReportFontRole::Text);
    const int boxRight = 30 + QFontMetrics(text).horizontalAdvance(QStringLiteral("检测方")) + 16;
    EXPECT_EQ(page.pixelColor(boxRight + 100, 182), kBlack);
    EXPECT_EQ(page.pixelColor(boxRight + 2, 182), kWhite) << "the gap before the tester's line";
    for (int y = 150; y < 180; ++y) {
        ASSERT_EQ(page.pixelColor(boxRight + 100, y), kWhite) << "no value above the omitted line, y " << y;
    }
}

// The graph on the last page is drawn in black and greys, never in the
// screen's colours; the screen's chart is not changed by it.
TEST(ReportPage, GraphInPrintColours) {
    auto snap = makeSnapshot(5);
    const lumetra::TrendChart before = snap->graph;
    const QImage page = renderPage(ReportPainter(snap), 1);
    int grey60 = 0;
    for (int y = 820; y < 1060; ++y) {
        for (int x = 0; x < kPageWidth; ++x) {
            const QColor colour = page.pixelColor(x, y);
            ASSERT_NE(colour, printtest::kScreen20) << x << "," << y;
            ASSERT_NE(colour, printtest::kScreen60) << x << "," << y;
            ASSERT_NE(colour, printtest::kScreen85) << x << "," << y;
            grey60 += colour == QColor(100, 100, 100) ? 1 : 0;
        }
    }
    EXPECT_GT(grey60, 50) << "the 60° line in dark grey";
    EXPECT_EQ(snap->graph.series[0].colour, before.series[0].colour);
    // The legend boxes in black and the two greys: under the band on a
    // single page (graph from 820), at the top of the third page of 64 rows
    // (graph from 169); the middle page has none.
    const auto legendAt = [](const QImage& image, int graphTop, int series) {
        return image.pixelColor(kPageWidth - 30 - 45 + 2, graphTop + 50 + 17 * series + 2);
    };
    const QImage last = renderPage(ReportPainter(makeSnapshot(64)), 3);
    const QImage middle = renderPage(ReportPainter(makeSnapshot(64)), 2);
    const QColor printed[] = {QColor(0, 0, 0), QColor(100, 100, 100), QColor(180, 180, 180)};
    for (int series = 0; series < 3; ++series) {
        SCOPED_TRACE(series);
        EXPECT_EQ(legendAt(page, 820, series), printed[series]);
        EXPECT_EQ(legendAt(last, 169, series), printed[series]);
        EXPECT_NE(legendAt(middle, 169, series), printed[series]);
    }
}

// The text of one page of a PDF file.
QString pdfPageText(const QString& pdf, int page) {
    QProcess p;
    p.start(QStringLiteral(PDFTOTEXT),
            {QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"), QString::number(page),
             QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    EXPECT_TRUE(p.waitForFinished(60000));
    return QString::fromUtf8(p.readAllStandardOutput());
}

int pdfPageCount(const QString& pdf) {
    QProcess p;
    p.start(QStringLiteral(PDFTOTEXT), {pdf, QStringLiteral("-")});
    EXPECT_TRUE(p.waitForFinished(60000));
    return int(p.readAllStandardOutput().count('\f'));
}

TEST(ReportPdf, PagesReadBack) {
    QTemporaryDir dir;
    auto snap = makeSnapshot(64);
    snap->rows[3].starred = true;
    snap->rows[0].cells[0] = QStringLiteral("GOLD STANDARD WITH A VERY LONG NAME THAT DOES NOT FIT THE CELL");
    lumetra::PrintEntries entries;
    entries[0] = {false, QStringLiteral("ACME Paints")};
    entries[1] = {true, QStringLiteral("Hidden Tester")};
    entries[2] = {false, QStringLiteral("TR-380")};
    entries[3] = {false, QStringLiteral("2026-3-7")};
    snap->header.values = lumetra::printedHeaderValues(entries);
    const QString pdf = dir.filePath(QStringLiteral("report.pdf"));
    QString error;
    ASSERT_TRUE(lumetra::writeReportPdf(ReportPainter(snap), pdf, &error)) << error.toStdString();

    if (const QString keep = qEnvironmentVariable("REPORT_PAGE_DIR"); !keep.isEmpty()) {
        QFile::remove(keep + QStringLiteral("/report-64.pdf"));
        QFile::copy(pdf, keep + QStringLiteral("/report-64.pdf"));
    }
    const QString one = pdfPageText(pdf, 1);
    const QString two = pdfPageText(pdf, 2);
    const QString three = pdfPageText(pdf, 3);
    for (const char* text : {"Report of Gloss Testing", "Tol.: 2.00", "Out of Tolerance", "ACME Paints",
                             "TR-380", "2026-3-7", "Delta20", "-- Page 1 , Total 3"}) {
        EXPECT_TRUE(one.contains(QString::fromUtf8(text))) << text << "\n" << one.toStdString();
    }
    // (Qt's PDF writer maps a few Chinese glyphs to their radicals' code
    // points, 方 and 日 among them: only the other characters are compared.)
    for (const char* label : {"送检", "检测", "仪器型号"}) {
        EXPECT_TRUE(one.contains(QString::fromUtf8(label))) << label;
    }
    // "* " before the starred row only (the text tool may drop the space).
    EXPECT_TRUE(QRegularExpression(QStringLiteral("\\* ?3\\b")).match(one).hasMatch());
    EXPECT_EQ(one.count(QLatin1Char('*')), 1);
    EXPECT_FALSE(one.contains(QStringLiteral("Hidden Tester"))) << "an omitted entry prints no value";
    EXPECT_FALSE(one.contains(QStringLiteral("12:34:56"))) << "the time column is never printed";
    EXPECT_TRUE(one.contains(QStringLiteral("GOLD"))) << one.toStdString();
    EXPECT_FALSE(one.contains(QStringLiteral("THE CELL"))) << "cut with an ellipsis";
    EXPECT_TRUE(one.contains(QChar(0x2026)));
    EXPECT_FALSE(one.contains(QStringLiteral("Test Result")));

    EXPECT_TRUE(QRegularExpression(QStringLiteral("-- Page 2 , Total 3 +--")).match(two).hasMatch())
        << two.toStdString();
    EXPECT_FALSE(two.contains(QStringLiteral("Delta20"))) << "the heading is on the first page only";
    EXPECT_TRUE(two.contains(QStringLiteral("S63")));
    EXPECT_FALSE(two.contains(QStringLiteral("Test Result")));

    EXPECT_TRUE(three.contains(QStringLiteral("Test Result")));
    EXPECT_TRUE(three.contains(QStringLiteral("-- Page 3 , Total 3")));
    EXPECT_FALSE(three.contains(QStringLiteral("S63")));
}

// A PDF that cannot be written says why; a new one replaces an old file.
TEST(ReportPdf, FailedWriteSaysWhyAndRewriteReplaces) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("missing/report.pdf"));
    QString error;
    EXPECT_FALSE(lumetra::writeReportPdf(ReportPainter(makeSnapshot(3)), path, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(QFile::exists(path));

    const QString existing = dir.filePath(QStringLiteral("old.pdf"));
    ASSERT_TRUE(lumetra::writeReportPdf(ReportPainter(makeSnapshot(3)), existing, &error));
    EXPECT_EQ(pdfPageCount(existing), 1);
    ASSERT_TRUE(lumetra::writeReportPdf(ReportPainter(makeSnapshot(64)), existing, &error));
    EXPECT_EQ(pdfPageCount(existing), 3) << "replaced";
}

TEST(ReportPdf, NameOfferedFromTheTestFile) {
    EXPECT_EQ(lumetra::reportPdfName(QStringLiteral("/data/tests/panel 7.vkg"), QStringLiteral("/home/u")),
              QStringLiteral("/data/tests/panel 7.pdf"));
    EXPECT_EQ(lumetra::reportPdfName(QStringLiteral("/data/a.b.xls"), QStringLiteral("/home/u")),
              QStringLiteral("/data/a.b.pdf"));
    EXPECT_EQ(lumetra::reportPdfName(QString(), QStringLiteral("/home/u")),
              QStringLiteral("/home/u/report.pdf"));
}

}  // namespace
