/*
 * Paints one page of the report in units of 1/96 inch. paintPage scales the painter from the
 * device's resolution and hands the printable rectangle to paintPageInUnits. That method builds a
 * Sheet and draws the title, header and tolerance line on page 1, then the rows ReportPages gives
 * the page, then the result band and trend graph on the last list page, and the footer on every
 * page. Each helper reads Sheet::y and leaves it below what it drew, so they must run top to
 * bottom in that order. Pages after the list's pages draw the capability page instead.
 */
#include "print/report_painter.h"

#include <QFontMetrics>
#include <QPagedPaintDevice>
#include <QPainter>

#include "print/capability_page.h"
#include "print/report_fonts.h"

namespace lumetra {

namespace {

// Light grey fills the title band, the heading cells and column 0; the darker grey marks
// out-of-tolerance cells and the legend square.
const QColor kLightGrey(238, 238, 238);
const QColor kGrey(200, 200, 200);
// The report's fixed texts are the same in every language.
const QString kTitle = QStringLiteral("Report of Gloss Testing");
const QString kOutOfTolerance = QStringLiteral("Out of Tolerance");
const QString kTestResult = QStringLiteral("Test Result");
// The trend graph's three lines on paper: black and two greys.
const std::array<QColor, 3> kPrintSeriesColours = {QColor(0, 0, 0), QColor(100, 100, 100),
                                                   QColor(180, 180, 180)};
constexpr int kLabelPadding = 16;
constexpr int kLegendSquare = 16;
constexpr int kCellTextInset = 5;
constexpr int kRightHeaderColumn = 500;
constexpr int kResultCellSlack = 570;  // the first column is the table width less this
constexpr int kGraphGap = 20;
// The footer box runs from 40 to 10 units above the printable bottom, and its text sits on the
// box's bottom.
constexpr int kFooterTop = 40;
constexpr int kFooterBottom = 10;

// A box by its edges, right and bottom exclusive.
QRect edges(int left, int top, int right, int bottom) {
    // QRect stores width and height, so the exclusive right and bottom become right-left and
    // bottom-top, and QRect::right() and bottom() of the result are one less than the arguments.
    return QRect(left, top, right - left, bottom - top);
}

// What one page is drawn with: the printable area's edges and the current y.
struct Sheet {
    // Held by reference; a Sheet lives only for one paintPageInUnits call.
    QPainter& painter;
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    // Where the next block starts; each paint helper reads it and leaves it at the bottom of what
    // it drew.
    int y = 0;

    // Example: a printable width of 720 units gives a table 660 wide.
    int tableWidth() const { return right - left - 2 * ReportPainter::kSideMargin; }

    void frame(const QRect& box) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(Qt::black, 1.0));
        // Insetting by half the pen width keeps the 1-unit stroke on the box's outermost units, so
        // boxes that share an edge draw the same line.
        painter.drawRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5));
    }
    void text(const QRect& box, int flags, const QString& s, const QFont& font, bool elide = false) {
        painter.setFont(font);
        painter.setPen(Qt::black);
        QString shown = s;
        if (elide) {
            // Eliding cuts the text to the box width with a trailing ellipsis; a negative width is
            // clamped to 0.
            shown = QFontMetrics(font).elidedText(s, Qt::ElideRight, std::max(0, box.width()));
        }
        painter.drawText(box, flags | Qt::TextSingleLine, shown);
    }
};

int textWidth(const QFont& font, const QString& s) {
    return QFontMetrics(font).horizontalAdvance(s);
}

void paintTitle(Sheet& s) {
    const QRect band = edges(s.left + ReportPainter::kSideMargin, s.top + ReportPainter::kTopMargin,
                             s.right - ReportPainter::kSideMargin, s.top + 93);
    s.painter.fillRect(band, kLightGrey);
    s.text(band, Qt::AlignCenter, kTitle, reportFont(ReportFontRole::Title));
    // QRect::bottom() is the last unit inside, so +1 is the exclusive edge: the band spans top+50
    // to top+93, and y ends at top+93.
    s.y = band.bottom() + 1;
}

