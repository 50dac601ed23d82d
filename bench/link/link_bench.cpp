// A full V7 memory read (12,800 request-answer exchanges) through Lumetra's
// link from the simulator, next to a bare ping-pong of the same frames on a
// pseudo-terminal pair in the same run. The link (QSerialPort on the event
// loop, the shared engine, one progress notification per block with a
// receiver connected) should keep at least 95 % of the bare rate ("ratio", the
// median of seven reads).
//
// Lumetra's own read of a V7 meter with 6 standards of 8 records (the slot
// heads, then the 6 slots that hold a standard) next to the full read of the
// same memory: exchanges and time, and the same read with the answer time of
// a Bluetooth link.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "bench/common/cpu_time.h"
#include "bench/common/pty_pingpong.h"
#include "link/instrument_link.h"
#include "sim/simulator.h"

namespace {

using Clock = std::chrono::steady_clock;
using Seconds = std::chrono::duration<double>;
constexpr int kV7Blocks = 12'800;

// The bare ping-pong's time for `exchanges` exchanges, or a negative value.
double pingPongSeconds(int host, int exchanges) {
    const double rate = gloss::bench::pingPong(host, exchanges);
    return rate > 0 ? exchanges / rate : -1.0;
}

// Runs the event loop until the condition holds or the limit has passed.
// One timer for the limit, not a tick: a tick would wake the loop between
// exchanges, which Nivora's benchmark (waiting on a condition) never does.
template <typename Condition>
bool spinUntil(Condition condition, std::chrono::seconds limit = std::chrono::minutes(1)) {
    bool late = false;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, [&late] { late = true; });
    deadline.start(limit);
    while (!condition()) {
        if (late)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

gloss::sim::SimOptions v7Options() {
    gloss::sim::SimOptions o;
    o.instrument.version = "V7.10";
    o.memory = gloss::sim::MemorySource::Generated;
    o.generate = {100, 100, 1, false};
    return o;
}

gloss::LinkPolicy readingIn(gloss::MemoryReadOrder order) {
    gloss::LinkPolicy policy = gloss::LinkPolicy::lumetra();
    policy.memoryRead = order;
    return policy;
}

struct LinkedSimulator {
    gloss::sim::Simulator sim;
    lumetra::InstrumentLink link;
    int models = 0;
    bool ok = false;

    explicit LinkedSimulator(gloss::sim::SimOptions options = v7Options(),
                             gloss::LinkPolicy policy = readingIn(gloss::MemoryReadOrder::EveryBlock))
        : sim(std::move(options)), link(policy) {
        std::string error;
        if (!sim.start(error))
            return;
        QObject::connect(&link, &lumetra::InstrumentLink::identification, [this] { ++models; });
        if (link.connectPort(QString::fromStdString(sim.slavePath())) != 1)
            return;
        ok = spinUntil([this] { return models == 1 && link.capacity().standards != 0; });
    }
};

// A fresh bare pseudo-terminal pair for each half, as the far side of the
// plain ping-pong.
double bareSeconds(int exchanges) {
    gloss::bench::BarePty bare;
    return bare.host() < 0 ? -1.0 : pingPongSeconds(bare.host(), exchanges);
}

// Processor seconds a read took: the whole process's (the simulator's thread
// included) and the link's own thread's.
struct ReadCpu {
    double process = 0;
    double linkThread = 0;
};

// One read through the link; its seconds, or a negative value when the last
// progress step was not `lastStep`. Adds the read's processor time to `cpu`.
double readSeconds(LinkedSimulator& linked, int lastStep = kV7Blocks,
                   std::chrono::seconds limit = std::chrono::minutes(1), ReadCpu* cpu = nullptr) {
    int lastProgress = 0;
    bool done = false;
    auto progress = QObject::connect(&linked.link, &lumetra::InstrumentLink::readProgress,
                                     [&](int received, int) { lastProgress = received; });
    auto finished = QObject::connect(&linked.link, &lumetra::InstrumentLink::readDone, [&] { done = true; });
    const double processCpuBefore = gloss::bench::processCpuSeconds();
    const double threadCpuBefore = gloss::bench::threadCpuSeconds();
    const auto start = Clock::now();
    const bool ok =
        linked.link.startMemoryRead() == lumetra::LINK_OK && spinUntil([&] { return done; }, limit);
    const double seconds = Seconds(Clock::now() - start).count();
    if (cpu) {
        cpu->process += gloss::bench::processCpuSeconds() - processCpuBefore;
        cpu->linkThread += gloss::bench::threadCpuSeconds() - threadCpuBefore;
    }
    QObject::disconnect(progress);
    QObject::disconnect(finished);
    return ok && lastProgress == lastStep ? seconds : -1.0;
}

// The machine is shared: each read is timed between two halves of its bare
// exchanges, so a burst of load elsewhere spoils one pair, not the figure.
// "ratio" is the median of the reads' ratios, "ratio_min" and "ratio_max" the
// spread. A second baseline, the same exchanges written straight to a second
// simulator ("sim_ratio"), shows how much of the gap is the link's own and how
// much the simulator's. "cpu_ms_per_read" is the processor time of the whole
// process during a read (the simulator's thread included), "link_cpu_ms_per_read"
// that of the thread the link runs on: figures that do not depend on the load.
void BM_LinkV7ReadVsBarePty(benchmark::State& state) {
    LinkedSimulator linked;
    gloss::sim::Simulator direct(v7Options());
    std::string error;
    if (!linked.ok || !direct.start(error)) {
        state.SkipWithError("the simulators did not come up");
        return;
    }
    double linkTotal = 0, bareTotal = 0;
    ReadCpu cpu;
    std::vector<double> ratios;
    for (auto _ : state) {
        const double before = bareSeconds(kV7Blocks / 2);
        const double read = readSeconds(linked, kV7Blocks, std::chrono::minutes(1), &cpu);
        const double after = bareSeconds(kV7Blocks / 2);
        if (before < 0 || read < 0 || after < 0) {
            state.SkipWithError("an exchange failed");
            break;
        }
        linkTotal += read;
        bareTotal += before + after;
        ratios.push_back((before + after) / read);
    }
    const int directHost = gloss::bench::openRaw(direct.slavePath().c_str());
    const double sim = pingPongSeconds(directHost, kV7Blocks);
    ::close(directHost);
    if (ratios.empty() || sim < 0)
        return;
    std::sort(ratios.begin(), ratios.end());
    const double exchanges = double(ratios.size()) * kV7Blocks;
    state.counters["bare_per_s"] = exchanges / bareTotal;
    state.counters["sim_per_s"] = kV7Blocks / sim;
    state.counters["link_per_s"] = exchanges / linkTotal;
    state.counters["ratio"] = ratios[ratios.size() / 2];
    state.counters["ratio_min"] = ratios.front();
    state.counters["ratio_max"] = ratios.back();
    state.counters["sim_ratio"] = (exchanges / linkTotal) / (kV7Blocks / sim);
    state.counters["cpu_ms_per_read"] = 1000.0 * cpu.process / double(ratios.size());
    state.counters["link_cpu_ms_per_read"] = 1000.0 * cpu.linkThread / double(ratios.size());
}
BENCHMARK(BM_LinkV7ReadVsBarePty)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(7);

constexpr std::uint32_t kStandards = 6;
constexpr int kShortBlocks = 100 + int(kStandards) * 127;  // slot heads, then the rest of 6 slots

gloss::sim::SimOptions sixStandards() {
    gloss::sim::SimOptions o;
    o.instrument.version = "V7.10";
    o.memory = gloss::sim::MemorySource::Generated;
    o.generate = {kStandards, 8, 1, false};
    return o;
}

// Both reads of one memory, in turn, against one simulator each. Counters:
// the exchanges each read asked for ("full_exchanges", "short_exchanges",
// "exchange_ratio") and the median ratio of their times ("time_ratio").
void BM_ShortReadVsFullRead(benchmark::State& state) {
    LinkedSimulator full(sixStandards(), readingIn(gloss::MemoryReadOrder::EveryBlock));
    LinkedSimulator fast(sixStandards(), readingIn(gloss::MemoryReadOrder::FlaggedSlotsOnly));
    if (!full.ok || !fast.ok) {
        state.SkipWithError("the simulators did not come up");
        return;
    }
    std::vector<double> ratios;
    double fullTotal = 0, shortTotal = 0;
    std::uint64_t fullExchanges = 0, shortExchanges = 0;
    for (auto _ : state) {
        const auto fullBefore = full.sim.stats().requests;
        const double fullSeconds = readSeconds(full, kV7Blocks);
        const auto shortBefore = fast.sim.stats().requests;
        const double shortSeconds = readSeconds(fast, int(kStandards) * 127);
        if (fullSeconds < 0 || shortSeconds < 0 || fast.link.standards().count() != int(kStandards)) {
            state.SkipWithError("a read failed");
            break;
        }
        fullExchanges = full.sim.stats().requests - fullBefore;
        shortExchanges = fast.sim.stats().requests - shortBefore;
        fullTotal += fullSeconds;
        shortTotal += shortSeconds;
        ratios.push_back(shortSeconds / fullSeconds);
    }
    if (ratios.empty())
        return;
    std::sort(ratios.begin(), ratios.end());
    state.counters["full_exchanges"] = double(fullExchanges);
    state.counters["short_exchanges"] = double(shortExchanges);
    state.counters["exchange_ratio"] = double(shortExchanges) / double(fullExchanges);
    state.counters["full_ms"] = 1000.0 * fullTotal / double(ratios.size());
    state.counters["short_ms"] = 1000.0 * shortTotal / double(ratios.size());
    state.counters["time_ratio"] = ratios[ratios.size() / 2];
}
BENCHMARK(BM_ShortReadVsFullRead)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The short read of the same memory at the meter's 9,600 baud with a
// Bluetooth link's extra answer time (the argument, in ms; 0 is a USB line).
// A full read at that pace would take many minutes, so it is not run: its
// time is the measured time per exchange times 12,800 ("full_s_at_this_pace").
void BM_ShortReadAtMeterPace(benchmark::State& state) {
    LinkedSimulator fast(sixStandards(), readingIn(gloss::MemoryReadOrder::FlaggedSlotsOnly));
    if (!fast.ok) {
        state.SkipWithError("the simulator did not come up");
        return;
    }
    fast.link.setAnswerTimeoutMs(10'000);
    fast.sim.control("fault baud 9600");
    if (state.range(0) > 0)
        fast.sim.control("fault latency " + std::to_string(state.range(0)));
    double seconds = 0;
    for (auto _ : state) {
        seconds = readSeconds(fast, int(kStandards) * 127, std::chrono::minutes(10));
        if (seconds < 0) {
            state.SkipWithError("the read failed");
            return;
        }
    }
    state.counters["short_s"] = seconds;
    state.counters["per_exchange_ms"] = 1000.0 * seconds / kShortBlocks;
    state.counters["full_s_at_this_pace"] = seconds / kShortBlocks * kV7Blocks;
}
BENCHMARK(BM_ShortReadAtMeterPace)->Arg(0)->Arg(30)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
