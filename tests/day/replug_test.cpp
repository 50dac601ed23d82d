// The meter unplugged and plugged in again, many times in a row, with
// Lumetra's real main window: each time the window notices the lost link and,
// connected again, shows the meter's model and offers calibration. One case
// per state the link is in when the cable goes, or the line it comes back on.
#include <gtest/gtest.h>

#include <QLabel>
#include <QProgressBar>
#include <QTabWidget>

#include <string>

#include "browser/page_browser.h"
#include "tests/day/day_station.h"

namespace {

// LUMETRA_REPLUG_CYCLES raises the count for a long hunt.
int cyclesPerCase() {
    const int asked = qEnvironmentVariableIntValue("LUMETRA_REPLUG_CYCLES");
    return asked > 0 ? asked : 6;
}

struct ReplugCase {
    const char* name;
    bool duringRead;         // unplugged while a paced memory read runs
    const char* linkUpLine;  // a line fault while linking again (nullptr: none)
};

TEST(MeterPluggedAgain, LinksAgainEveryTime) {
    const ReplugCase cases[] = {
        {"idle link", false, nullptr},
        {"during a paced memory read", true, nullptr},
        {"linking again over a paced line", false, "fault baud 9600"},
        {"linking again with answers in pieces", false, "fault pieces 1,5,32"},
        {"linking again with slow answers", false, "fault latency 100"},
    };
    day::Station station(day::v7MeterOptions());
    ASSERT_TRUE(station.start());
    ASSERT_TRUE(station.waitLinked());
    ASSERT_TRUE(station.skipCalibration());
    lumetra::CPageBrowser& device = station.devicePage();
    const int cycles = cyclesPerCase();
    for (const ReplugCase& c : cases) {
        for (int cycle = 1; cycle <= cycles; ++cycle) {
            SCOPED_TRACE(std::string(c.name) + ", cycle " + std::to_string(cycle));
            if (c.duringRead) {
                station.sim().control("fault baud 9600");
                ASSERT_TRUE(station.startDeviceRead());
                ASSERT_TRUE(day::waitFor([&] { return device.progressBar().value() >= 1; }));
            }
            station.sim().control("unplug");
            ASSERT_TRUE(day::waitFor([&] { return !station.link().isLinked(); }));
            EXPECT_TRUE(day::waitFor([&] { return station.window().statusPart(2)->text().isEmpty(); }))
                << "the model is no longer shown";
            station.sim().control("clear faults");
            if (c.linkUpLine)
                station.sim().control(c.linkUpLine);
            station.sim().control("plug");
            station.window().tabs()->setCurrentIndex(0);
            ASSERT_TRUE(station.relink());
            EXPECT_EQ(station.window().statusPart(2)->text(), QStringLiteral("TR-380"));
            station.sim().control("clear faults");
        }
    }
}

}  // namespace
