// Linking to the simulator and the query answers: connect sequence, readings,
// calibration, delivery in pieces, dropped frames, notices and lost links.
#include <QEventLoop>
#include <QTemporaryDir>

#include <cmath>

#include "tests/link/sim_link_fixture.h"

using namespace linktest;

namespace {

TEST_F(SimLinkTest, ConnectSequenceAsksVersionThenIdentificationThenCapacity) {
    struct Case {
        std::string version, model;
        bool singleAngle;
        gloss::Capacity capacity;
    };
    for (const Case& c : {Case{"V6.01", "TR-300", true, {29, 30}}, Case{"V7.10", "TR-380", false, {100, 100}},
                          Case{"GM V8.2", "tr300", false, {40, 60}}}) {
        SCOPED_TRACE(c.model);
        auto options = simOptions(c.version, c.model);
        options.capacityGiven = true;
        options.instrument.capacity = c.capacity;
        startSim(options);
        // What the link knew when the identification arrived tells the order.
        QString versionAtIdentification;
        gloss::Capacity capacityAtIdentification{1, 1};
        QObject::connect(link.get(), &lumetra::InstrumentLink::identification, [&] {
            versionAtIdentification = link->version();
            capacityAtIdentification = link->capacity();
        });
        EXPECT_EQ(link->linkState(), 0);
        EXPECT_EQ(link->version(), "v6.0");
        connectUsb();
        EXPECT_EQ(rec.opened, std::vector<int>{1});
        EXPECT_EQ(rec.models, std::vector<QString>{QString::fromStdString(c.model)});
        EXPECT_EQ(versionAtIdentification, QString::fromStdString(c.version));
        EXPECT_EQ(capacityAtIdentification, gloss::Capacity{});
        EXPECT_EQ(link->capacity(), c.capacity);
        EXPECT_EQ(link->model(), QString::fromStdString(c.model));
        EXPECT_EQ(link->singleAngle(), c.singleAngle);
        EXPECT_EQ(link->linkState(), 1);
        EXPECT_TRUE(link->isLinked());
        EXPECT_EQ(link->portName(), simPort());
        EXPECT_EQ(sim->stats().requests, 4u) << "one request per step, nothing repeated";
        TearDown();
    }
}

TEST_F(SimLinkTest, MeasurementsAreCutToOneDecimalAndSideAnglesLimited) {
    struct Case {
        gloss::Reading sent, received;
    };
    const Case cases[] = {
        {{250.0f, 1234.5f, -3.0f}, {0.0f, 1234.5f, 0.0f}},
        {{12.38f, 88.88f, -0.57f}, {12.3f, 88.8f, -0.5f}},
        {{199.99f, 2000.0f, -1.0f}, {199.9f, 2000.0f, -1.0f}},
    };
    startSim(simOptions("V7.10"));
    connectUsb();
    for (const Case& c : cases) {
        control("reading " + std::to_string(c.sent.gloss20) + " " + std::to_string(c.sent.gloss60) + " " +
                std::to_string(c.sent.gloss85));
        const std::size_t before = rec.readings.size();
        ASSERT_EQ(link->requestMeasurement(), lumetra::LINK_OK);
        ASSERT_TRUE(waitUntil([&] { return rec.readings.size() == before + 1; }));
        const gloss::Reading& got = rec.readings.back();
        EXPECT_FLOAT_EQ(got.gloss20, c.received.gloss20);
        EXPECT_FLOAT_EQ(got.gloss60, c.received.gloss60);
        EXPECT_FLOAT_EQ(got.gloss85, c.received.gloss85);
    }
}

TEST_F(SimLinkTest, SingleAngleNanSideAnglesArriveAsZero) {
    auto options = simOptions("V7.10", "TR-300");
    options.instrument.singleAngle = true;
    options.instrument.readings = {{0.0f, 45.67f, 0.0f}};
    startSim(options);
    connectUsb();
    ASSERT_EQ(link->requestMeasurement(), lumetra::LINK_OK);
    ASSERT_TRUE(waitUntil([&] { return rec.readings.size() == 1; }));
    EXPECT_EQ(rec.readings[0].gloss20, 0.0f);
    EXPECT_FLOAT_EQ(rec.readings[0].gloss60, 45.6f);
    EXPECT_EQ(rec.readings[0].gloss85, 0.0f);
}

TEST_F(SimLinkTest, CalibrationReportsSuccessAndFailure) {
    startSim(simOptions("V7.10"));
    connectUsb();
    for (bool succeeds : {true, false, true}) {
        control(succeeds ? "calibration ok" : "calibration fail");
        const std::size_t before = rec.calibrations.size();
        ASSERT_EQ(link->requestCalibration(), lumetra::LINK_OK);
        ASSERT_TRUE(waitUntil([&] { return rec.calibrations.size() == before + 1; }));
        EXPECT_EQ(rec.calibrations.back(), succeeds);
    }
}

// Answers cut into pieces, and two answers in one delivery whose boundary falls
// inside a piece (the last 8 bytes of one frame with the first 30 of the next).
TEST_F(SimLinkTest, FramesInPiecesAndBackToBack) {
    startSim(simOptions("V7.10"));
    connectUsb();
    struct Case {
        const char* name;
        std::vector<std::string> faults;
        int requests;
    };
    const Case cases[] = {
        {"10 + 28", {"pieces 10,28"}, 1},
        {"one byte at a time", {"pieces 1"}, 1},
        {"glued", {"glue"}, 2},
        {"glued, split 30 + 38 + 8", {"glue", "pieces 30,38,8"}, 2},
    };
    float next = 10.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        control("clear faults");
        for (const auto& f : c.faults) control("fault " + f);
        rec.readings.clear();
        for (int i = 0; i < c.requests; ++i) {
            control("reading 1 " + std::to_string(next + float(i)) + " 2");
            ASSERT_EQ(link->requestMeasurement(), lumetra::LINK_OK);
        }
        ASSERT_TRUE(waitUntil([&] { return int(rec.readings.size()) == c.requests; }));
        for (int i = 0; i < c.requests; ++i)
            EXPECT_FLOAT_EQ(rec.readings[std::size_t(i)].gloss60, next + float(i));
        next += 10.0f;
    }
    // Nothing half-gathered was left behind: the next answer is whole.
    control("clear faults");
    control("reading 1 77 2");
    ASSERT_EQ(link->requestMeasurement(), lumetra::LINK_OK);
    ASSERT_TRUE(waitUntil([&] { return rec.readings.size() == 3; }));
    EXPECT_FLOAT_EQ(rec.readings.back().gloss60, 77.0f);
    EXPECT_EQ(rec.closed, 0);
}

