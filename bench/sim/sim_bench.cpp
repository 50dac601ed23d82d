// Block-read round trips through the simulator over a pseudo-terminal, next to
// the plainest possible echo on a bare pseudo-terminal pair in the same run.
// The simulator must not be the bottleneck: its rate should stay at 80 % or
// more of the bare echo's ("ratio" counter of BM_SimulatorVsBarePty).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "protocol/frame.h"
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

bool readExactly(int fd, std::uint8_t* buffer, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::read(fd, buffer, size);
        if (n <= 0) return false;
        buffer += n;
        size -= std::size_t(n);
    }
    return true;
}

bool writeAll(int fd, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n <= 0) return false;
        data += n;
        size -= std::size_t(n);
    }
    return true;
}

int openRaw(const char* path) {
    const int fd = ::open(path, O_RDWR | O_NOCTTY);
    termios tio{};
    ::tcgetattr(fd, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(fd, TCSANOW, &tio);
    return fd;
}

// A pseudo-terminal pair whose master echoes every 38 bytes it gathers.
class BareEcho {
public:
    BareEcho() {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        ::grantpt(master_);
        ::unlockpt(master_);
        host_ = openRaw(::ptsname(master_));
        thread_ = std::thread([this] {
            std::uint8_t frame[kFrameSize];
            while (readExactly(master_, frame, kFrameSize) && writeAll(master_, frame, kFrameSize)) {
            }
        });
    }
    ~BareEcho() {
        ::close(host_);  // the echo's read fails once the terminal is closed
        thread_.join();
        ::close(master_);
    }
    int host() const { return host_; }

private:
    int master_ = -1;
    int host_ = -1;
    std::thread thread_;
};

class SimulatorHost {
public:
    SimulatorHost() : simulator_(options()) {
        std::string error;
        ok_ = simulator_.start(error);
        if (ok_) host_ = openRaw(simulator_.slavePath().c_str());
    }
    ~SimulatorHost() {
        if (host_ >= 0) ::close(host_);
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

// One request written, one 38-byte answer read.
bool roundTrip(int fd, std::uint16_t block) {
    const InstrumentFrame request = blockReadFrame(block);
    std::uint8_t answer[kFrameSize];
    return writeAll(fd, request.bytes.data(), kFrameSize) && readExactly(fd, answer, kFrameSize);
}

void BM_BarePtyEcho(benchmark::State& state) {
    BareEcho echo;
    std::uint16_t block = 0;
    for (auto _ : state)
        if (!roundTrip(echo.host(), block++ % 12800)) state.SkipWithError("echo failed");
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
        if (!roundTrip(sim.host(), block++ % 12800)) state.SkipWithError("simulator failed");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SimulatorBlockRead)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Both in short alternating turns, so machine load falls on both alike. The
// ratio compares each side's fastest turn: on a shared machine a turn that
// lost the processor says nothing about either side ("ratio_all" compares the
// totals instead).
void BM_SimulatorVsBarePty(benchmark::State& state) {
    BareEcho echo;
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
        for (int i = 0; i < kTurn; ++i) roundTrip(echo.host(), block);
        const auto bare = Clock::now() - start;
        bareCpu += processCpuMicros() - cpu;
        cpu = processCpuMicros();
        start = Clock::now();
        for (int i = 0; i < kTurn; ++i) roundTrip(sim.host(), block++ % 12800);
        const auto simulated = Clock::now() - start;
        simCpu += processCpuMicros() - cpu;
        bareTime += bare;
        simTime += simulated;
        bareBest = std::min(bareBest, bare);
        simBest = std::min(simBest, simulated);
        trips += kTurn;
    }
    auto rate = [](double count, Clock::duration time) { return count / std::chrono::duration<double>(time).count(); };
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