// One header entry: its label in a box, the line the value is written on,
// and the value when there is one. Returns the box.
QRect paintHeaderEntry(Sheet& s, int x, const QString& label, const QString& value, int lineStart,
                       int lineEnd) {
    const QFont font = reportFont(ReportFontRole::Text);
    const int y0 = s.y + 10;
    const int y1 = s.y + 45;
    // The label box is 35 units tall and 16 units wider than the label text.
    const QRect box = edges(x, y0, x + textWidth(font, label) + kLabelPadding, y1);
    s.text(box, Qt::AlignLeft | Qt::AlignBottom, label, font);
    const int boxRight = box.left() + box.width();
    const int from = boxRight + lineStart;
    // A lineEnd of 0 means the default length, ending kHeaderValueWidth past the label box; a
    // positive lineEnd is an absolute x, which the right column uses to run the line to the right
    // margin.
    const int to = lineEnd > 0 ? lineEnd : boxRight + ReportPainter::kHeaderValueWidth;
    s.painter.setPen(QPen(Qt::black, 1.0));
    // Half a unit above y1 puts the 1-unit line on the box's last row.
    s.painter.drawLine(QPointF(from, y1 - 0.5), QPointF(to, y1 - 0.5));
    if (!value.isEmpty()) {
        // The value box ends one unit above the line so the text does not touch it, and it is
        // elided at the default line end even when the line runs further.
        s.text(edges(from, y0, boxRight + ReportPainter::kHeaderValueWidth, y1 - 1),
               Qt::AlignLeft | Qt::AlignBottom, value, font, true);
    }
    return box;
}

void paintHeader(Sheet& s, const ReportHeader& header) {
    const int left = s.left + ReportPainter::kSideMargin;
    const int rightEdge = s.right - ReportPainter::kSideMargin;
    // Row 1: sender on the left, instrument on the right.
    paintHeaderEntry(s, left, header.labels[0], header.values[0], 0, 0);
    QRect box =
        paintHeaderEntry(s, s.left + kRightHeaderColumn, header.labels[2], header.values[2], 0, rightEdge);
    // The next row starts at the exclusive bottom of the right-hand entry, 45 units below where
    // this row began.
    s.y = box.top() + box.height();
    // Row 2: tester (its line starts a little right of the label), test date.
    paintHeaderEntry(s, left, header.labels[1], header.values[1], 5, 0);
    box = paintHeaderEntry(s, s.left + kRightHeaderColumn, header.labels[3], header.values[3], 0, rightEdge);
    s.y = box.top() + box.height();
}

void paintTolerance(Sheet& s, double tolerance) {
    const QFont font = reportFont(ReportFontRole::Small);
    const int y0 = s.y + 15;
    const int y1 = s.y + 40;
    // y moves on before anything is drawn; every box below is placed from y0 and y1.
    s.y = y1;
    const QString text = ReportPainter::toleranceText(tolerance);
    const int x = s.left + ReportPainter::kSideMargin;
    const QRect textBox = edges(x, y0, x + textWidth(font, text) + 5, y1);
    s.text(textBox, Qt::AlignLeft | Qt::AlignBottom, text, font);
    // The legend square uses the same grey as marked cells and sits 50 units right of the
    // tolerance text, on its baseline box.
    const int squareLeft = textBox.left() + textBox.width() + 50;
    const QRect square = edges(squareLeft, y1 - kLegendSquare, squareLeft + kLegendSquare, y1);
    s.painter.fillRect(square, kGrey);
    s.frame(square);
    const int legendLeft = squareLeft + kLegendSquare + 5;
    s.text(edges(legendLeft, y0, legendLeft + textWidth(font, kOutOfTolerance) + 5, y1),
           Qt::AlignLeft | Qt::AlignBottom, kOutOfTolerance, font);
}

