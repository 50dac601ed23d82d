// Writing and reading a test workbook: the time per row with 10,000 samples
// must stay within 1.5x the time per row with 1,000 for ".xls" and within
// 1.3x for ".xlsx" (no quadratic shared strings, offsets or cell lookups).
// Counters "write_ratio" and "read_ratio", one run per format.
#include <benchmark/benchmark.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "export/workbook_layouts.h"
#include "measure/local_time.h"
#include "tests/common/suite_test_paths.h"

namespace {

using namespace gloss;
using namespace gloss::xls;
using Clock = std::chrono::steady_clock;

std::vector<TestRecord> records(int count) {
    std::vector<TestRecord> out;
    for (int k = 0; k < count; ++k) {
        const float v = float(k % 997) / 10.0f;
        out.push_back(
            makeTest(Reading{v, v + 1, v + 2}, toLocalSeconds(2024, 1, 1, 0, 0, 0) + LocalSeconds(k)));
    }
    return out;
}

// Wall-clock and this thread's processor time, in seconds.
struct Stamp {
    Clock::time_point wall;
    double cpu;
    static Stamp now() {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return {Clock::now(), double(t.tv_sec) + double(t.tv_nsec) * 1e-9};
    }
};
struct Spent {
    double wall = 0, cpu = 0;
    void add(const Stamp& a, const Stamp& b) {
        wall += std::chrono::duration<double>(b.wall - a.wall).count();
        cpu += b.cpu - a.cpu;
    }
};

// Every size in every iteration, one workbook each in turn, so that no size
// finds the memory of a run of its own size still in place (repeating the
// small one would time it on a warm heap); the best iteration of each counts.
// The ratios are of this thread's processor time: on a machine loaded by
// other work a 2 ms read of 1,000 rows often runs without being interrupted
// and a 30 ms read of 10,000 rows never does, so wall-clock ratios there
// measure the load (they are reported as "…_wall").
void BM_WorkbookGrowthRatio(benchmark::State& state) {
    const auto folder = std::filesystem::temp_directory_path();
    const char* ending = state.range(0) == 0 ? ".xls" : ".xlsx";
    state.SetLabel(ending);
    const std::string path = (folder / ("bench_export_" + std::to_string(::getpid()) + ending)).string();
    WorkbookWriteContext context;
    context.templatePath = suite_paths::templateDir() + "/Excel01.xls";
    context.model = "TR-380";
    const StandardRecord standard = makeStandard(Reading{88, 92, 97}, 0);
    // A linked instrument of the same model that takes 40,000 records.
    const WorkbookInstrument instrument{true, "TR-380", "V8.01", 40000};
    const auto small = records(1000), large = records(10000), huge = records(40000);
    Spent write[3], read[3];
    for (auto& s : write) s = {1e9, 1e9};
    for (auto& s : read) s = {1e9, 1e9};
    for (auto _ : state) {
        int i = 0;
        for (const auto* rows : {&small, &large, &huge}) {
            Spent w, r;
            const Stamp t0 = Stamp::now();
            if (writeTestWorkbook(path, &standard, *rows, context) != 1)
                state.SkipWithError("write failed");
            const Stamp t1 = Stamp::now();
            TestWorkbookContent content;
            if (readTestWorkbook(path, instrument, content, {}) != 1 ||
                content.samples.size() != rows->size())
                state.SkipWithError("read failed");
            const Stamp t2 = Stamp::now();
            w.add(t0, t1);
            r.add(t1, t2);
            const double n = double(rows->size());
            write[i] = {std::min(write[i].wall, w.wall / n), std::min(write[i].cpu, w.cpu / n)};
            read[i] = {std::min(read[i].wall, r.wall / n), std::min(read[i].cpu, r.cpu / n)};
            ++i;
        }
    }
    std::filesystem::remove(path);
    state.counters["write_us_per_row_1000"] = write[0].cpu * 1e6;
    state.counters["write_us_per_row_10000"] = write[1].cpu * 1e6;
    state.counters["read_us_per_row_1000"] = read[0].cpu * 1e6;
    state.counters["read_us_per_row_10000"] = read[1].cpu * 1e6;
    state.counters["write_ratio"] = write[1].cpu / write[0].cpu;  // below 1.5 (.xls), 1.3 (.xlsx)
    state.counters["read_ratio"] = read[1].cpu / read[0].cpu;     // below 1.5 (.xls), 1.3 (.xlsx)
    state.counters["write_ratio_wall"] = write[1].wall / write[0].wall;
    state.counters["read_ratio_wall"] = read[1].wall / read[0].wall;
    state.counters["write_ratio_40000"] = write[2].cpu / write[1].cpu;
    state.counters["read_ratio_40000"] = read[2].cpu / read[1].cpu;
}
BENCHMARK(BM_WorkbookGrowthRatio)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
