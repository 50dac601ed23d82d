// Block-read round trips through the simulator over a pseudo-terminal, next to
// the plainest possible echo on a bare pseudo-terminal pair in the same run.
// The simulator must not be the bottleneck: its rate should stay at 80 % or
// more of the bare echo's ("ratio" counter of BM_SimulatorVsBarePty).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>

#include "bench/common/pty_pingpong.h"
#include "sim/simulator.h"

namespace {

using namespace gloss;
using Clock = std::chrono::steady_clock;

// Processor time of the whole process (all threads), in microseconds.
double processCpuMicros() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    auto micros = [](const timeval& t) { return double(t.tv_sec) * 1e6 + double(t.tv_usec); };
    return micros(usage.ru_utime) + micros(usage.ru_stime);
}

class SimulatorHost {
public:
    SimulatorHost() : simulator_(options()) {
        std::string error;
        ok_ = simulator_.start(error);
        if (ok_)
            host_ = bench::openRaw(simulator_.slavePath().c_str());
    }
    ~SimulatorHost() {
        if (host_ >= 0)
            ::close(host_);
    }
    bool ok() const { return ok_ && host_ >= 0; }
    int host() const { return host_; }

private:
    static sim::SimOptions options() {
        sim::SimOptions o;
        o.instrument.version = "V7.10";
        o.memory = sim::MemorySource::Generated;
        o.generate = {100, 100, 1, false};
        return o;
    }
    sim::Simulator simulator_;
    bool ok_ = false;
    int host_ = -1;
};

void BM_BarePtyEcho(benchmark::State& state) {
    bench::BarePty echo;
    std::uint16_t block = 0;
    for (auto _ : state)
        if (!bench::exchange(echo.host(), block++ % 12800))
            state.SkipWithError("echo failed");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BarePtyEcho)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_SimulatorBlockRead(benchmark::State& state) {
    SimulatorHost sim;
    if (!sim.ok()) {
        state.SkipWithError("simulator did not start");
        return;
    }
    std::uint16_t block = 0;
    for (auto _ : state)
        if (!bench::exchange(sim.host(), block++ % 12800))
            state.SkipWithError("simulator failed");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SimulatorBlockRead)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Both in short alternating turns, so machine load falls on both alike. The
// ratio compares each side's fastest turn: on a shared machine a turn that
// lost the processor says nothing about either side ("ratio_all" compares the
// totals instead).
void BM_SimulatorVsBarePty(benchmark::State& state) {
    bench::BarePty echo;
    SimulatorHost sim;
    if (!sim.ok()) {
        state.SkipWithError("simulator did not start");
        return;
    }
    constexpr int kTurn = 50;
    Clock::duration bareTime{}, simTime{};
    Clock::duration bareBest = Clock::duration::max(), simBest = Clock::duration::max();
    std::uint64_t trips = 0;
    std::uint16_t block = 0;
    double bareCpu = 0, simCpu = 0;
    for (auto _ : state) {
        double cpu = processCpuMicros();
        auto start = Clock::now();
        for (int i = 0; i < kTurn; ++i) bench::exchange(echo.host(), block);
        const auto bare = Clock::now() - start;
        bareCpu += processCpuMicros() - cpu;
        cpu = processCpuMicros();
        start = Clock::now();
        for (int i = 0; i < kTurn; ++i) bench::exchange(sim.host(), block++ % 12800);
        const auto simulated = Clock::now() - start;
        simCpu += processCpuMicros() - cpu;
        bareTime += bare;
        simTime += simulated;
        bareBest = std::min(bareBest, bare);
        simBest = std::min(simBest, simulated);
        trips += kTurn;
    }
    auto rate = [](double count, Clock::duration time) {
        return count / std::chrono::duration<double>(time).count();
    };
    state.counters["bare_per_s"] = rate(kTurn, bareBest);
    state.counters["sim_per_s"] = rate(kTurn, simBest);
    state.counters["ratio"] = rate(kTurn, simBest) / rate(kTurn, bareBest);
    state.counters["ratio_all"] = rate(double(trips), simTime) / rate(double(trips), bareTime);
    // Processor time per round trip of both threads (host and responder): what
    // the simulator itself costs, whatever the load.
    state.counters["bare_cpu_us"] = bareCpu / double(trips);
    state.counters["sim_cpu_us"] = simCpu / double(trips);
}
BENCHMARK(BM_SimulatorVsBarePty)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
