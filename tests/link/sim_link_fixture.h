#pragma once
// A simulator on a pseudo-terminal and an InstrumentLink talking to it, with
// every signal of the link recorded in order. Waits are bounded only to turn
// a hang into a failure; nothing here measures time.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QString>
#include <QTest>
#include <QTimer>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "link/instrument_link.h"
#include "sim/simulator.h"
#include "tests/common/event_wait.h"

namespace linktest {

inline constexpr int kGuardMs = 60'000;

template <typename Condition>
bool waitUntil(Condition condition) {
    return testwait::runEventsUntil(condition, kGuardMs);
}

struct Recorder {
    std::vector<int> opened;
    int closed = 0;
    std::vector<gloss::Reading> readings;
    std::vector<QString> models;
    std::vector<bool> calibrations;
    std::vector<std::pair<int, int>> progress;
    std::vector<int> phases;  // of each progress step: a gloss::ReadPhase
    int readDone = 0;
    std::vector<int> acks;
    int uploadDone = 0;
    std::vector<int> newStandard;
    int capacities = 0;
    std::vector<bool> askingAgain;

    void attach(lumetra::InstrumentLink& link) {
        using L = lumetra::InstrumentLink;
        QObject::connect(&link, &L::linkOpened, [this](int kind) { opened.push_back(kind); });
        QObject::connect(&link, &L::linkClosed, [this] { ++closed; });
        QObject::connect(&link, &L::measurement, [this](gloss::Reading r) { readings.push_back(r); });
        QObject::connect(&link, &L::identification, [this](QString m) { models.push_back(m); });
        QObject::connect(&link, &L::calibration, [this](bool ok) { calibrations.push_back(ok); });
        QObject::connect(&link, &L::readProgress, [this](int r, int t, int phase) {
            progress.emplace_back(r, t);
            phases.push_back(phase);
        });
        QObject::connect(&link, &L::readDone, [this] { ++readDone; });
        QObject::connect(&link, &L::uploadAck, [this](int n) { acks.push_back(n); });
        QObject::connect(&link, &L::uploadDone, [this] { ++uploadDone; });
        QObject::connect(&link, &L::newStandardResult, [this](int r) { newStandard.push_back(r); });
        QObject::connect(&link, &L::capacityAnswered, [this] { ++capacities; });
        QObject::connect(&link, &L::askingAgain, [this](bool asking) { askingAgain.push_back(asking); });
    }
};

inline gloss::sim::SimOptions simOptions(const std::string& version, const std::string& model = "TR-380") {
    gloss::sim::SimOptions options;
    options.instrument.version = version;
    options.instrument.model = model;
    return options;
}

class SimLinkTest : public ::testing::Test {
protected:
    void TearDown() override {
        link.reset();  // closes the port before the terminal goes
        sim.reset();
    }

    void startSim(gloss::sim::SimOptions options, gloss::LinkPolicy policy = gloss::LinkPolicy::lumetra()) {
        sim = std::make_unique<gloss::sim::Simulator>(std::move(options));
        std::string error;
        ASSERT_TRUE(sim->start(error)) << error;
        link = std::make_unique<lumetra::InstrumentLink>(policy);
        link->setDeviceFinder([] { return QString(); });  // never this machine's own meter
        rec = Recorder{};
        rec.attach(*link);
    }

    QString simPort() { return QString::fromStdString(sim->slavePath()); }

    // A USB link with its connect sequence (version, identification, capacity) done.
    void connectUsb() {
        ASSERT_EQ(link->connectPort(simPort()), 1);
        awaitConnectSequence();
    }
    // A V7 meter of 12,800 blocks answering at once, linked over USB, whose
    // memory is read block by block.
    void linkQuickV7ForAFullRead() {
        auto options = simOptions("V7.10");
        options.memory = gloss::sim::MemorySource::Generated;
        options.generate = {12, 4, 8, false};
        gloss::LinkPolicy policy = gloss::LinkPolicy::lumetra();
        policy.memoryRead = gloss::MemoryReadOrder::EveryBlock;
        startSim(options, policy);
        connectUsb();
    }
    // After a cancelled read: a measurement is answered, the meter was asked
    // for nothing but the blocks answered, the one still on the line and the
    // measurement, and that late answer fed nothing.
    void expectCancelledReadLeftTheLinkAsking(std::uint64_t requestsBefore, int answered) {
        ASSERT_EQ(link->requestMeasurement(), lumetra::LINK_OK);
        ASSERT_TRUE(waitUntil([&] { return rec.readings.size() == 1; }));
        EXPECT_EQ(sim->stats().requests - requestsBefore, std::uint64_t(answered) + 1 + 1)
            << "the blocks answered, the one on the line, the measurement";
        EXPECT_EQ(rec.progress.back().first, answered) << "the late answer fed nothing";
        EXPECT_EQ(rec.readDone, 0);
        EXPECT_EQ(rec.closed, 0);
    }
    // Answers come in order: once a measurement asked after the identification
    // is back, the capacity answer before it has been handled too.
    void awaitConnectSequence() {
        const std::size_t models = rec.models.size();
        ASSERT_TRUE(waitUntil([&] { return rec.models.size() == models + 1; })) << "identification";
        const std::size_t readings = rec.readings.size();
        ASSERT_EQ(link->requestMeasurement(), lumetra::LINK_OK);
        ASSERT_TRUE(waitUntil([&] { return rec.readings.size() == readings + 1; })) << "capacity";
        rec.readings.pop_back();
    }

    std::string control(const std::string& command) {
        const std::string reply = sim->control(command);
        EXPECT_EQ(reply.rfind("ok", 0), 0u) << command << " -> " << reply;
        return reply;
    }

    std::unique_ptr<gloss::sim::Simulator> sim;
    std::unique_ptr<lumetra::InstrumentLink> link;
    Recorder rec;
};

}  // namespace linktest
