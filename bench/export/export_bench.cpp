// Writing and reading a test workbook: the time per row with 10,000 samples
// must stay within 1.5x the time per row with 1,000 (no quadratic shared
// strings, offsets or cell lookups). Counters "write_ratio" and "read_ratio".
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "export/workbook_layouts.h"
#include "measure/local_time.h"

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

double seconds(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

// Both sizes in every iteration, one workbook each; the best iteration of each
// counts, so a burst of load on a shared machine does not decide the ratio.
// (A 1,000-row workbook fits the processor's caches and a 10,000-row one does
// not; "read_ratio_40000" shows that the time per row stays flat above that.)
void BM_WorkbookGrowthRatio(benchmark::State& state) {
    const auto folder = std::filesystem::temp_directory_path();
    const std::string path = (folder / ("bench_export_" + std::to_string(::getpid()) + ".xls")).string();
    WorkbookWriteContext context;
    context.templatePath = std::string(SUITE_TEMPLATE_DIR) + "/Excel01.xls";
    context.model = "TR-380";
    const StandardRecord standard = makeStandard(Reading{88, 92, 97}, 0);
    // A linked instrument of the same model that takes 40,000 records.
    const WorkbookInstrument instrument{true, "TR-380", "V8.01", 40000};
    const auto small = records(1000), large = records(10000), huge = records(40000);
    double write[3] = {1e9, 1e9, 1e9}, read[3] = {1e9, 1e9, 1e9};
    for (auto _ : state) {
        int i = 0;
        for (const auto* rows : {&small, &large, &huge}) {
            const int repeats = 1;
            double w = 0, r = 0;
            for (int k = 0; k < repeats; ++k) {
                const auto t0 = Clock::now();
                if (writeTestWorkbook(path, &standard, *rows, context) != 1)
                    state.SkipWithError("write failed");
                const auto t1 = Clock::now();
                TestWorkbookContent content;
                if (readTestWorkbook(path, instrument, content, {}) != 1 ||
                    content.samples.size() != rows->size())
                    state.SkipWithError("read failed");
                const auto t2 = Clock::now();
                w += seconds(t0, t1);
                r += seconds(t1, t2);
            }
            write[i] = std::min(write[i], w / double(repeats * rows->size()));
            read[i] = std::min(read[i], r / double(repeats * rows->size()));
            ++i;
        }
    }
    std::filesystem::remove(path);
    state.counters["write_us_per_row_1000"] = write[0] * 1e6;
    state.counters["write_us_per_row_10000"] = write[1] * 1e6;
    state.counters["read_us_per_row_1000"] = read[0] * 1e6;
    state.counters["read_us_per_row_10000"] = read[1] * 1e6;
    state.counters["write_ratio"] = write[1] / write[0];  // must stay below 1.5
    state.counters["read_ratio"] = read[1] / read[0];     // must stay below 1.5
    state.counters["write_ratio_40000"] = write[2] / write[1];
    state.counters["read_ratio_40000"] = read[2] / read[1];
}
BENCHMARK(BM_WorkbookGrowthRatio)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
