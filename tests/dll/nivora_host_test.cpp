// Nivora driven through its exported interface, against the simulator.
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "protocol/bytes.h"
#include "protocol/geometry.h"
#include "tests/common/fake_bluez.h"
#include "tests/common/socket_bridge.h"
#include "tests/dll/host_fixture.h"

namespace nivora_test {
namespace {

using gloss::InstrumentFrame;
using namespace std::chrono_literals;

// The system bus Nivora asks BlueZ on, for one scope.
class ScopedSystemBus {
public:
    explicit ScopedSystemBus(const std::string& address) {
        if (const char* was = std::getenv("DBUS_SYSTEM_BUS_ADDRESS"))
            previous_ = was;
        ::setenv("DBUS_SYSTEM_BUS_ADDRESS", address.c_str(), 1);
    }
    ~ScopedSystemBus() {
        if (previous_)
            ::setenv("DBUS_SYSTEM_BUS_ADDRESS", previous_->c_str(), 1);
        else
            ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    }
    ScopedSystemBus(const ScopedSystemBus&) = delete;
    ScopedSystemBus& operator=(const ScopedSystemBus&) = delete;

private:
    std::optional<std::string> previous_;
};

// ---- link start, queries, measurement ----

TEST_F(NivoraHost, MeasurementIsCutToOneDecimalWithoutLimits) {
    ASSERT_TRUE(startSim());
    link();
    control("reading 12.38 250.0 -0.57");
    syncWithMeasurement();
    const auto m = host.of(NV_MSG_MEASUREMENT).back();
    EXPECT_FLOAT_EQ(floatAt(m.data, 0), 12.3f);
    EXPECT_FLOAT_EQ(floatAt(m.data, 1), 250.0f);
    EXPECT_FLOAT_EQ(floatAt(m.data, 2), -0.5f);
    EXPECT_EQ(m.lParam, 0);

    // A second start on a live link opens the same port again.
    link();
    syncWithMeasurement();
}

TEST_F(NivoraHost, FramesAreGatheredAcrossPiecesAndBadTailsDropped) {
    ASSERT_TRUE(startSim());
    link();
    control("fault pieces 5,7,26");
    control("reading 1.25 2.5 3.75");
    syncWithMeasurement();
    EXPECT_FLOAT_EQ(floatAt(host.of(NV_MSG_MEASUREMENT).back().data, 2), 3.7f);
    control("clear faults");
    control("fault tail");
    ASSERT_EQ(nv.NV_Test(), 1);  // its answer arrives with a wrong tail and is dropped
    syncWithMeasurement();
    EXPECT_EQ(host.count(NV_MSG_MEASUREMENT), 2u);
    EXPECT_EQ(nv.NV_IsLinked(), NV_LINK_USB);
}

TEST_F(NivoraHost, EditionIsTheStartValueUntilTheVersionAnswer) {
    // Until the library's first version answer: in a process of its own.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            char start[33];
            std::memset(start, 'x', sizeof start);
            std::exit(nv.NV_Edition(0, start) == 0 && std::strcmp(start, "v6.0") == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    char edition[33];
    EXPECT_EQ(nv.NV_Edition(0, nullptr), NV_ERR_ARGUMENT);

    gloss::sim::SimOptions options;
    options.instrument.version = "V7.25 build";
    ASSERT_TRUE(startSim(options));
    link();
    syncWithMeasurement();  // the version request went out first
    EXPECT_EQ(nv.NV_Edition(0, edition), 0);
    EXPECT_STREQ(edition, "V7.25 build");

    // The link start sends the version request, then the capacity request.
    const auto frames = line.frames();
    ASSERT_GE(frames.size(), 2u);
    EXPECT_TRUE(frames[0].is(gloss::CMD_QUERY, 0, gloss::QUERY_VERSION));
    EXPECT_TRUE(frames[1].is(gloss::CMD_QUERY, 0, gloss::QUERY_CAPACITY));
    int standards = -1, records = -1;
    EXPECT_EQ(nv.NV_Max_Stand_Record(0, &standards, &records), 0);
    EXPECT_EQ(standards, 100);
    EXPECT_EQ(records, 100);
}

TEST_F(NivoraHost, GetModelWritesTheFixedTextByLength) {
    struct Case {
        int length;
        std::vector<char> expected;
    };
    const Case cases[] = {
        {3, {'V', 'K', 'G', '#'}},
        {16, {'V', 'K', 'G', '-', '3', '0', '0', 0, 0, 0, 0, 0, 0, 0, 0, 0, '#'}},
        {0, {'#'}},
    };
    for (const Case& c : cases) {
        std::vector<char> buffer(c.expected.size(), '#');
        EXPECT_EQ(nv.NV_GetModel(0, buffer.data(), c.length), 0);
        EXPECT_EQ(buffer, c.expected) << "length " << c.length;
    }
    EXPECT_EQ(nv.NV_GetModel(0, nullptr, 16), -1);
}

TEST_F(NivoraHost, IdentificationSetsTheVk300FlagAfterTheHostHandledIt) {
    gloss::sim::SimOptions options;
    options.instrument.model = "vk300-G";
    ASSERT_TRUE(startSim(options));
    link();
    EXPECT_EQ(nv.NV_GetNumber(), -1);  // -1 although the request was sent
    ASSERT_TRUE(host.waitForCount(NV_MSG_IDENTIFICATION, 1));
    auto id = host.of(NV_MSG_IDENTIFICATION).back();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(id.data.data())), "vk300-G");
    EXPECT_EQ(id.modelDuring, 0) << "the flag changes only after the message";
    syncWithMeasurement();
    EXPECT_EQ(nv.NV_Model(), 1);

    control("model tr300");
    EXPECT_EQ(nv.NV_GetNumber(), -1);
    ASSERT_TRUE(host.waitForCount(NV_MSG_IDENTIFICATION, 2));
    EXPECT_EQ(host.of(NV_MSG_IDENTIFICATION).back().modelDuring, 1);
    syncWithMeasurement();
    EXPECT_EQ(nv.NV_Model(), 0);

