// Several stations on one PostgreSQL library: 8 stations (each its own
// thread and connection) each add, edit and page through standards 1,000
// times, as one station alone does. The target: the time per operation at 8
// stations within 2x of one station ("per_op_ratio"), with no failed
// statement, no row lost or doubled and no edit lost. An edit adds 1 to the
// tolerance of a row it read, so the tolerances of the library add up to the
// number of edits unless an edit overwrote another unseen.
//
// The server runs in a private folder with asynchronous commits: the target
// is about stations waiting for each other, not about the disk's flush time.
//
// With fewer cores than stations the raw ratio also measures the cores: one
// station keeps its client and its server process busy in turn, so eight
// stations on two cores cannot each go as fast as one alone, however little
// they wait for each other. "per_op_ratio_for_cores" therefore compares with
// what this machine's cores allow: the one-station time per operation, or
// the processor time of eight of one station's operations (client and server
// together) spread over the cores, whichever is longer; processor time that
// stations spend on each other (conflicts, locks) stays in the ratio. On a machine with eight cores or more
// the two ratios agree.
#include <benchmark/benchmark.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QFile>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "standards/standards_store.h"
#include "tests/standards/postgres_server.h"

namespace {

using namespace lumetra;
using Clock = std::chrono::steady_clock;

constexpr int kRounds = 1000;  // each an insert, a page and an edit
constexpr int kPage = 30;
const QString kModel = QStringLiteral("TR-380");

struct StationResult {
    double seconds = 0;  // wall time of its operations
    int failures = 0;    // statements that failed for any reason but a conflict
    int conflicts = 0;   // edits refused because another station changed the row first
    int notices = 0;
};

void runStation(const DatabaseSettings& settings, int station, StationResult& out) {
    StandardsStore store;
    QString error;
    if (!store.open(settings, {}, &error)) {
        out.failures = 3 * kRounds;
        return;
    }
    store.setChangeListener([&] { ++out.notices; });
    auto clock = [&](auto work) {
        const auto t0 = Clock::now();
        work();
        out.seconds += std::chrono::duration<double>(Clock::now() - t0).count();
    };
    std::vector<LibraryStandard> rows;
    for (int i = 0; i < kRounds; ++i) {
        QCoreApplication::processEvents();  // the other stations' notices
        gloss::StandardEntry e;
        e.name = "S" + std::to_string(i % 10000);
        e.gloss60 = float(i % 1000) / 10.0f;
        e.tolerance = 0.0f;
        clock([&] {
            if (store.insertStandard(e, QStringLiteral("st%1-%2").arg(station).arg(i), error) != 1)
                ++out.failures;
        });
        // "下页" through the pages this station's own rows fill so far.
        const int pages = std::max(1, (i + 1) / kPage);
        const LibraryQuery query{0, {}, (i % pages) * kPage, kPage, kModel};
        clock([&] {
            rows.clear();
            if (store.queryPage(query, rows, error) == kQueryFailed)
                ++out.failures;
        });
        // Edit a row of that page; when another station changed it first, read again.
        clock([&] {
            for (int attempt = 0; attempt < 20 && !rows.empty(); ++attempt) {
                LibraryStandard row = rows[std::size_t(i * 7 + station) % rows.size()];
                row.entry.tolerance += 1.0f;
                if (store.updateStandard(row, row.remark, error) == 1)
                    return;
                if (store.lastProblem() != StoreProblem::Changed) {
                    ++out.failures;
                    return;
                }
                ++out.conflicts;
                rows.clear();
                store.queryPage(query, rows, error);
            }
            ++out.failures;
        });
    }
}

// Processor seconds of a process from /proc/PID/stat: its own, and with
// children those of the children it has reaped (the server's ended backends).
double processCpuSeconds(long long pid, bool withReapedChildren, long long* parent = nullptr) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line))
        return 0;
    const auto close = line.rfind(')');  // the command name may hold spaces
    if (close == std::string::npos)
        return 0;
    std::istringstream fields(line.substr(close + 2));
    std::string state;
    long long ppid = 0, skip = 0, utime = 0, stime = 0, cutime = 0, cstime = 0;
    fields >> state >> ppid;
    for (int i = 5; i <= 13; ++i) fields >> skip;
    fields >> utime >> stime >> cutime >> cstime;
    if (parent)
        *parent = ppid;
    const long long ticks = utime + stime + (withReapedChildren ? cutime + cstime : 0);
    return double(ticks) / double(::sysconf(_SC_CLK_TCK));
}

// The server's processor time so far: the postmaster, its live backends and
// the backends that have ended.
double serverCpuSeconds(long long postmaster) {
    if (postmaster <= 0)
        return 0;
    double seconds = processCpuSeconds(postmaster, true);
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit))
            continue;
        long long ppid = 0;
        const double own = processCpuSeconds(std::stoll(name), false, &ppid);
        if (ppid == postmaster)
            seconds += own;
    }
    return seconds;
}

double ownCpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

int usableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0)
        return std::max(1, CPU_COUNT(&set));
    return std::max(1, int(std::thread::hardware_concurrency()));
}

double loadAverage() {
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? f.readAll().split(' ').value(0).toDouble() : -1;
}

struct RunResult {
    double perOp = 0;     // mean seconds per operation a station saw
    double cpuPerOp = 0;  // processor seconds per operation, client and server together
    double wall = 0;
    int failures = 0;
    int conflicts = 0;
    int lost = 0;  // rows missing or doubled, edits lost
};

RunResult runStations(lumetra::testing::PostgresServer& server, int stations, int run) {
    RunResult result;
    const QString name = QStringLiteral("stations_%1_%2").arg(stations).arg(run);
    QString why;
    if (!server.createDatabase(name, &why)) {
        result.failures = -1;
        return result;
    }
    const DatabaseSettings settings = server.settings(name);
    {
        StandardsStore first;  // makes the tables
        first.open(settings, {});
    }
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("bench-setup"));
        db.setHostName(settings.host);
        db.setDatabaseName(settings.name);
        db.setUserName(settings.user);
        db.open();
        QSqlQuery(db).exec(QStringLiteral("ALTER DATABASE \"%1\" SET synchronous_commit = off").arg(name));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench-setup"));

    std::vector<StationResult> results(static_cast<std::size_t>(stations));
    std::vector<std::unique_ptr<QThread>> threads;
    const double cpu0 = ownCpuSeconds() + serverCpuSeconds(server.serverPid());
    const auto t0 = Clock::now();
    for (int s = 0; s < stations; ++s)
        threads.emplace_back(QThread::create([&, s] { runStation(settings, s, results[std::size_t(s)]); }));
    for (auto& t : threads) t->start();
    for (auto& t : threads) t->wait();
    result.wall = std::chrono::duration<double>(Clock::now() - t0).count();
    QThread::msleep(200);  // the postmaster reaps the ended backends
    const double cpu = ownCpuSeconds() + serverCpuSeconds(server.serverPid()) - cpu0;
    double seconds = 0;
    for (const StationResult& r : results) {
        seconds += r.seconds;
        result.failures += r.failures;
        result.conflicts += r.conflicts;
    }
    result.perOp = seconds / double(stations * 3 * kRounds);
    result.cpuPerOp = cpu / double(stations * 3 * kRounds);

    // Every row once, and the edits all there.
    StandardsStore check;
    check.open(settings, {});
    QSet<QString> remarks;
    int rowsSeen = 0;
    double tolerances = 0;
    for (int skip = 0;; skip += kPage) {
        std::vector<LibraryStandard> rows;
        QString error;
        if (check.queryPage({0, {}, skip, kPage, kModel}, rows, error) != kQueryLoaded || rows.empty())
            break;
        for (const LibraryStandard& r : rows) {
            remarks.insert(r.remark);
            tolerances += double(r.entry.tolerance);
        }
        rowsSeen += int(rows.size());
    }
    const int expected = stations * kRounds;
    result.lost = std::abs(rowsSeen - expected) + (expected - int(remarks.size())) +
                  int(std::lround(double(expected) - tolerances));
    return result;
}

void BM_StationsRatio(benchmark::State& state) {
    lumetra::testing::PostgresServer server;
    QString why;
    if (!server.start(&why)) {
        state.SkipWithError(("no PostgreSQL server: " + why.toStdString()).c_str());
        return;
    }
    RunResult one, eight;
    int run = 0;
    for (auto _ : state) {
        one = runStations(server, 1, run);
        eight = runStations(server, 8, run);
        ++run;
    }
    state.counters["us_per_op_1"] = one.perOp * 1e6;
    state.counters["us_per_op_8"] = eight.perOp * 1e6;
    state.counters["per_op_ratio"] = eight.perOp / one.perOp;
    // What the cores allow eight stations: see the top of this file.
    const int cores = usableCores();
    const double allowed = std::max(one.perOp, 8 * one.cpuPerOp / std::min(cores, 8));
    state.counters["per_op_ratio_for_cores"] = eight.perOp / allowed;  // must stay below 2
    state.counters["cores"] = cores;
    state.counters["cpu_us_per_op_1"] = one.cpuPerOp * 1e6;
    state.counters["cpu_us_per_op_8"] = eight.cpuPerOp * 1e6;
    state.counters["ops_per_s_1"] = 3 * kRounds / one.wall;
    state.counters["ops_per_s_8"] = 8 * 3 * kRounds / eight.wall;
    state.counters["failures"] = one.failures + eight.failures;  // must be 0
    state.counters["lost_or_doubled"] = one.lost + eight.lost;   // must be 0
    state.counters["conflicts_8"] = eight.conflicts;
    state.counters["load_average"] = loadAverage();
}
BENCHMARK(BM_StationsRatio)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
