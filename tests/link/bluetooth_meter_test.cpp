// A paired meter linked over its stream socket: the simulator behind a socket
// pair stands in for the RFCOMM socket (which needs a real adapter).
#include <gtest/gtest.h>

#include <QString>

#include <memory>
#include <string>
#include <vector>

#include "link/instrument_link.h"
#include "tests/common/socket_bridge.h"
#include "tests/link/sim_link_fixture.h"

namespace {

using gloss::bluetooth::AdapterState;
using gloss::bluetooth::PairedMeter;
using gloss::bluetooth::PairedMeters;
using linktest::SimLinkTest;
using linktest::simOptions;
using linktest::waitUntil;

constexpr const char* kMeterAddress = "00:11:22:33:44:55";

class PairedMeterLinkTest : public SimLinkTest {
protected:
    // Connections to kMeterAddress reach the simulator; every other address is out of reach.
    void routeMeterToSimulator() {
        link->setMeterConnector([this](const std::string& address) {
            asked.push_back(address);
            if (address != kMeterAddress)
                return -1;
            bridge = std::make_unique<testbridge::SocketBridge>(sim->slavePath());
            return bridge->takeLinkEnd();
        });
    }
    std::vector<std::string> asked;
    std::unique_ptr<testbridge::SocketBridge> bridge;
};

// The stream carries the whole link: the connect sequence, a memory read and
// a measurement; the meter going away ends the link once.
TEST_F(PairedMeterLinkTest, ReadsTheMeterOverItsStreamUntilItGoes) {
    auto options = simOptions("V7.10");
    options.memory = gloss::sim::MemorySource::Generated;
    options.generate.standards = 3;
    startSim(options);
    routeMeterToSimulator();
    const lumetra::LinkPortSettings before = link->portSettings();

    ASSERT_EQ(link->connectPairedMeter({"TR-380", kMeterAddress}), 1);
    awaitConnectSequence();
    EXPECT_EQ(rec.opened, std::vector<int>{2});
    EXPECT_EQ(link->linkState(), 2);
    EXPECT_EQ(link->portName(), QString::fromLatin1(kMeterAddress));
    EXPECT_EQ(link->version(), "V7.10");

    ASSERT_EQ(link->startMemoryRead(), lumetra::LINK_OK);
    ASSERT_TRUE(waitUntil([&] { return rec.readDone == 1; }));
    EXPECT_EQ(link->standards().count(), 3);
    control("reading 10 20 30");
    ASSERT_EQ(link->requestMeasurement(), lumetra::LINK_OK);
    ASSERT_TRUE(waitUntil([&] { return !rec.readings.empty(); }));
    EXPECT_FLOAT_EQ(rec.readings.back().gloss60, 20.0f);

    // A device removal elsewhere leaves the socket alone: it is no device node.
    link->deviceRemoved();
    control("reading 1 2 3");
    ASSERT_EQ(link->requestMeasurement(), lumetra::LINK_OK);
    ASSERT_TRUE(waitUntil([&] { return rec.readings.size() == 2; }));
    EXPECT_EQ(rec.closed, 0);

    bridge->hangUp();
    ASSERT_TRUE(waitUntil([&] { return rec.closed == 1; }));
    EXPECT_EQ(link->linkState(), 0);
    EXPECT_FALSE(link->isPortOpen());
    EXPECT_EQ(link->portSettings(), before) << "the settings keep the serial port, not the meter";
}

// The search asks BlueZ's paired meters first, each over its own stream, and
// passes over those out of reach; a failed search leaves no link.
TEST_F(PairedMeterLinkTest, SearchTriesThePairedMetersFirst) {
    startSim(simOptions("V6.01"));
    routeMeterToSimulator();
    link->setPairedMeterFinder([] {
        return PairedMeters{AdapterState::Ready, {{"Away", "00:11:22:33:44:00"}, {"TR-380", kMeterAddress}}};
    });
    ASSERT_EQ(link->connectBluetooth(), 1);
    EXPECT_EQ(asked, (std::vector<std::string>{"00:11:22:33:44:00", kMeterAddress}));
    awaitConnectSequence();
    EXPECT_EQ(rec.opened, std::vector<int>{2});
    EXPECT_EQ(link->connectPairedMeter({"TR-380", kMeterAddress}), 0) << "a link is already open";

    link->disconnectLink();
    asked.clear();
    link->setPairedMeterFinder([] {
        return PairedMeters{AdapterState::Ready, {{"Away", "00:11:22:33:44:00"}}};
    });
    EXPECT_EQ(link->connectBluetooth(QStringList{}), 0);
    EXPECT_EQ(link->connectPairedMeter({"Away", "00:11:22:33:44:00"}), 0);
    EXPECT_EQ(link->linkState(), 0);
    EXPECT_FALSE(link->isPortOpen());
}

// A stream that answers nothing to the probe is no meter: closed again.
TEST_F(PairedMeterLinkTest, SilentStreamIsNoMeter) {
    startSim(simOptions("V7.10"));
    routeMeterToSimulator();
    control("fault drop at 1");
    EXPECT_EQ(link->connectPairedMeter({"TR-380", kMeterAddress}), 0);
    EXPECT_FALSE(link->isPortOpen());
    EXPECT_TRUE(rec.opened.empty());
}

}  // namespace
