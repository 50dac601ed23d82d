// Speed of the measurement model and the test data file.
// - Statistics grow one row at a time: the time per row with 10,000 rows on
//   the page must stay within 2x the time per row with 1,000 (ratio counter
//   "per_row_ratio" of BM_StatisticsGrowthRatio).
// - Writing and reading the largest files the page and the export write: 255
//   standards of 100 records, and one V8 standard of 1,000 records.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "measure/statistics.h"
#include "measure/test_data_file.h"

namespace {

using namespace gloss;
using Clock = std::chrono::steady_clock;

const char* const kLines[3] = {
    "20度>  平均值:<r0>  最大:<r1>  最小:<r2>  最大最小差:<r3>  均方值:<r4>",
    "60度>  平均值:<r0>  最大:<r1>  最小:<r2>  最大最小差:<r3>  均方值:<r4>",
    "85度>  平均值:<r0>  最大:<r1>  最小:<r2>  最大最小差:<r3>  均方值:<r4>",
};

Reading readingFor(int k) {
    return {float(k % 97) * 0.5f, float(k % 89) + 10.0f, float(k % 13) - 1.0f};
}

// What the page does for each added row: add it, then rewrite the three lines.
std::size_t growTo(int rows) {
    StatisticsAccumulator acc;
    std::size_t shown = 0;
    for (int k = 0; k < rows; ++k) {
        acc.add(readingFor(k));
        const auto st = acc.result();
        for (int a = 0; a < 3; ++a) shown += formatStatisticsLine(kLines[a], (*st)[std::size_t(a)]).size();
    }
    return shown;
}

void BM_StatisticsGrowth(benchmark::State& state) {
    const int rows = int(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(growTo(rows));
    state.counters["per_row"] = benchmark::Counter(
        double(rows), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_StatisticsGrowth)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// Both sizes measured in the same iteration, so the ratio compares like with like.
void BM_StatisticsGrowthRatio(benchmark::State& state) {
    double small = 0, large = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        for (int r = 0; r < 10; ++r) benchmark::DoNotOptimize(growTo(1000));
        auto t1 = Clock::now();
        benchmark::DoNotOptimize(growTo(10000));
        auto t2 = Clock::now();
        small += std::chrono::duration<double, std::nano>(t1 - t0).count() / 10000.0;
        large += std::chrono::duration<double, std::nano>(t2 - t1).count() / 10000.0;
    }
    const double n = double(state.iterations());
    state.counters["ns_per_row_1000"] = small / n;
    state.counters["ns_per_row_10000"] = large / n;
    state.counters["per_row_ratio"] = large / small;  // must stay below 2
}
BENCHMARK(BM_StatisticsGrowthRatio)->Unit(benchmark::kMillisecond);

void fillList(StandardList& list, int standards, int records) {
    for (int s = 0; s < standards; ++s) {
        StandardEntry e;
        e.name = "S" + std::to_string(s);
        e.gloss60 = 50.0f;
        list.append(e.encode());
        std::vector<EntryBytes> recs;
        for (int j = 0; j < records; ++j) {
            RecordEntry r;
            r.name = std::to_string(j + 1);
            r.gloss60 = float(j);
            recs.push_back(r.encode());
        }
        list.appendRecords(s, recs);
    }
}

std::string benchPath() {
    return "/tmp/bench_measure_" + std::to_string(::getpid()) + ".vkg";
}

// Args: standards, records per standard, V8 (1) or V7 (0).
void BM_WriteTestFile(benchmark::State& state) {
    StandardList list;
    fillList(list, int(state.range(0)), int(state.range(1)));
    const TestFileSource source{state.range(2) ? "V8.01" : "V7.2", "TR-380", {255, 1000}, 0};
    const std::string path = benchPath();
    for (auto _ : state)
        if (!writeTestFile(path, list, source).ok())
            state.SkipWithError("write failed");
    state.counters["records"] = double(state.range(0) * state.range(1));
    std::remove(path.c_str());
}

void BM_ReadTestFile(benchmark::State& state) {
    StandardList list;
    fillList(list, int(state.range(0)), int(state.range(1)));
    const TestFileSource source{state.range(2) ? "V8.01" : "V7.2", "TR-380", {255, 1000}, 0};
    const std::string path = benchPath();
    if (!writeTestFile(path, list, source).ok())
        state.SkipWithError("write failed");
    for (auto _ : state) {
        StandardList out;
        TestFileTotals totals;
        if (!readTestFile(path, nullptr, out, &totals).ok())
            state.SkipWithError("read failed");
        benchmark::DoNotOptimize(out.count());
    }
    state.counters["records"] = double(state.range(0) * state.range(1));
    std::remove(path.c_str());
}

#define FILE_SIZES Args({255, 100, 0})->Args({255, 100, 1})->Args({1, 1000, 1})->Args({1, 100, 1})
BENCHMARK(BM_WriteTestFile)->FILE_SIZES->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadTestFile)->FILE_SIZES->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
