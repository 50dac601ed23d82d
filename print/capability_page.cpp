/*
 * Lays out and draws the capability page. capabilityPagePlaces splits the inner printable area
 * into a title band, three text lines, one histogram and one individuals chart per angle, and a
 * figures table at the bottom. paintCapabilityPage draws into those places. The figures come from
 * gloss::capabilityOf on the selection's readings, and each figure's angle picks the reading
 * column for its pictures. The painter's state is saved and restored around all drawing.
 */
#include "print/capability_page.h"

#include <QPainter>

#include "measure/chart/capability_chart.h"
#include "measure/chart/capability_figures.h"
#include "measure/control_chart.h"
#include "print/report_fonts.h"
#include "ui/text_ids.h"
#include "ui/ui_text.h"

namespace lumetra {

namespace {

constexpr int kSide = 30;
constexpr int kTop = 50;
constexpr int kBottom = 50;  // room for the footer
constexpr int kTitleHeight = 40;
constexpr int kLineHeight = 20;
constexpr int kRowHeight = 22;
constexpr int kGap = 10;

int angleIndexOf(int degrees) {
    // 20 degrees gives column 0, 60 gives 1, and any other angle gives 2.
    return degrees == 20 ? 0 : degrees == 60 ? 1 : 2;
}

}  // namespace

CapabilityPagePlaces capabilityPagePlaces(const QRect& printable,
                                          const gloss::CapabilitySelection& selection) {
    CapabilityPagePlaces places;
    const int angles = selection.singleAngle ? 1 : 3;
    // QRect::bottom() is top + height - 1, so the table ends at the last row inside the footer
    // margin.
    const QRect inner = printable.adjusted(kSide, kTop, -kSide, -kBottom);
    const int tableHeight = kRowHeight * (angles + 1);
    places.table = QRect(inner.left(), inner.bottom() - tableHeight, inner.width(), tableHeight);
    const int chartsTop = inner.top() + kTitleHeight + 3 * kLineHeight;
    const int room = places.table.top() - kGap - chartsTop;
    // The room is always split three ways, so one angle gets the same chart height as three. For a
    // 794 x 1123 printable area with three angles: inner is 734 x 1023 at 30,50. The table is 88
    // high from y 984, and the charts start at 150. The room is 824, and 824/3 - 10 = 264, capped
    // at 260.
    const int height = std::min(room / 3 - kGap, 260);
    // For a 734-wide inner area: (734 - 10) / 2 = 362 for the histogram, and the chart takes the
    // other 362 after the gap.
    const int half = (inner.width() - kGap) / 2;
    for (int a = 0; a < angles; ++a) {
        const int top = chartsTop + a * (height + kGap);
        places.histograms.emplace_back(inner.left(), top, half, height);
        places.charts.emplace_back(inner.left() + half + kGap, top, inner.width() - half - kGap, height);
    }
    return places;
}

void paintCapabilityPage(QPainter& painter, const QRect& printable,
                         const gloss::CapabilitySelection& selection) {
    painter.save();
    const QRect inner = printable.adjusted(kSide, kTop, -kSide, -kBottom);
    const CapabilityPagePlaces places = capabilityPagePlaces(printable, selection);
    QString title = uiText(text::kCapabilityTitle);
    // Puts the standard's name in place of the "<r>" placeholder in the title text.
    title.replace(QStringLiteral("<r>"), QString::fromStdString(selection.standardName));

    painter.setPen(Qt::black);
    painter.setFont(reportFont(ReportFontRole::Title));
    painter.fillRect(QRect(inner.left(), inner.top(), inner.width(), kTitleHeight), QColor(238, 238, 238));
    painter.drawText(QRect(inner.left(), inner.top(), inner.width(), kTitleHeight), Qt::AlignCenter, title);
    painter.setFont(reportFont(ReportFontRole::Text));
    int y = inner.top() + kTitleHeight;
    for (const QString& line : {capabilityStandardLine(selection), uiText(text::kCapabilityMarks),
                                angleGuidanceText(angleAdviceOf(selection))}) {
        painter.drawText(QRect(inner.left(), y, inner.width(), kLineHeight), Qt::AlignLeft | Qt::AlignVCenter,
                         line);
        y += kLineHeight;
    }

    const auto figures = gloss::capabilityOf(selection.readings, selection.target, selection.singleAngle);
    painter.setFont(reportFont(ReportFontRole::Small));
    // Stops at the shorter of the figures and the places, so extra figures get no pictures.
    for (std::size_t a = 0; a < figures.size() && a < places.histograms.size(); ++a) {
        const int index = angleIndexOf(figures[a].angleDegrees);
        const QString degrees = QString::number(figures[a].angleDegrees);
        drawHistogram(painter, places.histograms[a],
                      gloss::histogramOf(selection.readings, index, figures[a]),
                      uiText(text::kCapabilityHistogram).replace(QStringLiteral("<r>"), degrees));
        drawIndividualsChart(painter, places.charts[a], gloss::individualsChart(selection.readings, index),
                             uiText(text::kCapabilityIndividuals).replace(QStringLiteral("<r>"), degrees));
    }

    // The figures table: a heading row, then one row per angle.
    const QStringList headings = capabilityHeadings();
    // Integer division: leftover pixels stay blank at the table's right edge.
    const int cell = places.table.width() / kCapabilityColumns;
    painter.setPen(QPen(Qt::black, 1.0));
    painter.setBrush(Qt::NoBrush);
    for (int row = 0; row <= int(figures.size()); ++row) {
        // Row 0 is the heading row. Its empty texts array is not read, since headings.value(c) is
        // drawn there, and it gives an empty string past the list's end.
        const auto texts = row > 0 ? capabilityFigureTexts(figures[std::size_t(row - 1)])
                                   : std::array<QString, kCapabilityColumns>{};
        painter.setFont(reportFont(row == 0 ? ReportFontRole::TableHead : ReportFontRole::Cell));
        for (int c = 0; c < kCapabilityColumns; ++c) {
            const QRect box(places.table.left() + c * cell, places.table.top() + row * kRowHeight, cell,
                            kRowHeight);
            painter.drawRect(box);
            painter.drawText(box, Qt::AlignCenter, row == 0 ? headings.value(c) : texts[std::size_t(c)]);
        }
    }
    painter.restore();
}

}  // namespace lumetra
