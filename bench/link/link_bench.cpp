// A full V7 memory read (12,800 request-answer exchanges) through Lumetra's
// link from the simulator, next to a bare ping-pong of the same frames on a
// pseudo-terminal pair in the same run. The link (QSerialPort on the event
// loop, the shared engine, one progress notification per block with a
// receiver connected) should keep at least 70 % of the bare rate ("ratio").
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <string>
#include <thread>

#include "link/instrument_link.h"
#include "protocol/frame.h"
#include "sim/simulator.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kV7Blocks = 12'800;

bool readExactly(int fd, std::uint8_t* buffer, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::read(fd, buffer, size);
        if (n <= 0)
            return false;
        buffer += n;
        size -= std::size_t(n);
    }
    return true;
}

bool writeAll(int fd, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n <= 0)
            return false;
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

// Exchanges per second of a host that writes a block request and reads the
// 38-byte answer, blocking, with nothing in between.
double pingPongRate(int host, int exchanges) {
    const auto start = Clock::now();
    std::uint8_t answer[gloss::kFrameSize];
    for (int k = 0; k < exchanges; ++k) {
        const auto frame = gloss::blockReadFrame(std::uint16_t(k));
        if (!writeAll(host, frame.bytes.data(), frame.bytes.size()) ||
            !readExactly(host, answer, sizeof answer))
            return 0.0;
    }
    return exchanges / std::chrono::duration<double>(Clock::now() - start).count();
}

// The baseline: a pseudo-terminal master that echoes every 38 bytes.
double barePtyRate(int exchanges) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0)
        return 0.0;
    const int host = openRaw(::ptsname(master));
    std::thread echo([master] {
        std::uint8_t frame[gloss::kFrameSize];
        while (readExactly(master, frame, sizeof frame) && writeAll(master, frame, sizeof frame)) {
        }
    });
    const double rate = pingPongRate(host, exchanges);
    ::close(host);  // ends the echo's read
    echo.join();
    ::close(master);
    return rate;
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

struct LinkedSimulator {
    gloss::sim::Simulator sim{options()};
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
    static gloss::sim::SimOptions options() {
        gloss::sim::SimOptions o;
        o.instrument.version = "V7.10";
        o.memory = gloss::sim::MemorySource::Generated;
        o.generate = {100, 100, 1, false};
        return o;
    }
};

// Exchanges per second of one full read, progress receiver included.
double linkReadRate(LinkedSimulator& linked) {
    int lastProgress = 0;
    bool done = false;
    auto progress = QObject::connect(&linked.link, &lumetra::InstrumentLink::readProgress,
                                     [&](int received, int) { lastProgress = received; });
    auto finished = QObject::connect(&linked.link, &lumetra::InstrumentLink::readDone, [&] { done = true; });
    const auto start = Clock::now();
    const bool ok = linked.link.startMemoryRead() == lumetra::LINK_OK && spinUntil([&] { return done; });
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    QObject::disconnect(progress);
    QObject::disconnect(finished);
    return ok && lastProgress == kV7Blocks ? kV7Blocks / seconds : 0.0;
}

// All three in turns, so machine load falls on each alike. A second baseline,
// the same exchanges written straight to a simulator ("sim_ratio"), shows how
// much of the gap is the link's own and how much the simulator's.
void BM_LinkV7ReadVsBarePty(benchmark::State& state) {
    LinkedSimulator linked;
    gloss::sim::Simulator direct(LinkedSimulator::options());
    std::string error;
    if (!linked.ok || !direct.start(error)) {
        state.SkipWithError("the simulators did not come up");
        return;
    }
    const int directHost = openRaw(direct.slavePath().c_str());
    double bareSum = 0.0, simSum = 0.0, linkSum = 0.0;
    int turns = 0;
    for (auto _ : state) {
        const double bare = barePtyRate(kV7Blocks);
        const double sim = pingPongRate(directHost, kV7Blocks);
        const double viaLink = linkReadRate(linked);
        if (bare <= 0.0 || sim <= 0.0 || viaLink <= 0.0) {
            state.SkipWithError("an exchange failed");
            break;
        }
        bareSum += bare;
        simSum += sim;
        linkSum += viaLink;
        ++turns;
    }
    ::close(directHost);
    if (turns == 0)
        return;
    state.counters["bare_per_s"] = bareSum / turns;
    state.counters["sim_per_s"] = simSum / turns;
    state.counters["link_per_s"] = linkSum / turns;
    state.counters["ratio"] = linkSum / bareSum;
    state.counters["sim_ratio"] = linkSum / simSum;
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
