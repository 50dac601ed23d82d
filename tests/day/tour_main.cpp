// The run command's tour: the technician's day in one language with the real
// main window, a picture of every page and dialog it passes saved as PNG.
//   lumetra_tour --out DIR [--language 0|1|2]
// Pictures are DIR/NN-name.png in the order taken; the exit status is 1 when
// a step did not reach what the user should see (it is named on standard error).
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTabWidget>
#include <QTemporaryDir>
#include <cstdio>

#include "archive/page/archive_page.h"
#include "measure/ui/page_gloss.h"
#include "tests/day/day_station.h"

namespace {

// Tour keeps the tour going after a failed step: each failure is named on standard error as it
// happens and only counted, and the count decides the exit status at the end.
struct Tour {
    day::Station& station;
    int failures = 0;
    void step(const char* what, bool ok) {
        if (!ok) {
            ++failures;
            std::fprintf(stderr, "lumetra_tour: %s did not work\n", what);
        }
    }
};

// Dialogs run through the prompts are named after their class.
QString pictureName(QString name) {
    // Only the namespace qualifier is cut off, and one dialog class is renamed by hand; any other
    // name is only lowercased, so "lumetra::CPageBrowser" becomes "cpagebrowser".
    name.remove(QStringLiteral("lumetra::"));
    if (name == QLatin1String("CTestSetDlg"))
        return QStringLiteral("timed-test-settings");
    return name.toLower();
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    const int out = args.indexOf(QStringLiteral("--out"));
    const int language = args.indexOf(QStringLiteral("--language"));
    // "--out" needs a value after it: for "lumetra_tour --out", out is 1 and out + 1 equals the
    // size 2, so the usage line is printed and the status is 2, apart from the 1 of a failed step.
    if (out < 0 || out + 1 >= args.size()) {
        std::fprintf(stderr, "usage: lumetra_tour --out DIR [--language 0|1|2]\n");
        return 2;
    }
    const QString folder = QDir(args[out + 1]).absolutePath();
    QDir().mkpath(folder);
    // XDG_DATA_HOME is set before the station is built so its session journal lands in this
    // folder, which is removed when main returns.
    QTemporaryDir userData;  // the session journal of this tour only
    qputenv("XDG_DATA_HOME", userData.path().toLocal8Bit());

    int shot = 0;
    day::StationOptions options;
    // Without "--language" or a value after it, section 1 is used; a value that is not a number
    // reads as 0 through toInt.
    options.languageSection = language >= 0 && language + 1 < args.size() ? args[language + 1].toInt() : 1;
    options.sim.instrument.version = "V7.02";
    options.sim.instrument.model = "TR-380";
    options.sim.memory = gloss::sim::MemorySource::Generated;
    options.sim.generate = {4, 6};
    options.window = {0, 0, 1000, 700};
    // shot is shared by every picture and the closing count; it is padded to two digits, so the
    // third picture is "DIR/03-name.png". A picture that cannot be saved is reported but is not
    // counted as a failed step.
    options.picture = [&](const QString& name, QWidget* widget) {
        const QString file = QStringLiteral("%1/%2-%3.png")
                                 .arg(folder)
                                 .arg(++shot, 2, 10, QLatin1Char('0'))
                                 .arg(pictureName(name));
        if (!widget->grab().save(file))
            std::fprintf(stderr, "lumetra_tour: cannot write %s\n", qPrintable(file));
    };
    // The workbooks and standard files the tour saves go here and vanish with the folder when main
    // returns.
    QTemporaryDir programFolder;
    options.folder = programFolder.path();
    day::Station station(options);
    Tour tour{station};

    tour.step("starting", station.start());
    tour.step("linking", station.waitLinked());
    tour.step("skipping the calibration", station.skipCalibration());
    tour.step("calibrating", station.calibrate());
    tour.step("collecting a standard", station.collectStandard({40.0f, 60.0f, 80.0f}));
    tour.step("adding it to the library", station.addStandardToLibrary());
    std::vector<gloss::Reading> readings;
    // Worked values: i = 3 gives {40.9, 60.2, 80.2}; at i = 5 the second value is 66.0 instead of
    // the 59.6 the formula would give, the single reading that stands out from the others.
    for (int i = 0; i < 12; ++i)
        readings.push_back(
            {40.0f + float(i % 4) * 0.3f, i == 5 ? 66.0f : 59.6f + float(i % 5) * 0.2f, 80.2f});
    tour.step("manual tests", station.manualReadings(readings));
    tour.step("a timed run",
              station.timedRun({{40.2f, 60.3f, 79.8f}, {40.0f, 59.9f, 80.1f}, {40.1f, 60.1f, 80.0f}}));
    station.testPage().selectRow(2);  // the out-of-tolerance mark of row 6 stays visible
    station.picture(QStringLiteral("test-page"), &station.window());
    // Saving, emptying the page and opening the same file again lets the three pictures show the
    // page before, cleared and reloaded.
    tour.step("saving a workbook", station.saveAs(station.file(QStringLiteral("day.xls"))));
    tour.step("a new page", station.newPage());
    station.picture(QStringLiteral("test-page-new"), &station.window());
    tour.step("opening the workbook", station.open(station.file(QStringLiteral("day.xls"))));
    station.picture(QStringLiteral("test-page-opened"), &station.window());
    lumetra::PrintEntries entries;
    entries[lumetra::EntrySender] = {false, QStringLiteral("Kavelo Lab")};
    entries[lumetra::EntryTester] = {false, QStringLiteral("Li Wei")};
    tour.step("the capability window", station.capabilityFigures().size() == 3);
    tour.step("print settings", station.editPrintSettings(entries));
    tour.step("the print preview", station.printPreviewPages() > 0);
    // The && skips the wait when the read did not start, so such a step fails at once instead of
    // waiting.
    tour.step("reading the meter's memory", station.startDeviceRead() && station.waitDeviceData());
    station.selectDeviceEntry(2);
    station.picture(QStringLiteral("device-data"), &station.window());
    tour.step("saving workbooks through the export wizard",
              station.exportThroughWizard({0, 1}, 0, station.file(QStringLiteral("GlossData"))));
    tour.step("saving a standard file through the export wizard",
              station.exportThroughWizard({2}, 1, station.file(QStringLiteral("third.vkg"))));
    tour.step("searching the library", station.searchLibrary(QStringLiteral("st")) >= 1);
    tour.step("sending a standard to the meter", station.sendLineToMeter(0));
    station.window().tabs()->setCurrentIndex(2);
    station.picture(QStringLiteral("library-after"), &station.window());
    station.window().tabs()->setCurrentIndex(3);
    const auto* archive = station.window().findChild<lumetra::ArchivePage*>();
    tour.step("the archive", archive && !archive->rows().empty());
    station.picture(QStringLiteral("archive"), &station.window());
    station.link().disconnectLink();
    tour.step(
        "the Bluetooth dialog",
        station.bluetoothDialog({gloss::bluetooth::AdapterState::Ready,
                                 {{"Line 2 meter", "00:11:22:33:44:66"}, {"TR-380", "00:11:22:33:44:55"}}}));
    // The next prompt the station raises is answered with No.
    station.prompts().answers = {QMessageBox::No};
    tour.step("closing", station.close());
    std::printf("%d pictures in %s\n", shot, qPrintable(folder));
    // The status is 0 only when every step worked; pictures that could not be written do not
    // change it.
    return tour.failures == 0 ? 0 : 1;
}
