// Speed of the printed report: a report of 10,000 rows (234 pages) drawn page
// by page into a PDF in memory. The time per page over the first 200 pages
// must stay within 1.2x the time per page over the first 10 (a page's rows are
// found by index, not by walking the list): counter "per_page_ratio" of
// BM_ReportRatio.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <chrono>
#include <memory>

#include "print/report_painter.h"

namespace {

using Clock = std::chrono::steady_clock;

std::shared_ptr<const lumetra::ReportSnapshot> bigReport() {
    static const auto snap = [] {
        auto s = std::make_shared<lumetra::ReportSnapshot>();
        for (int c = 0; c < 9; ++c) {
            s->headings[std::size_t(c)] = QStringLiteral("H%1").arg(c);
        }
        s->rows.resize(10000);
        for (int i = 0; i < 10000; ++i) {
            auto& row = s->rows[std::size_t(i)];
            row.cells[0] = QString::number(i);
            for (int c = 2; c < 8; ++c) {
                row.cells[std::size_t(c)] = QString::number(10 + (i * c) % 90, 'f', 1);
            }
            row.cells[8] = QStringLiteral("Panel %1").arg(i % 37);
            row.marks = std::uint16_t(i % 7 == 0 ? 0x28 : 0);
            row.starred = i % 11 == 0;
        }
        s->tolerance = 2.0;
        s->graph.series = {{1, Qt::red, QStringLiteral("20")},
                           {2, Qt::green, QStringLiteral("60")},
                           {3, Qt::blue, QStringLiteral("85")}};
        for (int i = 0; i < 10000; ++i) {
            s->graph.items.push_back(
                {QString::number(i), {{10.0 + i % 40, 1}, {50.0 + i % 30, 2}, {80.0, 3}}});
        }
        return s;
    }();
    return snap;
}

// Seconds per page for drawing the first `pages` pages into a PDF.
double secondsPerPage(int pages) {
    const lumetra::ReportPainter report(bigReport());
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
    const auto start = Clock::now();
    QPainter painter(&writer);
    for (int p = 1; p <= pages; ++p) {
        if (p > 1) {
            writer.newPage();
        }
        report.paintPage(painter, p);
    }
    painter.end();
    return std::chrono::duration<double>(Clock::now() - start).count() / pages;
}

void BM_ReportPages(benchmark::State& state) {
    const int pages = int(state.range(0));
    double perPage = 0;
    for (auto _ : state) {
        perPage = secondsPerPage(pages);
        state.SetIterationTime(perPage * pages);
    }
    state.counters["per_page_ms"] = perPage * 1e3;
}
BENCHMARK(BM_ReportPages)->Arg(10)->Arg(200)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

void BM_ReportRatio(benchmark::State& state) {
    double ratio = 0;
    for (auto _ : state) {
        // Alternate the two so that a change of load hits both alike.
        double small = 0;
        double large = 0;
        for (int k = 0; k < 2; ++k) {
            small += secondsPerPage(10);
            large += secondsPerPage(200);
        }
        ratio = large / small;
    }
    state.counters["per_page_ratio"] = ratio;
}
BENCHMARK(BM_ReportRatio)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
