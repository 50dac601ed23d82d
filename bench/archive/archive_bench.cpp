// Speed of the session archive, on SQLite (the station's library file) and on
// PostgreSQL (the tests' private server); argument 0 SQLite, 1 PostgreSQL.
// - An archive of 10,000 sessions x 100 readings (one million readings),
//   written once per database in one transaction through the archive's own
//   save. BM_ListPaging: the first page of a list filtered by standard name,
//   and a page step near the end within 1.5x a step near the start
//   ("step_ratio", the whole list; "filtered_step_ratio", one standard name).
// - BM_Capability: the capability of a selection of 100,000 readings within
//   1.2x per reading of one of 10,000 ("per_reading_ratio").
// - BM_ImportRatio: importing 1,000 test data files within 1.3x per file of
//   importing 100 ("per_file_ratio"), each into an empty archive.
#include <benchmark/benchmark.h>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <vector>

#include "archive/archive_capability.h"
#include "archive/archive_import.h"
#include "archive/session_archive.h"
#include "measure/samples.h"
#include "measure/test_document.h"
#include "standards/library_connection.h"
#include "tests/common/suite_test_paths.h"
#include "tests/standards/postgres_server.h"

namespace {

using namespace lumetra;
using Clock = std::chrono::steady_clock;

constexpr int kSessions = 10000;
constexpr int kReadings = 100;
constexpr int kNames = 10;  // sessions take names S0..S9 in turn: 100,000 readings each
constexpr int kPage = 30;

QTemporaryDir& benchDir() {
    static QTemporaryDir dir(QDir(QStringLiteral("/dev/shm")).exists()
                                 ? QStringLiteral("/dev/shm/lumetra-archive-bench-XXXXXX")
                                 : QDir::tempPath() + QStringLiteral("/lumetra-archive-bench-XXXXXX"));
    return dir;
}

testing::PostgresServer* server() {
    static std::unique_ptr<testing::PostgresServer> s = [] {
        auto started = std::make_unique<testing::PostgresServer>();
        QString why;
        if (!started->start(&why)) {
            fprintf(stderr, "no PostgreSQL server: %s\n", qPrintable(why));
            return std::unique_ptr<testing::PostgresServer>();
        }
        return started;
    }();
    return s.get();
}

struct Database {
    DatabaseSettings settings;
    QString file;
};

// A new empty database: a copy of the delivered library, or a server database.
std::optional<Database> freshDatabase(bool postgres, const QString& name) {
    Database d;
    if (postgres) {
        testing::PostgresServer* s = server();
        QString why;
        if (!s || !s->createDatabase(name, &why))
            return std::nullopt;
        d.settings = s->settings(name);
    } else {
        d.file = benchDir().filePath(name + QStringLiteral(".db"));
        QFile::remove(d.file);
        QFile::copy(QString::fromStdString(suite_paths::emptyLibrary()), d.file);
        QFile(d.file).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    return d;
}

// Session i: name S(i % 10), on day i / 100 from 2026-01-01 (a hundred a day).
ArchivedSession benchSession(int i) {
    ArchivedSession s;
    s.station = QStringLiteral("line-%1").arg(i % 4);
    s.operatorName = QStringLiteral("bench");
    s.model = QStringLiteral("TR-380");
    s.version = QStringLiteral("V8.00");
    s.standardName = "S" + std::to_string(i % kNames);
    s.standardValue = {40.0f, 60.0f, 90.0f};
    s.tolerance = 2.0f;
    const QDateTime start =
        QDateTime(QDate(2026, 1, 1), QTime(8, 0)).addDays(i / 100).addSecs(60 * (i % 100));
    const gloss::LocalSeconds t0 = archiveTimeOf(start.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    for (int r = 0; r < kReadings; ++r) {
        const float jitter = float((i * 31 + r * 17) % 41) / 10.0f - 2.0f;
        s.readings.push_back({{40.0f + jitter, 60.0f + jitter, 90.0f + jitter}, t0 + gloss::LocalSeconds(r)});
    }
    s.filePath = QStringLiteral("/bench/%1.vkg").arg(i);
    s.documentKey = s.filePath;
    s.savedAt = start.addSecs(3600);
    return s;
}

// A server archive grows a session at a time and the server's autovacuum keeps
// its statistics; one written in a single transaction has none until then, and
// the planner, guessing a handful of rows per standard name, sorts all 1,000
// sessions of one for its first page. The bench measures the archive as a
// station meets it, so it gathers them as autovacuum would.
void analyze(const Database& d) {
    const QString name = QStringLiteral("archive_bench_analyze");
    {
        QSqlDatabase db;
        const QString why = openLibraryConnection(d.settings, d.file, name, db);
        QSqlQuery q(db);
        if (!why.isEmpty() || !q.exec(QStringLiteral("ANALYZE archive_session")) ||
            !q.exec(QStringLiteral("ANALYZE archive_reading")))
            fprintf(stderr, "ANALYZE failed: %s\n", qPrintable(why));
    }
    QSqlDatabase::removeDatabase(name);
}

// The archives of a million readings, made once per database; closed before
// the application object goes.
std::map<bool, std::unique_ptr<SessionArchive>>& largeArchives() {
    static std::map<bool, std::unique_ptr<SessionArchive>> made;
    return made;
}

SessionArchive* largeArchive(bool postgres) {
    auto& archive = largeArchives()[postgres];
    if (archive)
        return archive.get();
    const std::optional<Database> d = freshDatabase(postgres, QStringLiteral("large"));
    if (!d)
        return nullptr;
    archive = std::make_unique<SessionArchive>();
    QString error;
    if (!archive->open(d->settings, d->file, &error)) {
        fprintf(stderr, "archive: %s\n", qPrintable(error));
        archive.reset();
        return nullptr;
    }
    const auto t0 = Clock::now();
    archive->begin();
    for (int i = 0; i < kSessions; ++i) {
        ArchivedSession s = benchSession(i);
        archive->saveSession(s, error);
    }
    archive->commit();
    fprintf(stderr, "%s archive of %d sessions x %d readings written in %.1f s\n",
            postgres ? "PostgreSQL" : "SQLite", kSessions, kReadings,
            std::chrono::duration<double>(Clock::now() - t0).count());
    if (postgres)
        analyze(*d);
    return archive.get();
}

template <typename Work>
double timed(Work work) {
    const auto t0 = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

double median(std::vector<double> v) {
    std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
    return v[v.size() / 2];
}

// Every page of the filter's list by key; the times of each step.
std::vector<double> walk(SessionArchive& archive, const ArchiveFilter& filter) {
    std::vector<double> steps;
    std::optional<ArchivePageKey> after;
    QString error;
    for (;;) {
        std::vector<ArchiveRow> rows;
        steps.push_back(timed([&] { archive.queryPage(filter, after, kPage, rows, error); }));
        if (int(rows.size()) < kPage)
            break;
        after = ArchivePageKey{rows.back().date, rows.back().id};
    }
    return steps;
}

void BM_ListPaging(benchmark::State& state) {
    SessionArchive* archive = largeArchive(state.range(0) == 1);
    if (!archive) {
        state.SkipWithError("no archive");
        return;
    }
    ArchiveFilter s3;
    s3.standardName = QStringLiteral("S3");
    double firstPage = 0, stepRatio = 0, filteredRatio = 0;
    std::size_t pages = 0;
    for (auto _ : state) {
        std::vector<double> firsts;
        for (int i = 0; i < 20; ++i) {
            std::vector<ArchiveRow> rows;
            QString error;
            firsts.push_back(timed([&] { archive->queryPage(s3, std::nullopt, kPage, rows, error); }));
        }
        firstPage += median(firsts);
        const std::vector<double> all = walk(*archive, {});
        const std::vector<double> named = walk(*archive, s3);
        pages = all.size();
        constexpr std::size_t kWindow = 10;  // steps compared at each end
        auto ratio = [](const std::vector<double>& steps) {
            const std::vector<double> start(steps.begin() + 1, steps.begin() + 1 + kWindow);
            const std::vector<double> end(steps.end() - 1 - kWindow, steps.end() - 1);
            return median(end) / median(start);
        };
        stepRatio += ratio(all);
        filteredRatio += ratio(named);
    }
    const double n = double(state.iterations());
    state.counters["pages"] = double(pages);
    state.counters["us_first_filtered_page"] = firstPage / n * 1e6;
    state.counters["step_ratio"] = stepRatio / n;               // must stay below 1.5
    state.counters["filtered_step_ratio"] = filteredRatio / n;  // must stay below 1.5
}
BENCHMARK(BM_ListPaging)->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_Capability(benchmark::State& state) {
    SessionArchive* archive = largeArchive(state.range(0) == 1);
    if (!archive) {
        state.SkipWithError("no archive");
        return;
    }
    // S0 holds 1,000 sessions over 100 days; ten days of it hold 100.
    ArchiveFilter all;
    all.standardName = QStringLiteral("S0");
    ArchiveFilter tenDays = all;
    tenDays.from = QDate(2026, 1, 1);
    tenDays.to = QDate(2026, 1, 10);
    auto perReading = [&](const ArchiveFilter& f, std::size_t& readings) {
        gloss::CapabilitySelection selection;
        QString error;
        const double t = timed([&] {
            capabilitySelectionOf(*archive, f, selection, error);
            benchmark::DoNotOptimize(
                gloss::capabilityOf(selection.readings, selection.target, selection.singleAngle));
        });
        readings = selection.readings.size();
        return t / double(std::max<std::size_t>(1, readings));
    };
    double large = 0, small = 0;
    std::size_t nLarge = 0, nSmall = 0;
    for (auto _ : state) {
        large += perReading(all, nLarge);
        small += perReading(tenDays, nSmall);
    }
    const double n = double(state.iterations());
    state.counters["readings_large"] = double(nLarge);
    state.counters["readings_small"] = double(nSmall);
    state.counters["ns_per_reading_large"] = large / n * 1e9;
    state.counters["ns_per_reading_small"] = small / n * 1e9;
    state.counters["per_reading_ratio"] = large / small;  // must stay below 1.2
}
BENCHMARK(BM_Capability)->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond);

// Test data files of one standard and ten readings each, written once.
QStringList importFilesMade(int count) {
    static QStringList made;
    const QString folder = benchDir().filePath(QStringLiteral("import"));
    QDir().mkpath(folder);
    for (int i = int(made.size()); i < count; ++i) {
        gloss::TestDocument document;
        gloss::StandardRecord standard = gloss::makeStandard({40, 60, 90}, 100);
        standard.setName("I" + std::to_string(i % 100));
        std::vector<gloss::TestRecord> tests;
        for (int r = 0; r < 10; ++r) {
            gloss::TestRecord t = gloss::makeTest({40, 60.0f + float((i + r) % 7) / 10.0f, 90});
            t.setTime(gloss::LocalSeconds(1000000 + i * 100 + r));
            tests.push_back(t);
        }
        document.assign(standard, std::move(tests));
        gloss::TestFileSource source;
        source.version = "V8.00";
        source.model = "TR-380";
        const QString path = QStringLiteral("%1/%2.vkg").arg(folder).arg(i);
        document.writeFile(path.toStdString(), source);
        made << path;
    }
    return made.mid(0, count);
}

void BM_ImportRatio(benchmark::State& state) {
    const bool postgres = state.range(0) == 1;
    static int run = 0;
    double perFile100 = 0, perFile1000 = 0;
    SessionFacts facts{
        QStringLiteral("line-1"), QStringLiteral("bench"), {}, {}, QDateTime::currentDateTime()};
    for (auto _ : state) {
        for (const int files : {100, 1000}) {
            const QStringList list = importFilesMade(files);
            const std::optional<Database> d = freshDatabase(postgres, QStringLiteral("import_%1").arg(run++));
            if (!d) {
                state.SkipWithError("no database");
                return;
            }
            SessionArchive archive;
            archive.open(d->settings, d->file);
            const double t = timed([&] { importFiles(archive, list, facts); }) / files;
            (files == 100 ? perFile100 : perFile1000) += t;
        }
    }
    const double n = double(state.iterations());
    state.counters["us_per_file_100"] = perFile100 / n * 1e6;
    state.counters["us_per_file_1000"] = perFile1000 / n * 1e6;
    state.counters["per_file_ratio"] = perFile1000 / perFile100;  // must stay below 1.3
}
BENCHMARK(BM_ImportRatio)->Arg(0)->Arg(1)->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    largeArchives().clear();
    return 0;
}
