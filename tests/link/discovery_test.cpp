// Finding the port: the choice between dialog, USB device and stored setting,
// Bluetooth candidates, and the device arrival and removal events.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "tests/link/sim_link_fixture.h"

using namespace linktest;
using lumetra::LinkPortSettings;

namespace {

// The cases run from highest priority to lowest: a non-empty dialog choice beats the device port,
// which beats the stored name, which beats the stored number. For example, with nothing chosen and
// no device, {4, "/tmp/sim"} gives "/tmp/sim" and {4, ""} gives "/dev/ttyS3".
TEST(PortChoiceTest, DialogThenDeviceThenStoredNameThenStoredNumber) {
    struct Case {
        const char* name;
        QString chosen, device;
        LinkPortSettings settings;
        QString expected;
    };
    const Case cases[] = {
        {"dialog choice wins", "/dev/ttyUSB3", "/dev/ttyACM0", {4, "/tmp/sim"}, "/dev/ttyUSB3"},
        {"instrument's USB port", "", "/dev/ttyACM0", {4, "/tmp/sim"}, "/dev/ttyACM0"},
        {"stored port name", "", "", {4, "/tmp/sim"}, "/tmp/sim"},
        {"stored name with blanks", "", "", {4, "  /tmp/sim "}, "/tmp/sim"},
        {"stored number", "", "", {4, ""}, "/dev/ttyS3"},
        {"number 0 or less", "", "", {0, ""}, "/dev/ttyS0"},
    };
    for (const Case& c : cases) {
        // All cases share one EXPECT line, so the trace names the failing case.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(lumetra::choosePort(c.chosen, c.device, c.settings), c.expected);
    }
}

// The stored name must appear exactly once and last in the offered list. With no name, the
// numbered port ({3, ""} gives "/dev/ttyS2") must also appear only once, not twice.
TEST(PortChoiceTest, TheStoredPortIsOfferedOnce) {
    const QStringList withName = lumetra::portsToOffer({3, "/tmp/glosssim-tty"});
    EXPECT_EQ(withName.count("/tmp/glosssim-tty"), 1);
    EXPECT_EQ(withName.last(), "/tmp/glosssim-tty");
    EXPECT_EQ(lumetra::portsToOffer({3, ""}).count("/dev/ttyS2"), 1);
}

// The number is taken from the trailing digits, with leading zeros dropped. A name without digits
// gives -1.
TEST(PortChoiceTest, PortNumbers) {
    EXPECT_EQ(lumetra::portNumberOf("/dev/rfcomm12"), 12);
    EXPECT_EQ(lumetra::portNumberOf("COM7"), 7);
    EXPECT_EQ(lumetra::portNumberOf("/dev/ttyS007"), 7);
    EXPECT_EQ(lumetra::portNumberOf("/tmp/glosssim-tty"), -1);
    EXPECT_EQ(lumetra::portNumberOf(""), -1);
    // A run of digits too long for an int must stop at 999999999 instead of wrapping.
    EXPECT_EQ(lumetra::portNumberOf("/dev/x99999999999999999999"), 999999999) << "no overflow";
}

TEST(PortChoiceTest, BluetoothCandidatesAreTheRfcommPortsInNumberOrder) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Only "rfcomm" followed by digits counts, so "rfcomm", "xrfcomm1" and "ttyS0" are left out.
    // The order is numeric, so rfcomm10 comes after rfcomm2.
    for (const char* name : {"rfcomm10", "rfcomm2", "rfcomm0", "ttyS0", "rfcomm", "xrfcomm1"}) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    EXPECT_EQ(lumetra::bluetoothPorts(dir.path()),
              (QStringList{dir.filePath("rfcomm0"), dir.filePath("rfcomm2"), dir.filePath("rfcomm10")}));
    // A directory that doesn't exist gives an empty list, not an error.
    EXPECT_TRUE(lumetra::bluetoothPorts(dir.filePath("missing")).isEmpty());
}