    // Each identification answer pulls a fresh version request, sent once the
    // host has handled the message (so the host's own next request may go
    // first, and the measurement above may be answered before it is sent).
    const auto versionsAfterIdentifications = [&] {
        const auto frames = line.frames();
        int followed = 0;
        for (std::size_t i = 0; i < frames.size(); ++i) {
            if (!frames[i].is(gloss::CMD_QUERY, 0, gloss::QUERY_IDENTIFY))
                continue;
            for (std::size_t j = i + 1; j < frames.size(); ++j) {
                if (frames[j].is(gloss::CMD_QUERY, 0, gloss::QUERY_IDENTIFY))
                    break;
                if (frames[j].is(gloss::CMD_QUERY, 0, gloss::QUERY_VERSION)) {
                    ++followed;
                    break;
                }
            }
        }
        return followed;
    };
    EXPECT_TRUE(eventually([&] { return versionsAfterIdentifications() >= 2; }));
    EXPECT_EQ(versionsAfterIdentifications(), 2);
}

TEST_F(NivoraHost, CalibrationAnswerIsReportedWhateverItSays) {
    ASSERT_TRUE(startSim());
    link();
    control("calibration fail");
    EXPECT_EQ(nv.NV_Calibration(), 0);
    ASSERT_TRUE(host.waitForCount(NV_MSG_CALIBRATION, 1));
    EXPECT_EQ(nv.NV_GetMaxvSTD_RCD(0), 0);
    EXPECT_EQ(nv.nv_getmaxv8(), 0);
    syncWithMeasurement();
    EXPECT_EQ(framesOf(gloss::CMD_QUERY).size(),
              2u + 1u + 2u + 1u);  // start, calibrate, 2 x capacity, measure
}

// ---- link loss ----

TEST_F(NivoraHost, UnansweredRequestEndsTheLinkButKeepsThePort) {
    ASSERT_TRUE(startSim());
    link();
    syncWithMeasurement();  // the start's requests are answered: the fault hits the next one
    nv.NV_SetAnswerTimeout(150);
    control("fault drop");
    ASSERT_EQ(nv.NV_Test(), 1);
    ASSERT_TRUE(host.waitForCount(NV_MSG_LINK_CLOSED, 1));
    nv.NV_SetAnswerTimeout(0);  // short only for the step that needs it
    EXPECT_EQ(nv.NV_IsLinked(), NV_LINK_NONE);
    EXPECT_EQ(nv.NV_Button_False(), NV_LINK_NONE);
    // The port stays open: requests still go out and are answered.
    syncWithMeasurement();
    EXPECT_EQ(host.count(NV_MSG_MEASUREMENT), 2u);
}

TEST_F(NivoraHost, TimeoutAbandonsAReadThatCanThenStartAgain) {
    gloss::sim::SimOptions options;
    options.instrument.version = "V6.0";
    ASSERT_TRUE(startSim(options));
    link();
    syncWithMeasurement();
    nv.NV_SetAnswerTimeout(150);
    control("fault drop at block 5");
    ASSERT_EQ(nv.NV_ExportData(), 0);
    ASSERT_TRUE(host.waitForCount(NV_MSG_LINK_CLOSED, 1));
    nv.NV_SetAnswerTimeout(0);  // the 928-block read below keeps the default
    EXPECT_EQ(host.count(NV_MSG_READ_DONE), 0u);
    // The read no longer runs: a new one starts from block 0 and completes.
    const std::size_t before = framesOf(gloss::CMD_READ_BLOCK).size();
    ASSERT_EQ(nv.NV_ExportData(), 0);
    ASSERT_TRUE(host.waitForCount(NV_MSG_READ_DONE, 1));
    const auto blocks = framesOf(gloss::CMD_READ_BLOCK);
    EXPECT_EQ(blocks[before].argument(), 0);
    EXPECT_EQ(blocks.size(), before + 928);
}

TEST_F(NivoraHost, CallsAfterTermFindNoConnection) {
    ASSERT_TRUE(startSim());
    link();
    ASSERT_EQ(nv.NV_Term(), 0);
    EXPECT_EQ(nv.NV_IsLinked(), NV_LINK_NONE);
    const std::uint8_t entry[28] = {1, 'A'};
    NV_PointerArray empty{};
    const std::pair<const char*, std::function<int()>> calls[] = {
        {"NV_Test", [&] { return nv.NV_Test(); }},
        {"NV_Calibration", [&] { return nv.NV_Calibration(); }},
        {"NV_GetNumber", [&] { return nv.NV_GetNumber(); }},
        {"NV_GetMaxvSTD_RCD", [&] { return nv.NV_GetMaxvSTD_RCD(0); }},
        {"nv_getmaxv8", [&] { return nv.nv_getmaxv8(); }},
        {"NV_NewStand", [&] { return nv.NV_NewStand(entry); }},
        {"NV_ExportData", [&] { return nv.NV_ExportData(); }},
        {"NV_ImportData", [&] { return nv.NV_ImportData(&empty); }},
        {"NV_ImRortData", [&] { return nv.NV_ImRortData(&empty); }},
        {"NV_ImportData1", [&] { return nv.NV_ImportData1(&empty); }},
        {"NV_EnderDow", [&] { return nv.NV_EnderDow(); }},
        {"NV_EnderDow1", [&] { return nv.NV_EnderDow1(); }},
    };
    const std::size_t sent = line.frameCount();
    for (auto& [name, call] : calls) EXPECT_EQ(call(), NV_ERR_NO_CONNECTION) << name;
    int count = -1;
    EXPECT_EQ(nv.NV_GetStandCount(0, &count), 0);
    EXPECT_EQ(count, 0);
    // The meter reads the line in order: once the next link has measured,
    // anything the calls above sent would be on the line before its start.
    link();
    syncWithMeasurement();
    const auto frames = line.frames();
    ASSERT_GT(frames.size(), sent);
    EXPECT_TRUE(frames[sent].is(gloss::CMD_QUERY, 0, gloss::QUERY_VERSION)) << "nothing was sent";
}

TEST_F(NivoraHost, InstrumentLeavingTheLinkClosesTheConnectionFromItsReader) {
    ASSERT_TRUE(startSim());
    link();
    control("notice disconnect");  // ignored on a USB link
    syncWithMeasurement();
    EXPECT_EQ(nv.NV_IsLinked(), NV_LINK_USB);
    EXPECT_EQ(host.count(NV_MSG_LINK_CLOSED), 0u);

    control("notice exit");
    ASSERT_TRUE(host.waitForCount(NV_MSG_LINK_CLOSED, 1));
    EXPECT_EQ(nv.NV_IsLinked(), NV_LINK_NONE);
    EXPECT_EQ(nv.NV_Test(), NV_ERR_NO_CONNECTION) << "the connection was forgotten";
    // A new start links again (and frees the closed connection).
    ASSERT_EQ(nv.NV_Init(&window), 0);
    EXPECT_EQ(host.count(NV_MSG_LINK_OPENED), 2u);
    syncWithMeasurement();
}

TEST_F(NivoraHost, RemovedPortEndsTheLinkAndFreesTheConnection) {
    ASSERT_TRUE(startSim());
    link();
    control("unplug");  // the terminal goes away as an unplugged USB device does
    ASSERT_TRUE(host.waitForCount(NV_MSG_LINK_CLOSED, 1));
    EXPECT_EQ(nv.NV_IsLinked(), NV_LINK_NONE);
    EXPECT_EQ(nv.NV_Test(), NV_ERR_NO_CONNECTION);
}

TEST_F(NivoraHost, HostProcedureMayCallBackAndTerminateWhileTheReaderWaits) {
    ASSERT_TRUE(startSim());
    int seen = 0;
    host.inside = [&](const Delivered& d) {
        if (d.message != NV_MSG_MEASUREMENT)
            return;
        // Sent messages block the reader thread; the procedure still may
        // start the next request and even shut the library down.
        if (++seen == 1) {
            EXPECT_EQ(nv.NV_Test(), 1);
            EXPECT_EQ(nv.NV_IsLinked(), NV_LINK_USB);
        } else {
            EXPECT_EQ(nv.NV_Term(), 0);
        }
    };
    link();
    ASSERT_EQ(nv.NV_Test(), 1);
    ASSERT_TRUE(host.waitForCount(NV_MSG_MEASUREMENT, 2));
    EXPECT_EQ(nv.NV_Test(), NV_ERR_NO_CONNECTION);
    EXPECT_EQ(nv.NV_IsLinked(), NV_LINK_NONE);
}

// A new link starts with no read running: after NV_Term + NV_Init, or a second
// NV_Init, a read whose answer was lost with the old port starts again from
// block 0 and ends with NV_MSG_READ_DONE.
TEST_F(NivoraHost, NewLinkStartsWithoutTheOldRead) {
    for (bool term : {true, false}) {
        SCOPED_TRACE(term ? "NV_Term, then NV_Init" : "NV_Init again");
        gloss::sim::SimOptions options;
        options.instrument.version = "V6.0";
        ASSERT_TRUE(startSim(options));
        link();
        syncWithMeasurement();
        control("fault drop at block 3");
        const std::size_t earlier = framesOf(gloss::CMD_READ_BLOCK).size();
        ASSERT_EQ(nv.NV_ExportData(), 0);
        ASSERT_TRUE(eventually([&] { return framesOf(gloss::CMD_READ_BLOCK).size() == earlier + 4; }));
        if (term)
            nv.NV_Term();
        link();
        syncWithMeasurement();
        const std::size_t before = framesOf(gloss::CMD_READ_BLOCK).size();
        const std::size_t done = host.count(NV_MSG_READ_DONE);
        ASSERT_EQ(nv.NV_ExportData(), 0);
        ASSERT_TRUE(host.waitFor(
            [&](const std::vector<Delivered>& m) {
                std::size_t n = 0;
                for (auto& d : m) n += d.message == NV_MSG_READ_DONE;
                return n > done;
            },
            std::chrono::seconds(20)));
        const auto blocks = framesOf(gloss::CMD_READ_BLOCK);
        ASSERT_GT(blocks.size(), before);
        EXPECT_EQ(blocks[before].argument(), 0);
        EXPECT_EQ(blocks.size(), before + 928);
        nv.NV_Term();
    }
}

// Every link the host was told about ends with exactly one NV_MSG_LINK_CLOSED,
// however it ends.
TEST_F(NivoraHost, OneLinkClosedMessagePerLink) {
    struct Case {
        const char* name;
        std::function<void()> end;
        int linkAfter;
    };
    const Case cases[] = {
        {"NV_Init finds no port",
         [this] {
             nv.NV_SetPortName("/nonexistent/ttyACM9");
             ASSERT_EQ(nv.NV_Init(&window), 0);
         },
         NV_LINK_NONE},
        {"NV_Init_Bth finds no device",
         [this] {
             nv.NV_SetBluetoothPorts("/nonexistent/rfcomm9");
             ASSERT_EQ(nv.NV_Init_Bth(&window), 0);
         },
         NV_LINK_NONE},
        {"NV_Init again on a live link", [this] { link(); }, NV_LINK_USB},
        {"NV_Init again, the port is there but cannot be opened",
         [this] {
             nv.NV_SetPortName("/dev/null");  // present, but no terminal
             const std::size_t opened = host.count(NV_MSG_LINK_OPENED);
             ASSERT_EQ(nv.NV_Init(&window), 0);
             EXPECT_EQ(host.count(NV_MSG_LINK_OPENED), opened);
             EXPECT_EQ(nv.NV_Test(), -1) << "requests find the port closed";
         },
         NV_LINK_NONE},
        {"removal while a request waits",
         [this] {
             nv.NV_SetAnswerTimeout(2500);  // runs out after the removal check
             const std::size_t closed = host.count(NV_MSG_LINK_CLOSED);
             control("fault drop");
             const auto asked = std::chrono::steady_clock::now();
             ASSERT_EQ(nv.NV_Test(), 1);
             control("unplug");
             ASSERT_TRUE(host.waitForCount(NV_MSG_LINK_CLOSED, closed + 1));
             // Plugged in again: its arrival check falls due after the answer
             // time-out would have, so the time-out's message (had it one)
             // comes before the new link's.
             control("plug");
             std::this_thread::sleep_until(asked + 2000ms);
             const std::size_t opened = host.count(NV_MSG_LINK_OPENED);
             deviceEvent("add");
             ASSERT_TRUE(host.waitForCount(NV_MSG_LINK_OPENED, opened + 1));
             nv.NV_Term();
         },
         NV_LINK_NONE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(startSim());
        link();
        syncWithMeasurement();
        const std::size_t before = host.count(NV_MSG_LINK_CLOSED);
        c.end();
        if (HasFatalFailure())
            return;
        EXPECT_EQ(nv.NV_IsLinked(), c.linkAfter);
        // NV_Term delivers every message already posted before it returns.
        nv.NV_Term();
        EXPECT_EQ(host.count(NV_MSG_LINK_CLOSED), before + 1);
    }
}

// A console host may end the whole process from its procedure.
TEST_F(NivoraHost, ProcessMayExitFromTheWindowProcedure) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (bool term : {false, true}) {
        EXPECT_EXIT(
            {
                ASSERT_TRUE(startSim());
                host.inside = [&](const Delivered& d) {
                    if (d.message != NV_MSG_LINK_CLOSED)
                        return;
                    if (term)
                        nv.NV_Term();
                    std::exit(7);
                };
                link();
                control("notice exit");
                host.waitForCount(NV_MSG_LINK_CLOSED, 1);
                std::this_thread::sleep_for(5s);
                std::exit(1);
            },
            ::testing::ExitedWithCode(7), "")
            << (term ? "NV_Term, then exit()" : "exit()");
    }
}

// NV_Term from the host's handler of the NV_MSG_LINK_OPENED that NV_Init
// sends: nothing keeps running after it (no device monitor thread).
TEST_F(NivoraHost, TermInsideTheLinkOpenedHandlerLeavesNoThread) {
    const auto threads = [] {
        std::size_t n = 0;
        for (auto& entry : std::filesystem::directory_iterator("/proc/self/task")) n += entry.is_directory();
        return n;
    };
    ASSERT_TRUE(startSim());
    host.inside = [&](const Delivered& d) {
        if (d.message == NV_MSG_LINK_OPENED) {
            EXPECT_EQ(nv.NV_Term(), 0);
        }
    };
    nv.NV_SetPortName(sim->slavePath().c_str());
    window = host.window();
    const std::size_t before = threads();
    ASSERT_EQ(nv.NV_Init(&window), 0);
    ASSERT_EQ(host.count(NV_MSG_LINK_OPENED), 1u);
    EXPECT_EQ(nv.NV_IsLinked(), NV_LINK_NONE);
    EXPECT_TRUE(eventually([&] { return threads() <= before; }))
        << threads() << " threads, " << before << " before";
}

// ---- memory read and the list ----

TEST_F(NivoraHost, V6ReadReportsEveryBlockAndBuildsTheList) {
    gloss::sim::SimOptions options;
    options.instrument.version = "V6.3";
    options.memory = gloss::sim::MemorySource::Generated;
    options.generate = {4, 3, 7, false};
    ASSERT_TRUE(startSim(options));
    link();
    syncWithMeasurement();

    // The answer to block 3 is lost: a second NV_ExportData sends nothing, the
    // re-request timer asks for the block again and the read goes on.
    control("fault drop at block 3");
    ASSERT_EQ(nv.NV_ExportData(), 0);
    ASSERT_TRUE(eventually([&] { return framesOf(gloss::CMD_READ_BLOCK).size() == 4; }));
    EXPECT_EQ(nv.NV_ExportData(), 0);
    ASSERT_EQ(nv.NV_StartRerequestTimer(30), 0);
    ASSERT_TRUE(host.waitForCount(NV_MSG_READ_DONE, 1));
    nv.NV_StopRerequestTimer();

    const auto messages = host.messages();
    std::vector<std::pair<NV_WPARAM, NV_LPARAM>> progress;
    bool doneAfterProgress = true;
    for (const auto& d : messages) {
        if (d.message == NV_MSG_READ_PROGRESS)
            progress.emplace_back(d.wParam, d.lParam);
        if (d.message == NV_MSG_READ_DONE)
            doneAfterProgress = progress.size() == 928;
    }
    ASSERT_EQ(progress.size(), 928u);
    for (std::size_t k = 0; k < progress.size(); ++k) {
        ASSERT_EQ(progress[k].first, k + 1);
        ASSERT_EQ(progress[k].second, 928);
    }
    EXPECT_TRUE(doneAfterProgress);
    const auto blocks = framesOf(gloss::CMD_READ_BLOCK);
    EXPECT_GE(blocks.size(), 929u);
    EXPECT_EQ(blocks.back().argument(), 927);
    for (const auto& b : blocks) EXPECT_EQ(b.payload()[0], gloss::READ_MARK);

    // The list matches what the instrument holds.
    const auto image = sim->image();
    const auto g = *gloss::geometryFor(gloss::Generation::V6, {});
    int count = -1;
    ASSERT_EQ(nv.NV_GetStandCount(0, &count), 0);
    ASSERT_EQ(count, 4);
    for (int i = 0; i < count; ++i) {
        NV_StandardItem* item = nullptr;
        ASSERT_EQ(nv.NV_GetStand(0, i, &item), 0);
        const std::size_t at = g.standardOffset(std::uint32_t(i));
        EXPECT_EQ(std::memcmp(&item->entry, image.data() + at, 28), 0);
        EXPECT_EQ(item->kind, 3);
        int records = -1;
        ASSERT_EQ(nv.NV_GetRecordCount(0, i, &records), 0);
        ASSERT_EQ(records, 3);
        ASSERT_EQ(item->records->count, 3);
        for (int j = 0; j < records; ++j) {
            NV_RecordEntry* record = nullptr;
            ASSERT_EQ(nv.NV_GetRecord(0, i, j, &record), 0);
            EXPECT_EQ(static_cast<void*>(record), item->records->elements[j]);
            EXPECT_EQ(
                std::memcmp(record, image.data() + g.recordOffset(std::uint32_t(i), std::uint32_t(j)), 28),
                0);
        }
    }

    // List calls: out-of-range codes, then deletes that close the gap.
    NV_StandardItem* item = nullptr;
    NV_RecordEntry* record = nullptr;
    int records = 7;
    EXPECT_EQ(nv.NV_GetStand(0, 4, &item), -1);
    EXPECT_EQ(nv.NV_GetRecordCount(0, -1, &records), -1);
    EXPECT_EQ(records, 0);
    EXPECT_EQ(nv.NV_GetRecord(0, 0, 3, &record), -1);
    const struct {
        int i, j, result;
    } deletes[] = {{-1, 0, -1}, {4, 0, -2}, {0, -1, -3}, {0, 3, -4}, {0, 1, 0}};
    for (const auto& d : deletes) EXPECT_EQ(nv.NV_DeleteRecord(0, d.i, d.j), d.result) << d.i << "," << d.j;
    ASSERT_EQ(nv.NV_GetRecordCount(0, 0, &records), 0);
    EXPECT_EQ(records, 2);
    NV_StandardItem* second = nullptr;
    ASSERT_EQ(nv.NV_GetStand(0, 1, &second), 0);
    const std::string secondName = second->entry.name;
    EXPECT_EQ(nv.NV_DeleteStd(0, -1), -1);
    EXPECT_EQ(nv.NV_DeleteStd(0, 4), -2);
    EXPECT_EQ(nv.NV_DeleteStd(0, 0), 0);
    ASSERT_EQ(nv.NV_GetStand(0, 0, &item), 0);
    EXPECT_EQ(std::string(item->entry.name), secondName);
    EXPECT_EQ(sim->image(), image) << "list deletes never touch the instrument";
}

TEST_F(NivoraHost, ReadAndUploadNeedAUsableGeometry) {
    struct Case {
        const char* what;
        std::string version;
        gloss::Capacity capacity;
        bool dropVersionAnswer;
        int readResult;
        int uploadResult;
    };
    const Case cases[] = {
        {"no version answer yet", "V7.1", {}, true, NV_ERR_NO_GEOMETRY, NV_ERR_NO_GEOMETRY},
        {"V8 image beyond the buffer", "V8.0", {400, 10}, false, NV_ERR_IMAGE_UNUSABLE, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gloss::sim::SimOptions options;
        options.instrument.version = c.version;
        if (c.capacity.standards) {
            options.capacityGiven = true;
            options.instrument.capacity = c.capacity;
        }
        if (c.dropVersionAnswer) {
            std::string error;
            options.faults.push_back(*gloss::sim::parseFault("drop", error));
        }
        ASSERT_TRUE(startSim(options));
        link();
        syncWithMeasurement();
        const std::size_t sent = line.frameCount();
        EXPECT_EQ(nv.NV_ExportData(), c.readResult);
        NV_PointerArray empty{};
        if (c.uploadResult != 0) {
            EXPECT_EQ(nv.NV_ImportData(&empty), c.uploadResult);
            EXPECT_EQ(nv.NV_ImRortData(&empty), c.uploadResult);
            EXPECT_EQ(nv.NV_ImportData1(&empty), c.uploadResult);
        }
        syncWithMeasurement();
        EXPECT_EQ(line.frameCount(), sent + 1) << "only the measure request went out";
        nv.NV_Term();
    }
}

// ---- uploads and new standards ----

// Standards as a host builds them for an upload.
struct HostList {
    struct Standard {
        NV_StandardItem item{};
        NV_PointerArray records{};
        std::vector<NV_RecordEntry> entries;
        std::vector<void*> pointers;
    };
    std::vector<std::unique_ptr<Standard>> standards;
    std::vector<void*> pointers;
    NV_PointerArray list{};

    void add(const char* name, float gloss60, int recordCount) {
        auto s = std::make_unique<Standard>();
        s->item.entry.valid = 1;
        std::strncpy(s->item.entry.name, name, 6);
        s->item.entry.gloss60 = gloss60;
        s->item.entry.tolerance = 1.5f;
        s->item.kind = 3;
        for (int k = 0; k < recordCount; ++k) {
            NV_RecordEntry r{};
            r.valid = 1;
            r.name[0] = 'R';
            r.name[1] = char('1' + k % 9);
            r.gloss60 = gloss60 + float(k);
            s->entries.push_back(r);
        }
        for (auto& r : s->entries) s->pointers.push_back(&r);
        s->records.elements = s->pointers.empty() ? nullptr : s->pointers.data();
        s->records.count = int(s->pointers.size());
        s->item.records = &s->records;
        standards.push_back(std::move(s));
        pointers.clear();
        for (auto& st : standards) pointers.push_back(&st->item);
        list.elements = pointers.data();
        list.count = int(pointers.size());
    }
};

std::vector<int> ackCounts(RecordingHost& host) {
    std::vector<int> out;
    for (auto& d : host.of(NV_MSG_UPLOAD_ACK)) out.push_back(intOf(d));
    return out;
}

TEST_F(NivoraHost, ImRortDataStartsAtTheSecondStandard) {
    ASSERT_TRUE(startSim());
    link();
    syncWithMeasurement();
    HostList hosts;
    hosts.add("S0", 10.0f, 0);
    hosts.add("S1", 20.0f, 0);
    hosts.add("S2", 30.0f, 0);
    ASSERT_EQ(nv.NV_ImRortData(&hosts.list), 0);
    ASSERT_TRUE(host.waitForCount(NV_MSG_UPLOAD_DONE, 1));
    EXPECT_EQ(nv.NV_Download(), 0);

    const auto frames = framesOf(gloss::CMD_WRITE_STANDARD);
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_TRUE(frames[0].is(gloss::CMD_WRITE_STANDARD, 0, 1));
    EXPECT_TRUE(frames[1].is(gloss::CMD_WRITE_STANDARD, 0, 2));
    EXPECT_TRUE(frames[2].isEndMarker());
    EXPECT_EQ(std::memcmp(frames[0].payload(), &hosts.standards[1]->item.entry, 32), 0);
    EXPECT_EQ(ackCounts(host), (std::vector<int>{1, 2}));
    const auto image = sim->image();
    EXPECT_EQ(gloss::decodeName(image.data() + 4096 + 1), "S1");
    EXPECT_EQ(gloss::decodeName(image.data() + 2 * 4096 + 1), "S2");
    EXPECT_NE(image[0], 1) << "standard 0 was not sent";

    // An empty list goes straight to the end frame.
    NV_PointerArray empty{};
    ASSERT_EQ(nv.NV_ImportData(&empty), 0);
    EXPECT_EQ(nv.NV_Download(), 0);
    ASSERT_TRUE(host.waitForCount(NV_MSG_UPLOAD_DONE, 2));
    const auto after = framesOf(gloss::CMD_WRITE_STANDARD);
    ASSERT_EQ(after.size(), 4u);
    EXPECT_TRUE(after[3].isEndMarker());
}

// The host handles each acknowledgement before the next frame goes out: during
// the last one NV_Download() still reads 1, and NV_EnderDow from the handler of
// the first one stops the second standard.
TEST_F(NivoraHost, UploadAcknowledgementIsHandledBeforeTheNextFrame) {
    for (bool endEarly : {false, true}) {
        SCOPED_TRACE(endEarly ? "NV_EnderDow in the first acknowledgement" : "full upload");
        ASSERT_TRUE(startSim());
        link();
        syncWithMeasurement();
        HostList hosts;
        hosts.add("S0", 10.0f, 0);
        hosts.add("S1", 20.0f, 0);
        std::vector<int> downloadDuring;
        host.inside = [&](const Delivered& d) {
            if (d.message != NV_MSG_UPLOAD_ACK)
                return;
            downloadDuring.push_back(nv.NV_Download());
            if (endEarly) {
                EXPECT_EQ(nv.NV_EnderDow(), 0);
            }
        };
        const std::size_t earlier = framesOf(gloss::CMD_WRITE_STANDARD).size();
        const std::size_t done = host.count(NV_MSG_UPLOAD_DONE);
        ASSERT_EQ(nv.NV_ImportData(&hosts.list), 0);
        ASSERT_TRUE(host.waitForCount(NV_MSG_UPLOAD_DONE, done + 1));
        host.inside = nullptr;
        auto frames = framesOf(gloss::CMD_WRITE_STANDARD);
        frames.erase(frames.begin(), frames.begin() + std::ptrdiff_t(earlier));
        if (endEarly) {
            EXPECT_EQ(downloadDuring, std::vector<int>{1});
            ASSERT_EQ(frames.size(), 2u) << "no standard after the end frame";
            EXPECT_TRUE(frames[1].isEndMarker());
            EXPECT_NE(sim->image()[4096], 1) << "the instrument stored no second standard";
        } else {
            EXPECT_EQ(nv.NV_Download(), 0);
            EXPECT_EQ(downloadDuring, (std::vector<int>{1, 1}));
            ASSERT_EQ(frames.size(), 3u);
            EXPECT_TRUE(frames[2].isEndMarker());
        }
        nv.NV_Term();
        sim.reset();
    }
}

TEST_F(NivoraHost, UploadWithRecordsResendsOneRejectedFrame) {
    ASSERT_TRUE(startSim());
    link();
    syncWithMeasurement();
    HostList hosts;
    hosts.add("A", 40.0f, 2);
    control("fault nak 1");  // the first record frame
    ASSERT_EQ(nv.NV_ImportData1(&hosts.list), 0);
    ASSERT_TRUE(host.waitForCount(NV_MSG_UPLOAD_DONE, 1));

    const auto frames = framesOf(gloss::CMD_WRITE_STANDARD_RECORDS);
    ASSERT_EQ(frames.size(), 5u);
    const std::uint32_t numbers[] = {0, 1, 1, 2};
    for (std::size_t k = 0; k < 4; ++k) {
        EXPECT_TRUE(frames[k].is(gloss::CMD_WRITE_STANDARD_RECORDS, 0, 0)) << k;
        EXPECT_EQ(gloss::readU32be(frames[k].payload() + 28), numbers[k]) << k;
    }
    EXPECT_EQ(frames[1], frames[2]) << "the rejected frame goes out again unchanged";
    EXPECT_EQ(std::memcmp(frames[1].payload(), &hosts.standards[0]->entries[0], 28), 0);
    EXPECT_TRUE(frames[4].isEndMarker());
    EXPECT_EQ(ackCounts(host), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(nv.NV_Download1(), 0);

    const auto image = sim->image();
    EXPECT_EQ(gloss::decodeName(image.data() + 1), "A");
    EXPECT_EQ(gloss::decodeName(image.data() + 28 + 1), "R1");
    EXPECT_EQ(gloss::decodeName(image.data() + 56 + 1), "R2");

    // A second rejection in one upload ends it: nothing more is sent.
    control("fault nak 1,2");
    ASSERT_EQ(nv.NV_ImportData1(&hosts.list), 0);
    ASSERT_TRUE(eventually([&] { return framesOf(gloss::CMD_WRITE_STANDARD_RECORDS).size() == 8; }));
    syncWithMeasurement();
    const auto all = line.frames();
    EXPECT_TRUE(all.back().is(gloss::CMD_QUERY, 0, gloss::QUERY_MEASURE));
    EXPECT_EQ(framesOf(gloss::CMD_WRITE_STANDARD_RECORDS).size(), 8u);
    EXPECT_EQ(host.count(NV_MSG_UPLOAD_DONE), 1u);
}

TEST_F(NivoraHost, NewStandardGoesWithoutChecksumAndWithoutTimeout) {
    ASSERT_TRUE(startSim());
    link();
    syncWithMeasurement();
    // The shortest time-out: had the request armed it, it would have run out
    // hundreds of times before the check below.
    nv.NV_SetAnswerTimeout(1);
    NV_StandardEntry entry{};
    entry.valid = 1;
    std::strcpy(entry.name, "NEW1");
    entry.gloss60 = 55.5f;
    entry.tolerance = 2.0f;

    control("fault drop");
    ASSERT_EQ(nv.NV_NewStand(&entry), 0);
    ASSERT_TRUE(eventually([&] { return framesOf(gloss::CMD_NEW_STANDARD).size() == 1; }));
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(host.count(NV_MSG_LINK_CLOSED), 0u);
    EXPECT_EQ(nv.NV_IsLinked(), NV_LINK_USB);
    const InstrumentFrame frame = framesOf(gloss::CMD_NEW_STANDARD).front();
    EXPECT_TRUE(frame.is(gloss::CMD_NEW_STANDARD, 0, 1));
    EXPECT_EQ(frame.bytes[37], 0);
    EXPECT_EQ(std::memcmp(frame.payload(), &entry, 28), 0);
    EXPECT_EQ(gloss::readU32be(frame.payload() + 28), 0u);

    struct Case {
        const char* mode;
        NV_LPARAM result;
    };
    const Case cases[] = {{"conflict", 2}, {"full", 1}, {"flash", 3}, {"success", 4}};
    std::vector<NV_LPARAM> expected, got;
    for (const Case& c : cases) {
        control(std::string("new-standard ") + c.mode);
        ASSERT_EQ(nv.NV_NewStand(&entry), 0);
        expected.push_back(c.result);
        ASSERT_TRUE(host.waitForCount(NV_MSG_NEW_STANDARD_RESULT, expected.size()));
    }
    for (auto& d : host.of(NV_MSG_NEW_STANDARD_RESULT)) got.push_back(d.lParam);
    EXPECT_EQ(got, expected);
    EXPECT_EQ(nv.NV_NewStand(nullptr), NV_ERR_ARGUMENT);
}

// ---- line noise, a second meter ----

// Stray bytes on the line (a USB adapter at plug-in, a weak radio link) cost
// at most the answer they touch. Before an answer, they cost nothing: the read
// goes on without asking again. A garbled answer is lost and asked again by
// the re-request timer.
TEST_F(NivoraHost, StrayBytesNeverCostTheRead) {
    struct Case {
        const char* version;
        std::size_t blocks;  // of a whole read
        const char* fault;
        int rerequestMs;  // 0: the timer is not started
    };
    const Case cases[] = {
        {"V7.02", 12800, "noise 00,AA,13,FF,55,AA,01 at block 5000", 0},
        {"V6.02", 928, "head at block 500", 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        gloss::sim::SimOptions options;
        options.instrument.version = c.version;
        options.memory = gloss::sim::MemorySource::Generated;
        options.generate = {5, 4, 11, false};
        ASSERT_TRUE(startSim(options));
        link();
        syncWithMeasurement();
        control(std::string("fault ") + c.fault);
        const std::size_t before = framesOf(gloss::CMD_READ_BLOCK).size();
        const std::size_t done = host.count(NV_MSG_READ_DONE);
        ASSERT_EQ(nv.NV_ExportData(), 0);
        if (c.rerequestMs) {
            ASSERT_EQ(nv.NV_StartRerequestTimer(c.rerequestMs), 0);
        }
        ASSERT_TRUE(host.waitFor(
            [&](const std::vector<Delivered>& m) {
                std::size_t n = 0;
                for (auto& d : m) n += d.message == NV_MSG_READ_DONE;
                return n > done;
            },
            std::chrono::seconds(300)));
        nv.NV_StopRerequestTimer();
        const std::size_t blocks = framesOf(gloss::CMD_READ_BLOCK).size() - before;
        if (c.rerequestMs) {
            EXPECT_GT(blocks, c.blocks) << "the garbled block asked again";
        } else {
            EXPECT_EQ(blocks, c.blocks) << "no block asked twice";
        }
        EXPECT_EQ(nv.NV_IsLinked(), NV_LINK_USB);
        int count = -1;
        ASSERT_EQ(nv.NV_GetStandCount(0, &count), 0);
        EXPECT_EQ(count, 5);
        nv.NV_Term();
    }
}

// A host links a V8 meter (20 x 30), ends, and starts on another meter that
// has not answered its version, or its capacity, yet: nothing is read or
// written with the first meter's layout.
TEST_F(NivoraHost, ASecondMeterIsNeverReadWithTheFirstMetersLayout) {
    const struct {
        const char* name;
        const char* fault;  // on the second meter, from its link start
    } cases[] = {
        {"no version answer", "drop at 1"},
        {"a version answer but no capacity answer", "drop at 2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        gloss::sim::SimOptions first;
        first.instrument.version = "V8.01";
        first.capacityGiven = true;
        first.instrument.capacity = {20, 30};
        ASSERT_TRUE(startSim(first));
        link();
        syncWithMeasurement();
        int standards = -1;
        ASSERT_EQ(nv.NV_Max_Stand_Record(0, &standards, nullptr), 0);
        ASSERT_EQ(standards, 20);
        nv.NV_Term();

        gloss::sim::SimOptions second = first;
        second.linkPath.clear();
        second.instrument.capacity = {3, 10};
        ASSERT_TRUE(startSim(second));
        control(std::string("fault ") + c.fault);
        link();
        const std::size_t blocks = framesOf(gloss::CMD_READ_BLOCK).size();
        const std::size_t writes = framesOf(gloss::CMD_WRITE_STANDARD).size();
        NV_PointerArray empty{};
        EXPECT_EQ(nv.NV_ExportData(), NV_ERR_NO_GEOMETRY);
        EXPECT_EQ(nv.NV_ImportData(&empty), NV_ERR_NO_GEOMETRY);
        syncWithMeasurement();  // anything sent above is on the line by now
        EXPECT_EQ(framesOf(gloss::CMD_READ_BLOCK).size(), blocks);
        EXPECT_EQ(framesOf(gloss::CMD_WRITE_STANDARD).size(), writes);
        nv.NV_Term();
    }
}

// A meter plugged in after NV_Init: the device arrival links it, and the host
// is told; unplugged, the removal ends the link.
TEST_F(NivoraHost, DeviceArrivalLinksAMeterPluggedInLater) {
    ASSERT_TRUE(startSim());
    control("unplug");
    nv.NV_SetPortName(sim->linkPath().c_str());
    window = host.window();
    ASSERT_EQ(nv.NV_Init(&window), 0);
    EXPECT_EQ(nv.NV_IsLinked(), NV_LINK_NONE);
    EXPECT_EQ(host.count(NV_MSG_LINK_OPENED), 0u);

    control("plug");
    deviceEvent("add");
    ASSERT_TRUE(host.waitForCount(NV_MSG_LINK_OPENED, 1));
    EXPECT_EQ(host.of(NV_MSG_LINK_OPENED).back().lParam, NV_LINK_USB);
    EXPECT_EQ(nv.NV_IsLinked(), NV_LINK_USB);
    syncWithMeasurement();
    const auto frames = line.frames();
    ASSERT_GE(frames.size(), 2u);
    EXPECT_TRUE(frames[0].is(gloss::CMD_QUERY, 0, gloss::QUERY_VERSION));
    EXPECT_TRUE(frames[1].is(gloss::CMD_QUERY, 0, gloss::QUERY_CAPACITY));

    control("unplug");
    deviceEvent("remove");
    ASSERT_TRUE(host.waitForCount(NV_MSG_LINK_CLOSED, 1));
    EXPECT_EQ(nv.NV_IsLinked(), NV_LINK_NONE);
}

// ---- Bluetooth ----

TEST_F(NivoraHost, BluetoothLinksThroughTheProbedPort) {
    ASSERT_TRUE(startSim());
    // The scan counts as found when any candidate opened, also when a later
    // one fails.
    const std::string candidates = sim->slavePath() + ";/nonexistent/rfcomm9";
    nv.NV_SetBluetoothPorts(candidates.c_str());
    window = host.window();
    ASSERT_EQ(nv.NV_Init_Bth(&window), 0);
    EXPECT_EQ(host.boxes(), (std::vector<std::string>{"Bluetooth is OK !"}));
    ASSERT_EQ(host.count(NV_MSG_LINK_OPENED), 1u);
    EXPECT_EQ(host.of(NV_MSG_LINK_OPENED).front().lParam, NV_LINK_BLUETOOTH);
    EXPECT_EQ(nv.NV_IsLinked(), NV_LINK_BLUETOOTH);
    const auto probes = framesOf(gloss::CMD_PROBE_PORT);
    ASSERT_EQ(probes.size(), 1u);
    EXPECT_TRUE(probes[0].is(gloss::CMD_PROBE_PORT, 0, 1));
    EXPECT_EQ(probes[0].bytes[37], 0);
    syncWithMeasurement();

    // On a Bluetooth link the disconnect notice ends the link.
    control("notice disconnect");
    ASSERT_TRUE(host.waitForCount(NV_MSG_LINK_CLOSED, 1));
    EXPECT_EQ(nv.NV_IsLinked(), NV_LINK_NONE);
    EXPECT_EQ(nv.NV_Test(), NV_ERR_NO_CONNECTION);
}

TEST_F(NivoraHost, BluetoothStartReplacesAUsbConnection) {
    ASSERT_TRUE(startSim());
    link();
    // The USB connection is closed before the scan, so a failed scan leaves no link.
    nv.NV_SetBluetoothPorts("/nonexistent/rfcomm0");
    ASSERT_EQ(nv.NV_Init_Bth(&window), 0);
    EXPECT_EQ(nv.NV_IsLinked(), NV_LINK_NONE);
    link();
    // A reader left on the same terminal would take the probe's answer.
    nv.NV_SetBluetoothPorts(sim->slavePath().c_str());
    ASSERT_EQ(nv.NV_Init_Bth(&window), 0);
    EXPECT_EQ(nv.NV_IsLinked(), NV_LINK_BLUETOOTH);
    syncWithMeasurement();
}

TEST_F(NivoraHost, BluetoothReportsMissingAndSilentDevices) {
    window = host.window();
    nv.NV_SetBluetoothPorts("/nonexistent/rfcomm0");
    ASSERT_EQ(nv.NV_Init_Bth(&window), 0);
    EXPECT_EQ(host.boxes(), (std::vector<std::string>{"Not find bluetooth Device "}));
    EXPECT_EQ(nv.NV_IsLinked(), NV_LINK_NONE);
    EXPECT_EQ(nv.NV_Test(), NV_ERR_PORT_NOT_OPEN);

    ASSERT_TRUE(startSim());
    control("fault drop");
    nv.NV_SetBluetoothPorts(sim->slavePath().c_str());
    ASSERT_EQ(nv.NV_Init_Bth(&window), 0);
    const auto boxes = host.boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_TRUE(boxes[1].starts_with("蓝牙设备无应答！超时：")) << boxes[1];
    EXPECT_TRUE(boxes[1].ends_with("ms"));
    EXPECT_EQ(nv.NV_IsLinked(), NV_LINK_NONE);
    EXPECT_EQ(host.count(NV_MSG_LINK_OPENED), 0u);
}

// Meters paired with the computer: found through BlueZ (faked on a private
// bus) and linked over their stream socket, here the simulator behind a
// socket pair; one out of reach is passed over.
TEST_F(NivoraHost, BluetoothLinksAPairedMeterFoundThroughBluez) {
    ASSERT_TRUE(startSim());
    struct Route {
        std::string simPath;
        std::vector<std::string> asked;
        std::unique_ptr<testbridge::SocketBridge> bridge;
    } route{sim->slavePath(), {}, nullptr};
    nv.NV_SetBluetoothConnector(
        [](const char* address, void* context) {
            auto& r = *static_cast<Route*>(context);
            r.asked.emplace_back(address);
            if (r.asked.back() != "00:11:22:33:44:55")
                return -1;
            r.bridge = std::make_unique<testbridge::SocketBridge>(r.simPath);
            return r.bridge->takeLinkEnd();
        },
        &route);
    const char* const spp = "00001101-0000-1000-8000-00805f9b34fb";
    window = host.window();

    // A switched-off adapter offers no meter: the search finds nothing.
    {
        testbluez::FakeBluez bluez(
            testbluez::scenario(R"({"name": "hci0", "powered": false})",
                                {testbluez::device("hci0", "00:11:22:33:44:55", "TR-380", true, spp)}));
        ASSERT_FALSE(bluez.address().empty()) << "the fake BlueZ did not start";
        ScopedSystemBus bus(bluez.address());
        ASSERT_EQ(nv.NV_Init_Bth(&window), 0);
        EXPECT_EQ(host.boxes(), (std::vector<std::string>{"Not find bluetooth Device "}));
        EXPECT_TRUE(route.asked.empty());
    }

    testbluez::FakeBluez bluez(testbluez::scenario(
        R"({"name": "hci0"})", {testbluez::device("hci0", "00:11:22:33:44:55", "TR-380", true, spp),
                                testbluez::device("hci0", "00:11:22:33:44:66", "Away", true, spp)}));
    ASSERT_FALSE(bluez.address().empty()) << "the fake BlueZ did not start";
    ScopedSystemBus bus(bluez.address());
    ASSERT_EQ(nv.NV_Init_Bth(&window), 0);
    EXPECT_EQ(route.asked,
              (std::vector<std::string>{"00:11:22:33:44:66", "00:11:22:33:44:55", "00:11:22:33:44:55"}))
        << "by name: Away, then TR-380 for the probe and again for the link";
    EXPECT_EQ(host.boxes(), (std::vector<std::string>{"Not find bluetooth Device ", "Bluetooth is OK !"}));
    ASSERT_EQ(host.count(NV_MSG_LINK_OPENED), 1u);
    EXPECT_EQ(host.of(NV_MSG_LINK_OPENED).front().lParam, NV_LINK_BLUETOOTH);
    ASSERT_EQ(nv.NV_IsLinked(), NV_LINK_BLUETOOTH);
    const auto probes = framesOf(gloss::CMD_PROBE_PORT);
    ASSERT_EQ(probes.size(), 1u);
    EXPECT_TRUE(probes[0].is(gloss::CMD_PROBE_PORT, 0, 2)) << "the second candidate";
    // (A memory read here reads every block: minutes under ThreadSanitizer.)
    control("reading 10 20 30");
    syncWithMeasurement();
    EXPECT_FLOAT_EQ(floatAt(host.of(NV_MSG_MEASUREMENT).back().data, 1), 20.0f);

    // The meter switched off: its socket ends and so does the link, once.
    route.bridge->hangUp();
    ASSERT_TRUE(host.waitForCount(NV_MSG_LINK_CLOSED, 1));
    EXPECT_EQ(nv.NV_IsLinked(), NV_LINK_NONE);
}

// The probe answer names a port that is none of the candidates: the link
// cannot be opened and the host is told so.
TEST_F(NivoraHost, BluetoothReportsAPortThatCannotBeOpened) {
    gloss::sim::SimOptions options;
    options.instrument.probePort = 9;  // candidate 1 is probed as port 1
    ASSERT_TRUE(startSim(options));
    nv.NV_SetBluetoothPorts(sim->linkPath().c_str());
    window = host.window();
    ASSERT_EQ(nv.NV_Init_Bth(&window), 0);
    EXPECT_EQ(host.boxes(), (std::vector<std::string>{"Bluetooth is OK !", "Bluetooth open faild "}));
    EXPECT_EQ(nv.NV_IsLinked(), NV_LINK_NONE);
    EXPECT_EQ(host.count(NV_MSG_LINK_OPENED), 0u);
}

// A Bluetooth link has no answer time-out; a V8 instrument linked over
// Bluetooth was never asked its capacity and reads as an empty memory.
TEST_F(NivoraHost, BluetoothLinkHasNoAnswerTimeoutAndReadsV8WithoutCapacity) {
    gloss::sim::SimOptions options;
    options.instrument.version = "V8.1";
    options.capacityGiven = true;
    options.instrument.capacity = {3, 10};
    ASSERT_TRUE(startSim(options));
    nv.NV_SetBluetoothPorts(sim->slavePath().c_str());
    window = host.window();
    ASSERT_EQ(nv.NV_Init_Bth(&window), 0);
    ASSERT_EQ(nv.NV_IsLinked(), NV_LINK_BLUETOOTH);
    syncWithMeasurement();

    nv.NV_SetAnswerTimeout(1);  // had the request armed it, it ran out hundreds of times
    control("fault drop");
    const std::size_t queries = framesOf(gloss::CMD_QUERY).size();
    ASSERT_EQ(nv.NV_Test(), 1);
    ASSERT_TRUE(eventually([&] { return framesOf(gloss::CMD_QUERY).size() == queries + 1; }));
    std::this_thread::sleep_for(300ms);
    nv.NV_SetAnswerTimeout(0);
    EXPECT_EQ(host.count(NV_MSG_LINK_CLOSED), 0u);
    EXPECT_EQ(nv.NV_IsLinked(), NV_LINK_BLUETOOTH);

    const std::size_t blocks = framesOf(gloss::CMD_READ_BLOCK).size();
    ASSERT_EQ(nv.NV_ExportData(), 0);
    ASSERT_TRUE(host.waitForCount(NV_MSG_READ_DONE, 1));
    int count = -1;
    EXPECT_EQ(nv.NV_GetStandCount(0, &count), 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(framesOf(gloss::CMD_READ_BLOCK).size(), blocks);
}

// ---- placeholders ----

TEST_F(NivoraHost, PlaceholdersAndMessageBoxes) {
    window = host.window();
    nv.NV_SetPortName("/nonexistent/ttyACM0");
    ASSERT_EQ(nv.NV_Init(&window), 0);  // no port: nothing sent, nothing shown
    EXPECT_EQ(host.messages().size(), 0u);
    EXPECT_EQ(nv.NV_IsLinked(), NV_LINK_NONE);
    EXPECT_EQ(nv.NV_Test(), NV_ERR_NO_CONNECTION);
    EXPECT_EQ(nv.NV_OpenVKG(), 1);
    EXPECT_EQ(nv.NV_DownFile(0, "file text"), 0);
    EXPECT_EQ(host.boxes(), (std::vector<std::string>{"file text"}));
    EXPECT_EQ(nv.NV_StartRerequestTimer(0), NV_ERR_ARGUMENT);
    // Before any capacity or identification answer: in a process of its own.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            int standards = -1;
            int records = -1;
            const bool zero = nv.NV_Max_Stand_Record(0, &standards, &records) == 0 && standards == 0 &&
                              records == 0 && nv.NV_Model() == 0;
            std::exit(zero ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace nivora_test
