// Speed of the test page with many rows (no instrument linked): opening a
// test data file with one standard and N test rows into the page (list, marks,
// statistics and graph), and appending readings one by one on top of N rows.
// The time per row at 10,000 rows must stay within 2x the time per row at
// 1,000: counters "open_ratio" and "append_ratio" of BM_PageRatios, and
// "journal_append_ratio" for appends that also go to the session journal
// (each reading written and flushed to disk before the page shows it; the
// first one writes the journal's snapshot of the rows already there).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "measure/detail/detail_state.h"
#include "measure/ui/page_gloss.h"
#include "ui/page_settings.h"
#include "ui/prompts.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kAppended = 100;

// Answers nothing: the page never asks anything on these paths.
struct SilentPrompts : lumetra::Prompts {
    void tell(QWidget*, const QString&, const QString&) override {}
};

gloss::Reading readingFor(int k) {
    return {float(k % 97) * 0.5f, float(k % 89) + 10.0f, float(k % 13) + 50.0f};
}

QTemporaryDir& folder() {
    static QTemporaryDir dir;
    return dir;
}

void putBe32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        out[at + std::size_t(i)] = std::uint8_t(v >> (24 - 8 * i));
    }
}

// A V8 test data file with one standard and `rows` records, laid out by hand:
// the suite's writer keeps at most 1,000 records per standard, but files with
// up to 10,000 are read when no instrument is linked.
QString fileWithRows(int rows) {
    const QString path = folder().filePath(QStringLiteral("rows%1.vkg").arg(rows));
    if (QFile::exists(path)) {
        return path;
    }
    const std::size_t slotCount = (std::size_t(rows) + 2 + 7) / 8 * 8;
    std::vector<std::uint8_t> bytes(256 + slotCount * 32, 0);
    const char version[] = "V8.01";
    std::memcpy(bytes.data(), version, sizeof version);
    bytes[23] = 1;
    putBe32(bytes, 24, 100);
    putBe32(bytes, 28, 10000);
    putBe32(bytes, 256 + 4, std::uint32_t(rows));
    auto standard = gloss::makeStandard({40.0f, 50.0f, 60.0f}, 0);
    standard.setFlag(1);
    const auto entry = standard.entry();
    std::memcpy(bytes.data() + 256 + 32, entry.data(), entry.size());
    for (int k = 0; k < rows; ++k) {
        auto record = gloss::makeTest(readingFor(k), 0);
        record.setFlag(1);
        std::memcpy(bytes.data() + 256 + 64 + std::size_t(k) * 32, record.bytes.data(), 32);
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(reinterpret_cast<const char*>(bytes.data()),
                                                       qint64(bytes.size())) != qint64(bytes.size())) {
        std::abort();
    }
    return path;
}

struct Page {
    lumetra::TestPageSettings settings;
    lumetra::DetailState detail;
    SilentPrompts prompts;
    std::unique_ptr<lumetra::CPageGloss> page;
    explicit Page(bool journal = false) {
        settings.dispRef = 0;
        page = std::make_unique<lumetra::CPageGloss>(settings, &prompts, detail);
        if (journal) {
            page->setJournalPath(folder().filePath(QStringLiteral("session.journal")));
        }
        page->resize(1000, 700);
        page->show();
        QCoreApplication::processEvents();
    }
};

// Seconds to open a file of `rows` rows into a fresh page and paint it.
double openSeconds(int rows) {
    const QString path = fileWithRows(rows);
    Page p;
    // A first small file shows the page's controls, so the timed open pays
    // for the rows only and not for the first paint of the whole page.
    if (!p.page->openPath(fileWithRows(1))) {
        std::abort();
    }
    QCoreApplication::processEvents();
    const auto t0 = Clock::now();
    if (!p.page->openPath(path)) {
        std::abort();
    }
    QCoreApplication::processEvents();
    const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    if (p.page->listModel().testRowCount() != rows) {
        std::abort();
    }
    return seconds;
}

// Seconds to append kAppended readings, one by one with a repaint each, onto
// a page that holds rows - kAppended test rows.
double appendSeconds(int rows, bool journal = false) {
    Page p(journal);
    if (!p.page->openPath(fileWithRows(rows - kAppended))) {
        std::abort();
    }
    p.page->modeCommand(lumetra::CPageGloss::CmdManual);
    QCoreApplication::processEvents();
    const auto t0 = Clock::now();
    for (int k = 0; k < kAppended; ++k) {
        p.page->onReading(readingFor(rows + k));
        QCoreApplication::processEvents();
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    if (p.page->listModel().testRowCount() != rows || (journal && !p.page->isChanged())) {
        std::abort();
    }
    return seconds;
}

// Manual time: only the open or the appends are timed, not building the page.
void BM_PageOpen(benchmark::State& state) {
    const int rows = int(state.range(0));
    for (auto _ : state) {
        state.SetIterationTime(openSeconds(rows));
    }
    state.counters["per_row"] = benchmark::Counter(
        double(rows), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PageOpen)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

void BM_PageAppend(benchmark::State& state) {
    const int rows = int(state.range(0));
    for (auto _ : state) {
        state.SetIterationTime(appendSeconds(rows));
    }
    state.counters["per_row"] = benchmark::Counter(
        double(kAppended), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PageAppend)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseManualTime();

// Both sizes in the same iteration, so each ratio compares like with like.
void BM_PageRatios(benchmark::State& state) {
    double openSmall = 0, openLarge = 0, appendSmall = 0, appendLarge = 0;
    double journalSmall = 0, journalLarge = 0;
    for (auto _ : state) {
        openSmall += openSeconds(1000) / 1000;
        openLarge += openSeconds(10000) / 10000;
        appendSmall += appendSeconds(1000);
        appendLarge += appendSeconds(10000);
        journalSmall += appendSeconds(1000, true);
        journalLarge += appendSeconds(10000, true);
    }
    state.counters["open_ratio"] = openLarge / openSmall;
    state.counters["append_ratio"] = appendLarge / appendSmall;
    state.counters["journal_append_ratio"] = journalLarge / journalSmall;
}
BENCHMARK(BM_PageRatios)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