// Setting the port settings doesn't fill in a name. Only opening a port writes its path in, and
// closing the link leaves that path in place.
TEST_F(SimLinkTest, SettingsWrittenBackNameThePortLastOpened) {
    startSim(simOptions("V7.10"));
    link->setPortSettings({5, ""});
    EXPECT_EQ(link->portSettings(), (LinkPortSettings{5, ""})) << "unchanged until a port opens";
    connectUsb();
    EXPECT_EQ(link->portSettings(), (LinkPortSettings{5, simPort()}));
    link->disconnectLink();
    EXPECT_EQ(link->portSettings(), (LinkPortSettings{5, simPort()})) << "kept after the link closed";
}

// Two arrivals in a row lead to one look for the instrument's port; the link
// then opens as a USB link and runs its connect sequence.
TEST_F(SimLinkTest, DeviceArrivalsAreGatheredIntoOneConnect) {
    startSim(simOptions("V7.10", "TR-300"));
    int lookups = 0;
    link->setDeviceFinder([&] {
        ++lookups;
        return simPort();
    });
    // Both arrivals come before the settling time ends, so only one finder call is expected.
    link->deviceArrived();
    link->deviceArrived();
    awaitConnectSequence();
    EXPECT_EQ(lookups, 1);
    // An opened kind of 1 and a linkState of 1 mark a USB link. singleAngle is expected for the
    // "TR-300" model given to the simulator.
    EXPECT_EQ(rec.opened, std::vector<int>{1});
    EXPECT_EQ(link->linkState(), 1);
    EXPECT_TRUE(link->singleAngle());

    // With a port open, a further arrival changes nothing.
    link->deviceArrived();
    ASSERT_TRUE(testwait::runEventsPast(1000));  // well past the arrivals' settling time
    EXPECT_EQ(lookups, 1);
    EXPECT_EQ(rec.opened.size(), 1u);
}

// An empty path from the finder means the instrument isn't attached. The lookup still happens
// once, but no port opens and no linkOpened is recorded.
TEST_F(SimLinkTest, DeviceArrivalWithoutTheInstrumentOpensNothing) {
    startSim(simOptions("V7.10"));
    int lookups = 0;
    link->setDeviceFinder([&] {
        ++lookups;
        return QString();
    });
    link->deviceArrived();
    ASSERT_TRUE(waitUntil([&] { return lookups == 1; }));
    EXPECT_FALSE(link->isPortOpen());
    EXPECT_TRUE(rec.opened.empty());
}

// The port's name vanishes while the terminal stays (no port error): the
// removal event ends the link; a removal of some other device does not.
TEST_F(SimLinkTest, DeviceRemovalEndsTheLinkOnlyWhenItsPortVanished) {
    auto options = simOptions("V7.10");
    // The path includes the process id so that test processes running at the same time get
    // different terminal names.
    options.linkPath =
        QDir::temp()
            .filePath(QStringLiteral("linktest-%1-tty").arg(QCoreApplication::applicationPid()))
            .toStdString();
    startSim(options);
    const QString path = QString::fromStdString(options.linkPath);
    ASSERT_EQ(link->connectPort(path), 1);
    awaitConnectSequence();

    // The port's name still exists here, so the link must keep working. A calibration round trip
    // with no close recorded proves it.
    link->deviceRemoved();  // another device
    ASSERT_EQ(link->requestCalibration(), lumetra::LINK_OK);
    ASSERT_TRUE(waitUntil([&] { return rec.calibrations.size() == 1; }));
    EXPECT_EQ(rec.closed, 0);
    EXPECT_TRUE(link->isLinked());

    // Deleting the name makes the port vanish. Only then does a removal event close the link and
    // return linkState to 0.
    ASSERT_TRUE(QFile::remove(path));
    link->deviceRemoved();
    ASSERT_TRUE(waitUntil([&] { return rec.closed == 1; }));
    EXPECT_FALSE(link->isPortOpen());
    EXPECT_EQ(link->linkState(), 0);
}

}  // namespace