// A frame with a wrong head or tail is dropped, and an answer may be lost on
// the line: the measurement is asked for again after a silence, the meter
// measures again and that one reading arrives, the link kept (the status bar
// is told meanwhile).
TEST_F(SimLinkTest, WrongHeadOrTailOrNoAnswerIsAskedForAgain) {
    for (const char* fault : {"tail", "head", "drop"}) {
        SCOPED_TRACE(fault);
        startSim(simOptions("V7.10"));
        connectUsb();
        control(std::string("fault ") + fault);
        control("reading 1 41 2");  // measured, its answer lost
        control("reading 1 42 2");  // measured again
        const auto requests = sim->stats().requests;
        ASSERT_EQ(link->requestMeasurement(), lumetra::LINK_OK);
        ASSERT_TRUE(waitUntil([&] { return !rec.readings.empty() || rec.closed > 0; }));
        ASSERT_EQ(rec.readings.size(), 1u);
        EXPECT_FLOAT_EQ(rec.readings[0].gloss60, 42.0f);
        EXPECT_EQ(sim->stats().requests, requests + 2) << "asked once more";
        EXPECT_EQ(rec.askingAgain, (std::vector<bool>{true, false}));
        EXPECT_EQ(rec.closed, 0);
        EXPECT_TRUE(link->isLinked());
        TearDown();
    }
}

