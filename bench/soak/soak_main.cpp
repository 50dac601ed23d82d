// A week at the bench, shortened: sessions of 1,000 readings each with
// Lumetra's real main window against the simulated meter (a V8 "TR-380"),
// the test button pressed again as soon as each reading has arrived, one
// short timed run per session, each session saved as a test data file and a
// workbook, then New. Every tenth session the meter drops an answer (asked
// for again, the link kept), sends stray bytes and is unplugged and plugged
// in again.
//   lumetra_soak [--sessions 100] [--readings 1000] [--fault-every 10]
// Prints the resident memory and the time per session; exits 1 when a step
// failed or a saved file does not hold its readings.
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

#include "export/workbook_layouts.h"
#include "link/instrument_link.h"
#include "measure/test_data_file.h"
#include "measure/ui/page_gloss.h"
#include "measure/ui/test_tool.h"
#include "protocol/standard_list.h"
#include "tests/day/day_station.h"

namespace {

constexpr int kTimedReadings = 2;

int option(const QStringList& args, const char* name, int fallback) {
    const int i = args.indexOf(QLatin1String(name));
    return i >= 0 && i + 1 < args.size() ? args[i + 1].toInt() : fallback;
}

gloss::Reading readingNumber(int k) {
    return {40.0f + float(k % 7) * 0.1f, 60.0f + float(k % 11) * 0.1f - 0.5f, 80.0f - float(k % 5) * 0.1f};
}

class Soak {
public:
    Soak(day::Station& station, int readings) : station_(station), readings_(readings) {}

    bool session(int number, bool faults, const QString& folder) {
        if (!step("collecting the standard", station_.collectStandard({40.0f, 60.0f, 80.0f})))
            return false;
        if (faults && !meterMisbehaves())
            return false;
        const int done = station_.testPage().document().testCount();
        std::vector<gloss::Reading> manual;
        for (int k = done; k < readings_ - kTimedReadings; ++k) manual.push_back(readingNumber(k));
        if (!step("manual readings", station_.manualReadings(manual)))
            return false;
        if (!step("the timed run", station_.timedRun({readingNumber(1), readingNumber(2)})))
            return false;
        const QString base = QStringLiteral("%1/session%2").arg(folder).arg(number, 3, 10, QLatin1Char('0'));
        if (!step("saving the test data file", station_.saveAs(base + QStringLiteral(".vkg"))) ||
            !step("saving the workbook", station_.saveAs(base + QStringLiteral(".xls"))) ||
            !step("New", station_.newPage()))
            return false;
        const bool whole = check(base);
        QFile::remove(base + QStringLiteral(".vkg"));
        QFile::remove(base + QStringLiteral(".xls"));
        return whole;
    }

private:
    bool step(const char* what, bool ok) {
        if (!ok)
            std::fprintf(stderr, "lumetra_soak: %s failed\n", what);
        return ok;
    }

    // A dropped answer (asked for again: the reading arrives and the link
    // stays), stray bytes before an answer (the answer after them arrives, the
    // link stays), the meter unplugged and plugged in again. Each time the
    // next reading arrives; rows on the page are never lost.
    bool meterMisbehaves() {
        lumetra::CPageGloss& page = station_.testPage();
        if (page.mode() != lumetra::CPageGloss::ManualTest)
            page.modeCommand(lumetra::CPageGloss::CmdManual);
        int linksMade = 0;
        const QMetaObject::Connection counting = QObject::connect(
            &station_.link(), &lumetra::InstrumentLink::linkOpened, [&linksMade] { ++linksMade; });
        bool kept = true;
        for (const char* fault : {"fault drop", "fault garbage 7"}) {
            station_.sim().control(fault);
            const int rows = page.listModel().count();
            station_.sim().control("reading 40.0 60.0 80.0");
            page.testTool().testButton()->click();
            kept = step(fault, day::waitFor([&] {
                            return !station_.link().isLinked() || page.listModel().count() == rows + 1;
                        })) &&
                   step("the reading after the fault", page.listModel().count() == rows + 1) &&
                   step("keeping the link", station_.link().isLinked() && linksMade == 0) &&
                   step("a reading after the fault", station_.manualReadings({readingNumber(0)}));
            if (!kept)
                break;
        }
        QObject::disconnect(counting);
        if (!kept)
            return false;
        station_.sim().control("unplug");
        if (!step("noticing the unplugged meter", day::waitFor([&] { return !station_.link().isLinked(); })))
            return false;
        station_.sim().control("plug");
        return step("linking after plugging in", station_.relink());
    }