void paintTable(Sheet& s, const ReportSnapshot& snap, const ReportRowRange& range, bool heading) {
    // Both width sets add up to the table width. For 660 the first column is 90, and the
    // multi-angle row is 90 + 6×70 + 150 = 660.
    const auto widths = ReportPainter::columnWidths(s.tableWidth(), snap.singleAngle);
    const int left = s.left + ReportPainter::kSideMargin;
    // Each cell starts on the previous one's right frame line. Columns of no
    // width take no room, so the frames stay single lines.
    // The heading's box is laid out on every page; its cells appear only above row 0.
    const int headTop = s.y + 8;
    const int headBottom = s.y + 38;
    if (heading) {
        const QFont font = reportFont(ReportFontRole::TableHead);
        int x = left;
        for (int c = 0; c < ReportRow::kColumns; ++c) {
            const int w = widths[std::size_t(c)];
            if (w <= 0) {
                continue;
            }
            const QRect cell = edges(x, headTop, x + w, headBottom);
            s.painter.fillRect(cell, kLightGrey);
            s.frame(cell);
            s.text(cell, Qt::AlignCenter, snap.headings[std::size_t(c)], font, true);
            // Stepping by w-1 makes neighbouring cells share one frame line, so the drawn row is
            // one unit narrower than the width sum for each drawn cell after the first.
            x += w - 1;
        }
    }
    // y moves past the heading area even when no heading is drawn, so rows start at the same
    // height on every list page.
    s.y = headBottom;

    const QFont firstFont = reportFont(ReportFontRole::FirstColumn);
    const QFont cellFont = reportFont(ReportFontRole::Cell);
    const int rowCount = int(snap.rows.size());
    for (int i = range.first; i < range.end; ++i) {
        // Each row's box starts one unit above y so its top frame lies on the previous row's
        // bottom line; rows are 22 units apart.
        const int top = s.y - 1;
        const int bottom = s.y + ReportPainter::kRowHeight;
        s.y = bottom;
        // Slots past the last row have no row: they are drawn as empty framed cells, with column 0
        // still light grey.
        const ReportRow* row = i < rowCount ? &snap.rows[std::size_t(i)] : nullptr;
        int x = left;
        for (int c = 0; c < int(widths.size()); ++c) {
            const int w = widths[std::size_t(c)];
            if (w <= 0) {
                continue;
            }
            const QRect cell = edges(x, top, x + w, bottom);
            x += w - 1;
            if (row != nullptr && row->marked(c)) {
                s.painter.fillRect(cell, kGrey);
            }
            // Column 0 is filled after the mark, so it is light grey whether or not it is marked.
            if (c == 0) {
                s.painter.fillRect(cell, kLightGrey);
            }
            if (row != nullptr && c < ReportRow::kColumns) {
                QString text = row->cells[std::size_t(c)];
                if (c == 0 && row->starred) {
                    text.prepend(QStringLiteral("* "));
                }
                // Columns from 2 on are right-aligned, with the text kept 5 units from the right
                // frame.
                if (c >= 2) {
                    s.text(edges(cell.left(), top, cell.left() + w - kCellTextInset, bottom),
                           Qt::AlignRight | Qt::AlignVCenter, text, cellFont, true);
                } else {
                    s.text(cell, Qt::AlignCenter, text, c == 0 ? firstFont : cellFont, true);
                }
            }
            // The frame is drawn last so no fill covers it.
            s.frame(cell);
        }
    }
    // No room left for the graph: it goes to the top of the page.
    if (s.y > s.bottom - 50 - ReportPainter::kGraphHeight) {
        s.y = s.top + ReportPainter::kTopMargin;
    }
}

void paintResultAndGraph(Sheet& s, const ReportSnapshot& snap) {
    const int left = s.left + ReportPainter::kSideMargin;
    const int right = s.right - ReportPainter::kSideMargin;
    // The band starts one unit above y so it shares the table's last line.
    const QRect band = edges(left, s.y - 1, right, s.y + ReportPainter::kResultBandHeight - 1);
    s.y = band.top() + band.height();
    s.frame(band);
    // The label cell is table width less 570 wide, the same as the first column, so it lines up
    // with the list's first column.
    const QRect label = edges(left, band.top(), left + s.tableWidth() - kResultCellSlack, s.y);
    s.frame(label);
    s.text(label, Qt::AlignCenter, kTestResult, reportFont(ReportFontRole::Text));

    // A copy, so the snapshot's graph keeps its own colours; only the font family comes from the
    // report's Small font, and the axis font keeps its size.
    TrendChart chart = snap.graph;
    chart.axisFont.setFamilies(reportFont(ReportFontRole::Small).families());
    // Series after the third keep their colours.
    for (std::size_t i = 0; i < chart.series.size() && i < kPrintSeriesColours.size(); ++i) {
        chart.series[i].colour = kPrintSeriesColours[i];
    }
    const QRect area = edges(left, s.y + kGraphGap, right, s.y + kGraphGap + ReportPainter::kGraphHeight);
    drawTrendChart(s.painter, area, chart);
}

