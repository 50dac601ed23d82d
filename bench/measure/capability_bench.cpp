// Speed of a capability: the figures, the individuals chart and the histogram
// of every angle. The time per reading of a 100,000-reading selection must
// stay within 1.2x that of a 10,000-reading one (counter "per_reading_ratio"):
// everything is a pass or two over the readings.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "measure/capability.h"
#include "measure/control_chart.h"

namespace {

using namespace gloss;
using Clock = std::chrono::steady_clock;

CapabilitySelection selectionOf(int readings) {
    CapabilitySelection s;
    s.target = {{88.0f, 60.0f, 95.0f}, 2.0f};
    for (int k = 0; k < readings; ++k)
        s.readings.push_back(
            {87.0f + float(k % 17) * 0.1f, 59.0f + float(k % 23) * 0.1f, 94.0f + float(k % 7) * 0.3f});
    return s;
}

std::size_t judge(const CapabilitySelection& s) {
    std::size_t marks = 0;
    const auto figures = capabilityOf(s.readings, s.target, s.singleAngle);
    for (int a = 0; a < 3; ++a) {
        const IndividualsChart chart = individualsChart(s.readings, a);
        for (const ChartPoint& p : chart.points) marks += p.beyondLimits || p.inRun ? 1 : 0;
        marks += std::size_t(histogramOf(s.readings, a, figures[std::size_t(a)]).highestCount());
    }
    return marks;
}

// Both sizes in the same iteration, so the ratio compares like with like.
void BM_CapabilityPerReadingRatio(benchmark::State& state) {
    const CapabilitySelection small = selectionOf(10'000);
    const CapabilitySelection large = selectionOf(100'000);
    double smallNs = 0, largeNs = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (int r = 0; r < 10; ++r) benchmark::DoNotOptimize(judge(small));
        const auto t1 = Clock::now();
        benchmark::DoNotOptimize(judge(large));
        const auto t2 = Clock::now();
        smallNs += std::chrono::duration<double, std::nano>(t1 - t0).count() / 100'000.0;
        largeNs += std::chrono::duration<double, std::nano>(t2 - t1).count() / 100'000.0;
    }
    const double n = double(state.iterations());
    state.counters["ns_per_reading_10000"] = smallNs / n;
    state.counters["ns_per_reading_100000"] = largeNs / n;
    state.counters["per_reading_ratio"] = largeNs / smallNs;  // must stay below 1.2
}
BENCHMARK(BM_CapabilityPerReadingRatio)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
