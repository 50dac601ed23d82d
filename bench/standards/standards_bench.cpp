// Speed of the standards library (SQLite, as delivered beside the program).
// - Paging a library of 100,000 rows with "下页" from the first page to the
//   last (page 3,333) and back with "上页": a step near the end within 2x a
//   step near the start ("next_ratio", "prev_ratio" of BM_PagingRatio), for
//   all rows and for a search matching half of them.
// - Adding 10,000 standards one by one: the time per insert around the
//   10,000th within 1.5x of that around the 1,000th ("per_insert_ratio").
#include <benchmark/benchmark.h>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <ctime>
#include <vector>

#include "standards/standards_store.h"
#include "tests/common/suite_test_paths.h"

namespace {

using namespace lumetra;
using Clock = std::chrono::steady_clock;

constexpr int kRows = 100000;
constexpr int kPage = 30;

// The libraries live in memory when the system offers a memory file system:
// the targets are about how the work grows with the library, not about the
// disk's flush time, which a busy machine makes vary a hundredfold.
QTemporaryDir& benchDir() {
    static QTemporaryDir dir(QDir(QStringLiteral("/dev/shm")).exists()
                                 ? QStringLiteral("/dev/shm/lumetra-bench-XXXXXX")
                                 : QDir::tempPath() + QStringLiteral("/lumetra-bench-XXXXXX"));
    return dir;
}

// Wall time and this thread's processor time of one call.
struct Step {
    double wall = 0;
    double cpu = 0;
};

double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

template <typename Work>
Step timed(Work work) {
    const auto w0 = Clock::now();
    const double c0 = threadSeconds();
    work();
    return {std::chrono::duration<double>(Clock::now() - w0).count(), threadSeconds() - c0};
}

double median(std::vector<double> v) {
    std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
    return v[v.size() / 2];
}

// Medians of wall and processor time over steps [from, to).
Step medianOf(const std::vector<Step>& steps, std::size_t from, std::size_t to) {
    std::vector<double> wall, cpu;
    for (std::size_t i = from; i < to; ++i) {
        wall.push_back(steps[i].wall);
        cpu.push_back(steps[i].cpu);
    }
    return {median(wall), median(cpu)};
}

QString freshLibrary(const QTemporaryDir& dir, const QString& name) {
    const QString file = dir.filePath(name);
    QFile::remove(file);
    QFile::copy(QString::fromStdString(suite_paths::emptyLibrary()), file);
    QFile(file).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return file;
}

// 100,000 rows, every other one named "half…", written in one go.
const QString& largeLibrary() {
    static const QString file = [] {
        const QString f = freshLibrary(benchDir(), QStringLiteral("large.db"));
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fill"));
            db.setDatabaseName(f);
            db.open();
            db.transaction();
            QSqlQuery q(db);
            q.prepare(
                QStringLiteral("INSERT INTO stand (Gloss_Name, Gloss_Date, Gloss_A20, Gloss_A60, Gloss_A85, "
                               "Gloss_Diff, Gloss_Remark) VALUES (?, '2026-12-16 14:25:19', 1, ?, 3, 2, ?)"));
            for (int i = 0; i < kRows; ++i) {
                q.addBindValue(QStringLiteral("%1%2").arg(i % 2 ? "half" : "rest").arg(i % 100));
                q.addBindValue(double(i % 1000) / 10.0);
                q.addBindValue(QStringLiteral("remark %1").arg(i));
                q.exec();
            }
            db.commit();
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("fill"));
        return f;
    }();
    return file;
}

Step step(StandardsStore& store, LibraryQuery& query, int page) {
    std::vector<LibraryStandard> rows;
    QString error;
    query.skip = page * kPage;
    return timed([&] {
        store.queryPage(query, rows, error);
        benchmark::DoNotOptimize(rows.data());
    });
}

// state.range(0): 0 every row, 1 the search matching half the rows.
void BM_PagingRatio(benchmark::State& state) {
    const bool half = state.range(0) == 1;
    StandardsStore store;
    store.open({}, largeLibrary());
    const int pages = (half ? kRows / 2 : kRows) / kPage + 1;  // the last one partly filled
    constexpr std::size_t kWindow = 100;                       // steps compared at each end
    Step nextStart, nextEnd, prevStart, prevEnd;
    for (auto _ : state) {
        LibraryQuery query{0, half ? QStringLiteral("half") : QString(), 0, kPage, QStringLiteral("TR-380")};
        step(store, query, 0);  // the search itself
        std::vector<Step> next, prev;
        for (int p = 1; p < pages; ++p) next.push_back(step(store, query, p));       // "下页"
        for (int p = pages - 2; p >= 0; --p) prev.push_back(step(store, query, p));  // "上页"
        const Step ns = medianOf(next, 0, kWindow), ne = medianOf(next, next.size() - kWindow, next.size());
        const Step pe = medianOf(prev, 0, kWindow), ps = medianOf(prev, prev.size() - kWindow, prev.size());
        nextStart.wall += ns.wall, nextStart.cpu += ns.cpu, nextEnd.wall += ne.wall, nextEnd.cpu += ne.cpu;
        prevStart.wall += ps.wall, prevStart.cpu += ps.cpu, prevEnd.wall += pe.wall, prevEnd.cpu += pe.cpu;
    }
    const double n = double(state.iterations());
    state.counters["pages"] = pages;
    state.counters["us_next_near_start"] = nextStart.wall / n * 1e6;
    state.counters["us_next_near_end"] = nextEnd.wall / n * 1e6;
    state.counters["next_ratio"] = nextEnd.wall / nextStart.wall;  // must stay below 2
    state.counters["next_ratio_cpu"] = nextEnd.cpu / nextStart.cpu;
    state.counters["us_prev_near_start"] = prevStart.wall / n * 1e6;
    state.counters["us_prev_near_end"] = prevEnd.wall / n * 1e6;
    state.counters["prev_ratio"] = prevEnd.wall / prevStart.wall;  // must stay below 2
    state.counters["prev_ratio_cpu"] = prevEnd.cpu / prevStart.cpu;
}
BENCHMARK(BM_PagingRatio)->Arg(0)->Arg(1)->Iterations(2)->Unit(benchmark::kMillisecond);

// Each insert is its own statement and transaction, as "添加到标准库" does it.
void BM_InsertRatio(benchmark::State& state) {
    Step around1000, around10000;
    for (auto _ : state) {
        StandardsStore store;
        store.open({}, freshLibrary(benchDir(), QStringLiteral("inserts.db")));
        std::vector<Step> steps;
        QString error;
        for (int i = 0; i < 10000; ++i) {
            gloss::StandardEntry e;
            e.name = "S" + std::to_string(i % 100000);
            e.gloss60 = float(i % 1000) / 10.0f;
            steps.push_back(timed([&] { store.insertStandard(e, QStringLiteral("remark"), error); }));
        }
        // Medians of 500 inserts: a stray slow write does not move them.
        const Step a = medianOf(steps, 750, 1250), b = medianOf(steps, steps.size() - 500, steps.size());
        around1000.wall += a.wall, around1000.cpu += a.cpu, around10000.wall += b.wall,
            around10000.cpu += b.cpu;
    }
    const double n = double(state.iterations());
    state.counters["us_per_insert_1000"] = around1000.wall / n * 1e6;
    state.counters["us_per_insert_10000"] = around10000.wall / n * 1e6;
    state.counters["per_insert_ratio"] = around10000.wall / around1000.wall;  // must stay below 1.5
    state.counters["per_insert_ratio_cpu"] = around10000.cpu / around1000.cpu;
}
BENCHMARK(BM_InsertRatio)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
