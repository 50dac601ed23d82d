// A full V7 memory read (12,800 request-answer exchanges) through Lumetra's
// link from the simulator, next to a bare ping-pong of the same frames on a
// pseudo-terminal pair in the same run. The link (QSerialPort on the event
// loop, the shared engine, one progress notification per block with a
// receiver connected) should keep at least 70 % of the bare rate ("ratio").
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <optional>
#include <string>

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
template <typename Condition>
bool spinUntil(Condition condition) {
    const auto end = Clock::now() + std::chrono::minutes(1);
    QTimer tick;
    tick.start(20);
    while (!condition()) {
        if (Clock::now() > end)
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

struct Turn {
    double link = 0, bare = 0, sim = 0;  // seconds for 12,800 exchanges each
};

// One full read through the link. The machine is shared, so the baselines run
// in the same stretch of time: every 1,280 blocks the read pauses (inside the
// progress notification, before its next request) for 1,280 bare exchanges and
// 1,280 exchanges written straight to a second simulator. Their time is taken
// out of the read's.
std::optional<Turn> measureTurn(LinkedSimulator& linked, int bareHost, int simHost) {
    constexpr int kSegment = kV7Blocks / 10;
    Turn turn;
    int lastProgress = 0;
    bool done = false, failed = false;
    auto progress =
        QObject::connect(&linked.link, &lumetra::InstrumentLink::readProgress, [&](int received, int) {
            lastProgress = received;
            if (received % kSegment != 0)
                return;
            const double bare = pingPongSeconds(bareHost, kSegment);
            const double sim = pingPongSeconds(simHost, kSegment);
            failed = failed || bare < 0 || sim < 0;
            turn.bare += bare;
            turn.sim += sim;
        });
    auto finished = QObject::connect(&linked.link, &lumetra::InstrumentLink::readDone, [&] { done = true; });
    const auto start = Clock::now();
    const bool ok = linked.link.startMemoryRead() == lumetra::LINK_OK && spinUntil([&] { return done; });
    turn.link = Seconds(Clock::now() - start).count() - turn.bare - turn.sim;
    QObject::disconnect(progress);
    QObject::disconnect(finished);
    if (!ok || failed || lastProgress != kV7Blocks)
        return std::nullopt;
    return turn;
}

// A second baseline, the same exchanges written straight to a simulator
// ("sim_ratio"), shows how much of the gap is the link's own and how much the
// simulator's.
void BM_LinkV7ReadVsBarePty(benchmark::State& state) {
    LinkedSimulator linked;
    gloss::sim::Simulator direct(v7Options());
    gloss::bench::BarePty bare;
    std::string error;
    if (!linked.ok || !direct.start(error) || bare.host() < 0) {
        state.SkipWithError("the simulators did not come up");
        return;
    }
    const int directHost = gloss::bench::openRaw(direct.slavePath().c_str());
    Turn total;
    int turns = 0;
    for (auto _ : state) {
        const auto turn = measureTurn(linked, bare.host(), directHost);
        if (!turn) {
            state.SkipWithError("an exchange failed");
            break;
        }
        total.link += turn->link;
        total.bare += turn->bare;
        total.sim += turn->sim;
        ++turns;
    }
    ::close(directHost);
    if (turns == 0)
        return;
    const double exchanges = double(turns) * kV7Blocks;
    state.counters["bare_per_s"] = exchanges / total.bare;
    state.counters["sim_per_s"] = exchanges / total.sim;
    state.counters["link_per_s"] = exchanges / total.link;
    state.counters["ratio"] = total.bare / total.link;
    state.counters["sim_ratio"] = total.sim / total.link;
}
BENCHMARK(BM_LinkV7ReadVsBarePty)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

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
