// Speed of the device data page with a full V8 memory: the list built from
// the image, the standards list filled (showStandards) and then every
// standard selected in turn so that its records fill the records list, each
// painted. BM_FullV8ListShown times the list built and shown after the read's
// last block; BM_FullV8Fill times the largest image (314 standards × 127
// records); BM_FillRatios compares the time per record at 10 × 127 and at
// 314 × 127 within one run ("per_record_ratio", aim < 1.5; "…_cpu" the same
// in this thread's processor time).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QListWidget>
#include <QTreeWidget>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "browser/browser_link.h"
#include "browser/my_list_box.h"
#include "browser/page_browser.h"
#include "measure/detail/detail_state.h"
#include "protocol/geometry.h"
#include "protocol/records.h"
#include "ui/prompts.h"

namespace {

using Clock = std::chrono::steady_clock;

// This thread's processor time: a busy machine stretches wall time unevenly.
double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

constexpr std::uint32_t kRecords = 127;

struct SilentPrompts : lumetra::Prompts {
    void tell(QWidget*, const QString&, const QString&) override {}
};

// A linked V8 meter whose list the bench builds itself.
struct ImageLink : lumetra::BrowserLink {
    gloss::StandardList list;
    bool isLinked() const override { return true; }
    QString version() const override { return QStringLiteral("V8.01"); }
    QString model() const override { return QStringLiteral("TR-380"); }
    gloss::Capacity capacity() const override { return {314, kRecords}; }
    int startMemoryRead() override { return 0; }
    bool isReading() const override { return false; }
    void cancelMemoryRead() override {}
    gloss::StandardList& standards() override { return list; }
};

// A full V8 image: every standard slot and every record slot in use.
std::vector<std::uint8_t> fullImage(const gloss::Geometry& g) {
    std::vector<std::uint8_t> image(std::size_t(g.imageSize), 0);
    for (std::uint32_t s = 0; s < g.standardSlots; ++s) {
        gloss::StandardEntry standard;
        standard.name = "S" + std::to_string(s);
        standard.gloss20 = 40.0f + float(s % 7);
        standard.gloss60 = 50.0f + float(s % 11);
        standard.gloss85 = 60.0f + float(s % 13);
        standard.tolerance = 1.5f;
        standard.time = 1'000'000'000u + s;
        const auto bytes = standard.encode();
        std::copy(bytes.begin(), bytes.end(), image.begin() + std::ptrdiff_t(g.standardOffset(s)));
        for (std::uint32_t m = 0; m < g.usableRecordSlots(); ++m) {
            gloss::RecordEntry record;
            record.name = std::to_string(m + 1);
            record.gloss20 = 40.0f + float(m % 5) * 0.37f;
            record.gloss60 = 50.0f + float(m % 9) * 0.41f;
            record.gloss85 = 60.0f + float(m % 3) * 0.53f;
            record.time = 1'000'000'000u + s * 1000 + m;
            const auto r = record.encode();
            std::copy(r.begin(), r.end(), image.begin() + std::ptrdiff_t(g.recordOffset(s, m)));
        }
    }
    return image;
}

// Seconds from the image to every standard's records shown once; with
// firstOnly, to the standards list shown (what the user waits for after the
// read's last block).
double fillSeconds(std::uint32_t standards, bool firstOnly = false, double* processor = nullptr) {
    const auto g = gloss::geometryFor(gloss::Generation::V8, {standards, kRecords});
    if (!g)
        std::abort();
    std::vector<std::uint8_t> image = fullImage(*g);
    ImageLink link;
    lumetra::DetailState detail;
    SilentPrompts prompts;
    lumetra::CPageBrowser page(&prompts, detail);
    page.setLink(&link);
    page.resize(1000, 600);
    page.show();
    QCoreApplication::processEvents();

    const auto t0 = Clock::now();
    const double c0 = threadSeconds();
    link.list.buildFromImage(image, *g, gloss::ListBuildOptions{true, gloss::kKindDefault});
    page.showStandards(QStringLiteral("仪器"));
    QCoreApplication::processEvents();
    if (firstOnly)
        return std::chrono::duration<double>(Clock::now() - t0).count();
    for (std::uint32_t s = 0; s < standards; ++s) {
        page.standardsList().setCurrentRow(int(s) + 1);
        QCoreApplication::processEvents();
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    if (processor != nullptr)
        *processor = threadSeconds() - c0;
    if (link.list.count() != int(standards) || page.recordsList().topLevelItemCount() != int(kRecords) + 1)
        std::abort();
    return seconds;
}

void BM_FullV8Fill(benchmark::State& state) {
    const auto standards = std::uint32_t(state.range(0));
    for (auto _ : state) state.SetIterationTime(fillSeconds(standards));
    state.counters["per_record"] =
        benchmark::Counter(double(standards * kRecords),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FullV8Fill)->Arg(10)->Arg(314)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

void BM_FullV8ListShown(benchmark::State& state) {
    for (auto _ : state) state.SetIterationTime(fillSeconds(314, true));
}
BENCHMARK(BM_FullV8ListShown)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

// Both sizes in the same iteration, so the ratio compares like with like.
void BM_FillRatios(benchmark::State& state) {
    double small = 0, large = 0, smallCpu = 0, largeCpu = 0;
    for (auto _ : state) {
        double cpu = 0;
        small += fillSeconds(10, false, &cpu) / (10.0 * kRecords);
        smallCpu += cpu / (10.0 * kRecords);
        large += fillSeconds(314, false, &cpu) / (314.0 * kRecords);
        largeCpu += cpu / (314.0 * kRecords);
    }
    state.counters["per_record_ratio"] = large / small;
    state.counters["per_record_ratio_cpu"] = largeCpu / smallCpu;
}
BENCHMARK(BM_FillRatios)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