// Version, identification or capacity lost while linking: asked again, the
// connect sequence completes and the link stays.
TEST_F(SimLinkTest, StartUpQueriesCompleteWhenAnAnswerIsLost) {
    for (int lost = 1; lost <= 3; ++lost) {
        SCOPED_TRACE(lost);
        startSim(simOptions("V7.10"));
        control("fault drop at " + std::to_string(lost));  // requests counted from the link's first
        ASSERT_EQ(link->connectPort(simPort()), 1);
        ASSERT_TRUE(waitUntil([&] { return rec.capacities == 1 || rec.closed > 0; }));
        EXPECT_EQ(rec.models, std::vector<QString>{"TR-380"});
        EXPECT_EQ(sim->stats().requests, 4u) << "three queries, one of them twice";
        EXPECT_EQ(rec.askingAgain, (std::vector<bool>{true, false}));
        EXPECT_EQ(rec.closed, 0);
        ASSERT_TRUE(link->geometry().has_value());
        TearDown();
    }
}

// A meter that stops answering ends the link after three repeats, within
// seconds (the answer time-out is left at its long default).
TEST_F(SimLinkTest, SilentMeterEndsTheLinkWithinTheRepeats) {
    const struct {
        const char* name;
        int (lumetra::InstrumentLink::*request)();
    } cases[] = {{"version", &lumetra::InstrumentLink::requestVersion},
                 {"measurement", &lumetra::InstrumentLink::requestMeasurement}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        startSim(simOptions("V7.10"));
        connectUsb();
        control("fault mute");
        const auto requests = sim->stats().requests;
        ASSERT_EQ(((*link).*c.request)(), lumetra::LINK_OK);
        ASSERT_TRUE(waitUntil([&] { return rec.closed > 0; }));
        EXPECT_EQ(rec.closed, 1);
        EXPECT_EQ(sim->stats().requests, requests + 4) << "the request and three repeats";
        EXPECT_EQ(rec.askingAgain, std::vector<bool>{true});
        EXPECT_EQ(link->linkState(), 0);
        EXPECT_FALSE(link->isPortOpen());
        EXPECT_EQ(link->requestMeasurement(), lumetra::LINK_PORT_NOT_OPEN);
        TearDown();
    }
}

TEST_F(SimLinkTest, AnswerInTimeKeepsTheLink) {
    startSim(simOptions("V7.10"));
    link->setAnswerTimeoutMs(1000);
    connectUsb();
    for (int i = 0; i < 3; ++i) ASSERT_EQ(link->requestMeasurement(), lumetra::LINK_OK);
    ASSERT_TRUE(waitUntil([&] { return rec.readings.size() == 3; }));
    // The time-out was stopped by the last answer: past its end, nothing changed.
    ASSERT_TRUE(testwait::runEventsPast(2 * 1000));
    EXPECT_EQ(rec.closed, 0);
    EXPECT_TRUE(link->isLinked());
}

// The setting changed while a request waits under the long default.
TEST_F(SimLinkTest, ShorterTimeOutAppliesToTheRequestWaiting) {
    startSim(simOptions("V7.10"));
    connectUsb();
    EXPECT_EQ(link->answerTimeoutMs(), lumetra::InstrumentLink::kDefaultAnswerTimeoutMs);
    control("fault drop");
    ASSERT_EQ(link->requestCalibration(), lumetra::LINK_OK);
    QTest::qWait(50);
    link->setAnswerTimeoutMs(200);
    ASSERT_TRUE(waitUntil([&] { return rec.closed == 1; }));
    EXPECT_TRUE(rec.calibrations.empty());
    EXPECT_EQ(link->linkState(), 0);
}

TEST_F(SimLinkTest, DisconnectNoticeClosesOnlyABluetoothLink) {
    startSim(simOptions("V7.10"));
    connectUsb();
    control("notice disconnect");
    control("reading 1 2 3");
    ASSERT_EQ(link->requestMeasurement(), lumetra::LINK_OK);
    ASSERT_TRUE(waitUntil([&] { return rec.readings.size() == 1; }));
    EXPECT_EQ(rec.closed, 0);
    EXPECT_EQ(link->linkState(), 1);

    link->disconnectLink();
    EXPECT_EQ(rec.closed, 1);
    ASSERT_EQ(link->connectBluetooth({simPort()}), 1);
    awaitConnectSequence();
    EXPECT_EQ(rec.opened, (std::vector<int>{1, 2}));
    EXPECT_EQ(link->linkState(), 2);
    control("notice disconnect");
    ASSERT_TRUE(waitUntil([&] { return rec.closed == 2; }));
    EXPECT_EQ(link->linkState(), 0);
    EXPECT_FALSE(link->isPortOpen());
}

