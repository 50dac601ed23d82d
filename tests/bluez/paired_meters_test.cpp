#include "link/bluez/paired_meters.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/common/fake_bluez.h"

namespace {

using gloss::bluetooth::AdapterState;
using gloss::bluetooth::findPairedMeters;
using gloss::bluetooth::PairedMeter;
using testbluez::device;
using testbluez::FakeBluez;
using testbluez::scenario;

using gloss::bluetooth::kSerialPortProfile;
const char* const kSpp = kSerialPortProfile;

// One adapter with every kind of device a user may have paired, or not.
TEST(PairedMeters, OnlyPairedSerialPortDevicesByName) {
    FakeBluez bluez(scenario(
        R"({"name": "hci0"})",
        {
            // a meter, found by its name
            device("hci0", "00:11:22:33:44:55", "TR-380", true, kSpp),
            // a meter the user renamed: the alias is what the user knows it by
            device("hci0", "00:11:22:33:44:66", "TR-380", true, kSpp, "Line 2 meter"),
            // a profile in capitals is the same profile
            device("hci0", "00:11:22:33:44:77", "BT-SPP", true, "00001101-0000-1000-8000-00805F9B34FB"),
            // seen but not paired
            device("hci0", "00:11:22:33:44:88", "TR-300", false, kSpp),
            // paired, but another profile (a headset)
            device("hci0", "00:11:22:33:44:99", "Headset", true, "0000110b-0000-1000-8000-00805f9b34fb"),
        }));
    ASSERT_FALSE(bluez.address().empty()) << "the fake BlueZ did not start";
    const auto found = findPairedMeters(bluez.address());
    EXPECT_EQ(found.state, AdapterState::Ready);
    EXPECT_EQ(found.meters, (std::vector<PairedMeter>{{"BT-SPP", "00:11:22:33:44:77"},
                                                      {"Line 2 meter", "00:11:22:33:44:66"},
                                                      {"TR-380", "00:11:22:33:44:55"}}));
}

// What keeps a user from a link: each state with the meters it leaves.
TEST(PairedMeters, AdapterStates) {
    const std::string meterOn = device("hci0", "00:11:22:33:44:55", "TR-380", true, kSpp);
    const std::string meterOff = device("hci1", "00:11:22:33:44:66", "TR-300", true, kSpp);
    struct Case {
        const char* what;
        std::string scenario;
        AdapterState state;
        std::vector<std::string> addresses;
    };
    const std::vector<Case> cases = {
        {"the only adapter switched off",
         scenario(R"({"name": "hci1", "powered": false})", {meterOff}),
         AdapterState::AdapterOff,
         {}},
        {"one adapter on, one off: only the meter of the one on",
         scenario(R"({"name": "hci0"}, {"name": "hci1", "powered": false})", {meterOn, meterOff}),
         AdapterState::Ready,
         {"00:11:22:33:44:55"}},
        {"BlueZ without an adapter", scenario("", {}), AdapterState::NoAdapter, {}},
        {"a bus without BlueZ", R"({"bluez": false})", AdapterState::NoService, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeBluez bluez(c.scenario);
        ASSERT_FALSE(bluez.address().empty()) << "the fake BlueZ did not start";
        const auto found = findPairedMeters(bluez.address());
        EXPECT_EQ(found.state, c.state);
        std::vector<std::string> addresses;
        for (const PairedMeter& m : found.meters) addresses.push_back(m.address);
        EXPECT_EQ(addresses, c.addresses);
    }
}

TEST(PairedMeters, NoBusIsNoService) {
    const auto found = findPairedMeters("unix:path=/nonexistent/bus_socket");
    EXPECT_EQ(found.state, AdapterState::NoService);
    EXPECT_TRUE(found.meters.empty());
}

}  // namespace
