#pragma once
// A report snapshot made up for the tests: rows with numbered cells, marks on
// chosen cells, starred rows, and a graph of three series.
#include <QImage>
#include <QPainter>
#include <QString>
#include <memory>

#include "print/report_painter.h"
#include "print/report_snapshot.h"

namespace printtest {

inline const QColor kScreen20(187, 81, 83);
inline const QColor kScreen60(153, 204, 0);
inline const QColor kScreen85(85, 134, 190);

inline std::shared_ptr<lumetra::ReportSnapshot> makeSnapshot(int rows, bool singleAngle = false) {
    auto snap = std::make_shared<lumetra::ReportSnapshot>();
    const char* headings[] = {"No.", "Time", "20", "Delta20", "60", "Delta60", "85", "Delta85", "Name"};
    for (int c = 0; c < 9; ++c) {
        snap->headings[std::size_t(c)] = QString::fromLatin1(headings[c]);
    }
    for (int i = 0; i < rows; ++i) {
        lumetra::ReportRow row;
        row.cells[0] = QString::number(i);
        row.cells[1] = QStringLiteral("12:34:56");
        for (int c = 2; c < 8; ++c) {
            row.cells[std::size_t(c)] = QString::number(10 + i % 50 + c / 10.0, 'f', 1);
        }
        row.cells[8] = QStringLiteral("S%1").arg(i);
        snap->rows.push_back(row);
    }
    snap->tolerance = 2.0;
    snap->singleAngle = singleAngle;
    snap->header.labels = {QStringLiteral("送检方"), QStringLiteral("检测方"), QStringLiteral("仪器型号"),
                           QStringLiteral("检测日期")};
    snap->header.values = {QStringLiteral("ACME Paints"), QString(), QStringLiteral("TR-380"),
                           QStringLiteral("2026-3-7")};
    lumetra::TrendChart& g = snap->graph;
    g.series = {{1, kScreen20, QStringLiteral("20度")},
                {2, kScreen60, QStringLiteral("60度")},
                {3, kScreen85, QStringLiteral("85度")}};
    for (auto& s : g.series) {
        s.scaleMaximum = 100;
    }
    for (int i = 0; i < std::min(rows, 12); ++i) {
        g.items.push_back({QString::number(i), {{20.0 + i, 1}, {50.0 + i, 2}, {80.0 - i, 3}}});
    }
    return snap;
}

// A page drawn at 96 dots per inch: one report unit is one pixel.
inline QImage renderPage(const lumetra::ReportPainter& report, int page, QSize size = {794, 1123}) {
    QImage image(size, QImage::Format_RGB32);
    image.setDotsPerMeterX(3780);
    image.setDotsPerMeterY(3780);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        report.paintPage(painter, page);
    }
    // To look at the pages: REPORT_PAGE_DIR=/tmp/pages keeps every one drawn.
    const QString keep = qEnvironmentVariable("REPORT_PAGE_DIR");
    if (!keep.isEmpty()) {
        static int drawn = 0;
        image.save(QStringLiteral("%1/page-%2-%3.png").arg(keep).arg(++drawn).arg(page));
    }
    return image;
}

}  // namespace printtest