TEST_F(SimLinkTest, ExitLinkClosesTheLink) {
    for (bool bluetooth : {false, true}) {
        SCOPED_TRACE(bluetooth ? "bluetooth" : "usb");
        startSim(simOptions("V7.10"));
        if (bluetooth) {
            ASSERT_EQ(link->connectBluetooth({simPort()}), 1);
            awaitConnectSequence();
        } else {
            connectUsb();
        }
        control("notice exit");
        ASSERT_TRUE(waitUntil([&] { return rec.closed == 1; }));
        EXPECT_EQ(link->linkState(), 0);
        EXPECT_FALSE(link->isPortOpen());
        // The port is free again: the link can be opened anew.
        ASSERT_EQ(link->connectPort(simPort()), 1);
        awaitConnectSequence();
        TearDown();
    }
}

// The Bluetooth search opens each candidate, sends the probe and takes the
// first port that answers; ports that are missing or silent are passed over.
TEST_F(SimLinkTest, BluetoothSearchTakesTheFirstPortThatAnswers) {
    startSim(simOptions("V6.01"));
    gloss::sim::Simulator silent(simOptions("V7.10"));  // a port that never answers
    std::string error;
    ASSERT_TRUE(silent.start(error)) << error;
    silent.control("fault drop at 1");
    const QString silentPort = QString::fromStdString(silent.slavePath());

    EXPECT_EQ(link->connectBluetooth({"/nonexistent/rfcomm0", silentPort}), 0);
    EXPECT_EQ(link->linkState(), 0) << "a failed search leaves no link";
    EXPECT_FALSE(link->isPortOpen());
    EXPECT_TRUE(rec.opened.empty());

    silent.control("fault drop at 1");
    ASSERT_EQ(link->connectBluetooth({"/nonexistent/rfcomm0", silentPort, simPort()}), 1);
    EXPECT_EQ(link->portName(), simPort());
    awaitConnectSequence();
    EXPECT_EQ(rec.opened, std::vector<int>{2});
    // The probe's answer was taken out of the way: the connect sequence ran on whole frames.
    EXPECT_EQ(link->version(), "V6.01");
    EXPECT_EQ(rec.models, std::vector<QString>{"TR-380"});
    EXPECT_EQ(link->connectBluetooth({simPort()}), 0) << "a port is already open";
}

TEST_F(SimLinkTest, UnpluggedPortClosesTheLinkOnce) {
    startSim(simOptions("V7.10"));
    connectUsb();
    control("unplug");
    ASSERT_TRUE(waitUntil([&] { return rec.closed == 1; }));
    EXPECT_EQ(link->linkState(), 0);
    EXPECT_FALSE(link->isPortOpen());
    // The removal event that comes with the pulled cable finds the link already down.
    link->deviceRemoved();
    QTest::qWait(50);
    EXPECT_EQ(rec.closed, 1);
    EXPECT_EQ(link->requestMeasurement(), lumetra::LINK_PORT_NOT_OPEN);
}

// The meter unplugged and plugged in again, many times over: the link is made
// again every time, first try.
TEST_F(SimLinkTest, LinkIsMadeAgainAfterEveryUnplugAndPlug) {
    const int cycles = qEnvironmentVariableIntValue("LINK_REPLUG_CYCLES") > 0
                           ? qEnvironmentVariableIntValue("LINK_REPLUG_CYCLES")
                           : 100;
    QTemporaryDir folder;
    auto options = simOptions("V7.10");
    options.linkPath = (folder.path() + QStringLiteral("/meter-tty")).toStdString();
    startSim(options);
    const QString port = QString::fromStdString(sim->linkPath());
    ASSERT_EQ(link->connectPort(port), 1);
    awaitConnectSequence();
    for (int cycle = 1; cycle <= cycles; ++cycle) {
        SCOPED_TRACE("cycle " + std::to_string(cycle));
        control("unplug");
        ASSERT_TRUE(waitUntil([&] { return rec.closed == cycle; }));
        control("plug");
        ASSERT_EQ(link->connectPort(port), 1) << "the port did not open";
        awaitConnectSequence();
        if (HasFatalFailure())
            return;
    }
}