    bool check(const QString& base) {
        gloss::StandardList list;
        const bool vkg =
            gloss::readTestFile((base + QStringLiteral(".vkg")).toStdString(), nullptr, list, nullptr).ok() &&
            list.count() == 1 && list.recordCount(0) == readings_;
        gloss::xls::TestWorkbookContent workbook;
        gloss::xls::readTestWorkbook((base + QStringLiteral(".xls")).toStdString(), {}, workbook, {});
        const bool xls = workbook.standard.has_value() && int(workbook.samples.size()) == readings_;
        if (!vkg || !xls)
            std::fprintf(stderr, "lumetra_soak: %s holds %d / %d readings\n", qPrintable(base),
                         list.count() == 1 ? list.recordCount(0) : -1, int(workbook.samples.size()));
        return vkg && xls;
    }

    day::Station& station_;
    int readings_;
};

// Processor time of the whole process (window, link and simulator threads):
// what a busy machine does not stretch as it stretches the wall clock.
double processSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

double median(std::vector<double> v) {
    if (v.empty())
        return 0.0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    const int sessions = option(args, "--sessions", 100);
    int readings = option(args, "--readings", 1000);
    const int faultEvery = std::max(1, option(args, "--fault-every", 10));
    QTemporaryDir userData;  // the session journal of this run only
    qputenv("XDG_DATA_HOME", userData.path().toLocal8Bit());
    QTemporaryDir saved;

    day::StationOptions options;
    options.sim.instrument.version = "V8.01";
    options.sim.instrument.model = "TR-380";
    // A meter's memory block holds at most 127 records after its standard, so
    // no meter the simulator can be names more records per standard, and the
    // test page takes no more rows than the linked meter's capacity: sessions
    // longer than that are cut to it (and say so).
    options.sim.instrument.capacity = {100, gloss::kMaxV8RecordSlots};
    options.sim.capacityGiven = true;
    // The outer limit only: a lost answer is asked for again long before.
    options.answerTimeoutMs = 10'000;
    day::Station station(options);
    if (!station.start() || !station.waitLinked() || !station.skipCalibration()) {
        std::fprintf(stderr, "lumetra_soak: the meter did not link\n");
        return 1;
    }
    // The capacity answer follows the identification.
    day::waitFor([&] { return station.testPage().recordLimit() > 0; });
    const int pageLimit = station.testPage().recordLimit();
    if (readings > pageLimit) {
        std::printf("the linked meter takes %d readings per standard: sessions of %d readings, not %d\n",
                    pageLimit, pageLimit, readings);
        readings = pageLimit;
    }
    Soak soak(station, readings);
    std::vector<double> seconds;
    std::vector<double> cpu;
    std::vector<long> rss;
    int whole = 0;
    std::printf("session  seconds  processor  RSS (MB)\n");
    for (int s = 1; s <= sessions; ++s) {
        QElapsedTimer clock;
        clock.start();
        const double cpuStart = processSeconds();
        const bool faults = s % faultEvery == 0;
        if (!soak.session(s, faults, saved.path())) {
            std::fprintf(stderr, "lumetra_soak: session %d failed\n", s);
            break;
        }
        ++whole;
        seconds.push_back(double(clock.nsecsElapsed()) / 1e9);
        cpu.push_back(processSeconds() - cpuStart);
        rss.push_back(day::residentKb());
        std::printf("%7d  %7.2f  %9.2f  %8.1f%s\n", s, seconds.back(), cpu.back(),
                    double(rss.back()) / 1024.0, faults ? "  (faults)" : "");
        std::fflush(stdout);
    }
    station.prompts().answers = {QMessageBox::No};
    station.close();

    std::printf("sessions whole: %d of %d, each saved as .vkg and .xls with %d readings\n", whole, sessions,
                readings);
    if (whole >= 10) {
        const std::size_t last = std::size_t(whole) - 1;
        std::printf(
            "RSS after session 10: %.1f MB, after session %d: %.1f MB, ratio %.3f (aim within 10 %%)\n",
            double(rss[9]) / 1024.0, whole, double(rss[last]) / 1024.0, double(rss[last]) / double(rss[9]));
        // Like with like: the ordinary sessions before the tenth and before the last.
        const std::vector<double> early(seconds.begin() + 1, seconds.begin() + 9);
        const std::vector<double> late(seconds.end() - 9, seconds.end() - 1);
        std::printf(
            "time per session, median of sessions 2-9: %.2f s, of sessions %d-%d: %.2f s, ratio %.3f "
            "(aim within 1.2)\n",
            median(early), whole - 8, whole - 1, median(late), median(late) / median(early));
        const std::vector<double> earlyCpu(cpu.begin() + 1, cpu.begin() + 9);
        const std::vector<double> lateCpu(cpu.end() - 9, cpu.end() - 1);
        std::printf("processor time per session, the same sessions: %.2f s and %.2f s, ratio %.3f\n",
                    median(earlyCpu), median(lateCpu), median(lateCpu) / median(earlyCpu));
        std::printf("fault sessions: 10 took %.2f s, %d took %.2f s\n", seconds[9], whole, seconds[last]);
    }
    return whole == sessions ? 0 : 1;
}
