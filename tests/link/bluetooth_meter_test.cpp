// A paired meter linked over its stream socket: the simulator behind a socket
// pair stands in for the RFCOMM socket (which needs a real adapter).
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QString>
#include <QTimer>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "link/bluetooth_search.h"
#include "link/instrument_link.h"
#include "tests/common/held_connector.h"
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
        link->setMeterConnector([this](const std::string& address, int) {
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

// The search connects on a thread of its own: while a meter is paged the
// link's thread goes on (a timer fires); a meter out of reach is passed over
// and the one that answers becomes the link.
TEST_F(PairedMeterLinkTest, SearchConnectsOffTheLinksThread) {
    startSim(simOptions("V7.10"));
    testbluez::HeldConnector held;
    held.stream = [this](const std::string& address) {
        if (address != kMeterAddress)
            return -1;
        bridge = std::make_unique<testbridge::SocketBridge>(sim->slavePath());
        return bridge->takeLinkEnd();
    };
    link->setMeterConnector(held.connector());
    lumetra::BluetoothSearch search(*link);
    std::vector<QString> tried;
    std::vector<bool> finished;
    QObject::connect(&search, &lumetra::BluetoothSearch::trying,
                     [&](const QString& name) { tried.push_back(name); });
    QObject::connect(&search, &lumetra::BluetoothSearch::finished,
                     [&](bool linked) { finished.push_back(linked); });
    int ticks = 0;
    QTimer ticker;
    ticker.setInterval(5);
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start();

    search.start({{"Away", "00:11:22:33:44:00"}, {"TR-380", kMeterAddress}}, {});
    ASSERT_TRUE(held.waitForCalls(1));
    ASSERT_TRUE(waitUntil([&] { return ticks >= 3; }));
    EXPECT_NE(held.thread(), std::this_thread::get_id());
    EXPECT_TRUE(search.isSearching());
    EXPECT_TRUE(finished.empty());
    held.release();
    ASSERT_TRUE(waitUntil([&] { return !finished.empty(); }));
    EXPECT_EQ(finished, std::vector<bool>{true});
    EXPECT_EQ(tried, (std::vector<QString>{"Away", "TR-380"}));
    EXPECT_EQ(held.addresses(), (std::vector<std::string>{"00:11:22:33:44:00", kMeterAddress}));
    awaitConnectSequence();
    EXPECT_EQ(rec.opened, std::vector<int>{2});

    // Nothing is tried while a port is open.
    search.start({{"TR-380", kMeterAddress}}, {simPort()});
    ASSERT_TRUE(waitUntil([&] { return finished.size() == 2; }));
    EXPECT_FALSE(finished.back());
    EXPECT_EQ(held.addresses().size(), 2u);
}

// Giving up a pending connect (cancel, or the search going away with its
// dialog) returns at once and tells the connect to stop; a stream the connect
// still opens afterwards is closed, never linked.
TEST_F(PairedMeterLinkTest, AbandonedConnectClosesItsStream) {
    startSim(simOptions("V7.10"));
    for (const bool destroy : {false, true}) {
        SCOPED_TRACE(destroy ? "search destroyed" : "search cancelled");
        testbluez::HeldConnector held;
        link->setMeterConnector(held.connector());
        auto search = std::make_unique<lumetra::BluetoothSearch>(*link);
        int finished = 0;
        QObject::connect(search.get(), &lumetra::BluetoothSearch::finished, [&] { ++finished; });
        search->start({{"TR-380", kMeterAddress}}, {});
        ASSERT_TRUE(held.waitForCalls(1));
        QElapsedTimer clock;
        clock.start();
        if (destroy)
            search.reset();
        else
            search->cancel();
        EXPECT_LT(clock.elapsed(), 1000) << "nothing waits for the connect";
        ASSERT_TRUE(waitUntil([&] { return held.cancelled(); })) << "the connect is told to stop";
        held.release();
        ASSERT_TRUE(waitUntil([&] { return held.streamsHandedOut() == 1 && held.streamsClosedUnused(); }));
        EXPECT_EQ(finished, 0);
        EXPECT_FALSE(link->isPortOpen());
        EXPECT_TRUE(rec.opened.empty());
    }
}

}  // namespace