TEST_F(SimLinkTest, RequestsWithoutAPortAreRefused) {
    startSim(simOptions("V7.10"));
    EXPECT_EQ(link->requestVersion(), lumetra::LINK_PORT_NOT_OPEN);
    EXPECT_EQ(link->requestMeasurement(), lumetra::LINK_PORT_NOT_OPEN);
    EXPECT_EQ(link->requestCalibration(), lumetra::LINK_PORT_NOT_OPEN);
    EXPECT_EQ(link->startMemoryRead(), lumetra::LINK_PORT_NOT_OPEN);
    gloss::StandardList list;
    EXPECT_EQ(link->startStandardsUpload(list), lumetra::LINK_PORT_NOT_OPEN);
    const std::uint8_t entry[28] = {1, 'A'};
    EXPECT_EQ(link->sendNewStandard(entry), lumetra::LINK_PORT_NOT_OPEN);
    link->disconnectLink();
    EXPECT_EQ(rec.closed, 0) << "nothing was linked";
    EXPECT_EQ(link->connectPort("/nonexistent/tty"), 0);
    EXPECT_EQ(link->linkState(), 0);
    EXPECT_TRUE(rec.opened.empty());
    QTest::qWait(20);
    EXPECT_EQ(sim->stats().requests, 0u);
}

TEST_F(SimLinkTest, NewStandardResults) {
    struct Case {
        const char* mode;
        gloss::NewStandardResult expected;
    };
    startSim(simOptions("V7.10"));
    connectUsb();
    for (const Case& c : {Case{"success", gloss::NewStandardResult::Success},
                          Case{"full", gloss::NewStandardResult::MemoryFull},
                          Case{"conflict", gloss::NewStandardResult::NameConflict},
                          Case{"flash", gloss::NewStandardResult::FlashWriteFailed}}) {
        SCOPED_TRACE(c.mode);
        control(std::string("new-standard ") + c.mode);
        gloss::StandardEntry e;
        e.name = "SMP";
        e.gloss20 = 95.5f;
        e.gloss60 = 90.1f;
        e.gloss85 = 99.0f;
        e.tolerance = 1.5f;
        const auto bytes = e.encode();
        const std::size_t before = rec.newStandard.size();
        ASSERT_EQ(link->sendNewStandard(std::span<const std::uint8_t, 28>(bytes.data(), 28)),
                  lumetra::LINK_OK);
        ASSERT_TRUE(waitUntil([&] { return rec.newStandard.size() == before + 1; }));
        EXPECT_EQ(rec.newStandard.back(), int(c.expected));
    }
}

// The new-standard result is posted: a receiver that shows a message box (a
// nested event loop) runs outside the port's handler, so input still flows
// while the box is open.
TEST_F(SimLinkTest, PostedResultLeavesTheInputFlowing) {
    startSim(simOptions("V7.10"));
    connectUsb();
    control("new-standard success");
    control("reading 45.3 88.1 97.2");
    bool measuredDuringBox = false;
    QObject::connect(link.get(), &lumetra::InstrumentLink::newStandardResult, [&](int) {
        // As a message box would: a nested loop until the user closes it.
        const std::size_t before = rec.readings.size();
        if (link->requestMeasurement() != lumetra::LINK_OK)
            return;
        QEventLoop box;
        QTimer::singleShot(5000, &box, &QEventLoop::quit);
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (rec.readings.size() > before)
                box.quit();
        });
        poll.start(5);
        box.exec();
        measuredDuringBox = rec.readings.size() > before;
    });
    gloss::StandardEntry e;
    e.name = "BOX";
    const auto bytes = e.encode();
    ASSERT_EQ(link->sendNewStandard(std::span<const std::uint8_t, 28>(bytes.data(), 28)), lumetra::LINK_OK);
    ASSERT_TRUE(waitUntil([&] { return !rec.newStandard.empty(); }));
    ASSERT_TRUE(waitUntil([&] { return measuredDuringBox || rec.readings.size() > 1; }));
    EXPECT_TRUE(measuredDuringBox) << "no input was handled while the box was open";
    // The meter's tenth comes through: 45.3, not 45.2.
    EXPECT_EQ(rec.readings.back(), (gloss::Reading{45.3f, 88.1f, 97.2f}));
}

}  // namespace
