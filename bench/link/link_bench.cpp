// A full V7 memory read (12,800 request-answer exchanges) through Lumetra's
// link from the simulator, next to a bare ping-pong of the same frames on a
// pseudo-terminal pair in the same run. The link (QSerialPort on the event
// loop, the shared engine, one progress notification per block with a
// receiver connected) should keep at least 95 % of the bare rate ("ratio", the
// median of seven reads).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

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

// Runs the event loop until the condition holds or a minute has passed.
// One timer for the minute, not a tick: a tick would wake the loop between
// exchanges, which Nivora's benchmark (waiting on a condition) never does.
template <typename Condition>
bool spinUntil(Condition condition) {
    bool late = false;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, [&late] { late = true; });
    deadline.start(std::chrono::minutes(1));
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

struct LinkedSimulator {
    gloss::sim::Simulator sim{v7Options()};
    lumetra::InstrumentLink link;
    int models = 0;
    bool ok = false;

    LinkedSimulator() {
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

// One full read through the link; its seconds, or a negative value.
double readSeconds(LinkedSimulator& linked) {
    int lastProgress = 0;
    bool done = false;
    auto progress = QObject::connect(&linked.link, &lumetra::InstrumentLink::readProgress,
                                     [&](int received, int) { lastProgress = received; });
    auto finished = QObject::connect(&linked.link, &lumetra::InstrumentLink::readDone, [&] { done = true; });
    const auto start = Clock::now();
    const bool ok = linked.link.startMemoryRead() == lumetra::LINK_OK && spinUntil([&] { return done; });
    const double seconds = Seconds(Clock::now() - start).count();
    QObject::disconnect(progress);
    QObject::disconnect(finished);
    return ok && lastProgress == kV7Blocks ? seconds : -1.0;
}

// The machine is shared: each read is timed between two halves of its bare
// exchanges, so a burst of load elsewhere spoils one pair, not the figure.
// "ratio" is the median of the reads' ratios, "ratio_min" and "ratio_max" the
// spread. A second baseline, the same exchanges written straight to a second
// simulator ("sim_ratio"), shows how much of the gap is the link's own and how
// much the simulator's.
void BM_LinkV7ReadVsBarePty(benchmark::State& state) {
    LinkedSimulator linked;
    gloss::sim::Simulator direct(v7Options());
    std::string error;
    if (!linked.ok || !direct.start(error)) {
        state.SkipWithError("the simulators did not come up");
        return;
    }
    double linkTotal = 0, bareTotal = 0;
    std::vector<double> ratios;
    for (auto _ : state) {
        const double before = bareSeconds(kV7Blocks / 2);
        const double read = readSeconds(linked);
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
}
BENCHMARK(BM_LinkV7ReadVsBarePty)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(7);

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
