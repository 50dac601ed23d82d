// A full V7 memory read (12,800 request-answer exchanges) through Nivora from
// the simulator, next to a bare ping-pong of the same frames on a
// pseudo-terminal pair in the same run. Nivora's reader thread, engine and
// message delivery should keep at least 85 % of the bare rate: "ratio" is the
// median over the reads of each read's rate against the bare exchanges timed
// around it (half before, half after), so a burst of load elsewhere on the
// machine spoils one pair, not the figure; "ratio_min" and "ratio_max" show
// the spread. A second baseline, the same exchanges written straight to the
// simulator without Nivora ("sim_ratio"), shows how much of the gap is
// Nivora's own. "cpu_ms_per_read" is the processor time of the whole process
// during a read (Nivora's threads and the simulator's), the figure that does
// not move with the machine's load; the benchmark's own CPU column is only the
// thread that waits and runs the bare exchanges.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "bench/common/cpu_time.h"
#include "bench/common/pty_pingpong.h"
#include "dll/include/nivora.h"
#include "sim/simulator.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kV7Blocks = 12'800;

// A fresh bare pseudo-terminal pair for each read, as the far side of the
// plain ping-pong.
double barePtyRate(int exchanges) {
    gloss::bench::BarePty bare;
    return gloss::bench::pingPong(bare.host(), exchanges);
}

class ReadWaiter {
public:
    static void procedure(void* context, unsigned message, NV_WPARAM, NV_LPARAM) {
        auto* self = static_cast<ReadWaiter*>(context);
        if (message != NV_MSG_READ_DONE && message != NV_MSG_LINK_CLOSED)
            return;
        std::lock_guard lock(self->mutex_);
        self->done_ = message == NV_MSG_READ_DONE ? 1 : -1;
        self->changed_.notify_all();
    }
    void reset() {
        std::lock_guard lock(mutex_);
        done_ = 0;
    }
    bool wait() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return done_ != 0; });
        return done_ == 1;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int done_ = 0;
};

void BM_NivoraV7Read(benchmark::State& state) {
    ::setenv("NIVORA_PAUSE_PERCENT", "1", 1);
    // V7.10 with 20 standards of 10 records; the read covers the whole memory
    // (12,800 blocks) whatever it holds.
    gloss::sim::SimOptions options;
    options.memory = gloss::sim::MemorySource::Generated;
    options.generate = {20, 10, 1, false};
    gloss::sim::Simulator sim(options);
    std::string error;
    if (!sim.start(error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    ReadWaiter waiter;
    NV_HostWindow window{&ReadWaiter::procedure, &waiter, nullptr};
    NV_SetPortName(sim.slavePath().c_str());
    NV_Init(&window);
    if (NV_IsLinked() != NV_LINK_USB) {
        state.SkipWithError("Nivora did not link to the simulator");
        return;
    }
    // Each iteration times the read between two halves of the bare exchanges,
    // so load changes on the machine affect both alike.
    double nivoraSeconds = 0.0;
    double bareSeconds = 0.0;
    double cpuSeconds = 0.0;  // the whole process's during the reads, the simulator's thread included
    std::vector<double> ratios;
    for (auto _ : state) {
        const double bareBefore = barePtyRate(kV7Blocks / 2);
        waiter.reset();
        const double cpuBefore = gloss::bench::processCpuSeconds();
        const auto start = Clock::now();
        if (NV_ExportData() != 0 || !waiter.wait()) {
            state.SkipWithError("the read failed");
            break;
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        cpuSeconds += gloss::bench::processCpuSeconds() - cpuBefore;
        const double bareAfter = barePtyRate(kV7Blocks / 2);
        if (bareBefore <= 0 || bareAfter <= 0) {
            state.SkipWithError("the bare exchanges failed");
            break;
        }
        const double bare = (kV7Blocks / 2) / bareBefore + (kV7Blocks / 2) / bareAfter;
        nivoraSeconds += seconds;
        bareSeconds += bare;
        ratios.push_back(bare / seconds);
    }
    int standards = 0;
    NV_GetStandCount(0, &standards);
    NV_Term();
    // Direct exchanges with the simulator, without Nivora.
    const int direct = gloss::bench::openRaw(sim.slavePath().c_str());
    const double simRate = gloss::bench::pingPong(direct, kV7Blocks);
    ::close(direct);
    sim.stop();

    const auto reads = double(ratios.size());
    const double bareRate = bareSeconds > 0 ? reads * kV7Blocks / bareSeconds : 0.0;
    const double nivoraRate = reads ? reads * kV7Blocks / nivoraSeconds : 0.0;
    std::sort(ratios.begin(), ratios.end());
    state.counters["exchanges_per_s"] = nivoraRate;
    state.counters["bare_pty_per_s"] = bareRate;
    state.counters["sim_direct_per_s"] = simRate;
    state.counters["ratio"] = ratios.empty() ? 0.0 : ratios[ratios.size() / 2];
    state.counters["ratio_min"] = ratios.empty() ? 0.0 : ratios.front();
    state.counters["ratio_max"] = ratios.empty() ? 0.0 : ratios.back();
    state.counters["sim_ratio"] = simRate > 0 ? nivoraRate / simRate : 0.0;
    state.counters["standards"] = standards;
    state.counters["cpu_ms_per_read"] = reads ? 1000.0 * cpuSeconds / reads : 0.0;
}
BENCHMARK(BM_NivoraV7Read)->Iterations(7)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