void paintFooter(Sheet& s, int page, int pages) {
    const QRect box = edges(s.left + ReportPainter::kSideMargin, s.bottom - kFooterTop,
                            s.right - ReportPainter::kSideMargin, s.bottom - kFooterBottom);
    s.text(box, Qt::AlignHCenter | Qt::AlignBottom, ReportPainter::footerText(page, pages),
           reportFont(ReportFontRole::Small));
}

}  // namespace

// snapshot_ is declared before pages_, so it is set first, with an empty snapshot in place of
// null, before pages_ reads its row count.
ReportPainter::ReportPainter(std::shared_ptr<const ReportSnapshot> snapshot)
    : snapshot_(snapshot ? std::move(snapshot) : std::make_shared<const ReportSnapshot>()),
      pages_(int(snapshot_->rows.size())) {}

std::array<int, 10> ReportPainter::columnWidths(int tableWidth, bool singleAngle) {
    // The first column gets what is left after 570 fixed units, and the tenth cell has width 0 in
    // both sets. Single-angle rows keep only columns 0, 4, 5 and 8.
    const int first = tableWidth - kResultCellSlack;
    if (singleAngle) {
        return {first, 0, 0, 0, 120, 120, 0, 0, 330, 0};
    }
    return {first, 0, 70, 70, 70, 70, 70, 70, 150, 0};
}

QString ReportPainter::toleranceText(double tolerance) {
    // %1.2f prints two decimals with a minimum width of 1, so 2 becomes 2.00.
    return QStringLiteral("Tol.: ") + QString::asprintf("%1.2f", tolerance);
}

QString ReportPainter::footerText(int page, int pageCount) {
    return QString::asprintf("-- Page %d , Total %d  --", page, pageCount);
}

void ReportPainter::paintPage(QPainter& painter, int page) const {
    const QPaintDevice* device = painter.device();
    if (device == nullptr) {
        return;
    }
    // Device pixels per report unit: a 1200 dpi device gives 12.5, so a page 9600 pixels wide is
    // 768 units wide.
    const double sx = device->logicalDpiX() / kUnitsPerInch;
    const double sy = device->logicalDpiY() / kUnitsPerInch;
    // save and restore keep the scale from reaching whatever the caller draws next.
    painter.save();
    painter.scale(sx, sy);
    paintPageInUnits(painter, QRectF(0, 0, device->width() / sx, device->height() / sy), page);
    painter.restore();
}

void ReportPainter::paintPageInUnits(QPainter& painter, const QRectF& printable, int page) const {
    // A page outside 1 … pageCount() draws nothing.
    if (page < 1 || page > pageCount()) {
        return;
    }
    const ReportSnapshot& snap = *snapshot_;
    painter.save();
    // With antialiasing off, the 1-unit frames stay hard lines.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setBackgroundMode(Qt::TransparentMode);
    // When listPages is false, listPageCount() is 0, so page 1 is the capability page.
    if (page > listPageCount()) {
        paintCapabilityPage(painter, printable.toRect(), *snap.capability);
        Sheet s{painter,
                int(printable.left()),
                int(printable.top()),
                int(printable.right()),
                int(printable.bottom()),
                int(printable.top())};
        paintFooter(s, page, pageCount());
        painter.restore();
        return;
    }
    Sheet s{painter,
            int(printable.left()),
            int(printable.top()),
            int(printable.right()),
            int(printable.bottom()),
            int(printable.top())};
    if (page == 1) {
        paintTitle(s);
        paintHeader(s, snap.header);
        paintTolerance(s, snap.tolerance);
    } else {
        // Later pages have no title or header, so the table starts at the top margin.
        s.y = s.top + kTopMargin;
    }
    const ReportRowRange range = pages_.rowSlots(page);
    if (!range.empty()) {
        // An empty range is a last page that holds only the result band and the graph.
        paintTable(s, snap, range, pages_.showsHeading(page));
    }
    // isLast counts list pages only, so the band and graph close the list even when a capability
    // page follows.
    if (pages_.isLast(page)) {
        paintResultAndGraph(s, snap);
    }
    paintFooter(s, page, pageCount());
    painter.restore();
}

void ReportPainter::paintAll(QPainter& painter, QPagedPaintDevice& device) const {
    for (int page = 1; page <= pageCount(); ++page) {
        if (page > 1) {
            // A paged device starts on its first page, so a new page is opened only between pages.
            device.newPage();
        }
        paintPage(painter, page);
    }
}

}  // namespace lumetra
