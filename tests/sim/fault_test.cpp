// Each injected fault, observed from the host's side of the terminal.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <numeric>
#include <thread>

#include "protocol/bytes.h"
#include "tests/sim/sim_host.h"

using namespace gloss;
using namespace gloss::sim;
using namespace gloss::simtest;

namespace {

// The fixture records the version and identification answers before any fault is armed, so later
// answers can be compared with them byte for byte. Its generated memory is built with "V6.00", 10
// and 2.
class Faults : public ::testing::Test {
protected:
    void SetUp() override {
        simulator = startSimulator(generatedOptions("V6.00", 10, 2));
        ASSERT_TRUE(simulator);
        host = std::make_unique<HostPort>(simulator->slavePath());
        ASSERT_TRUE(host->isOpen());
        auto v = host->ask(queryFrame(QUERY_VERSION));
        ASSERT_TRUE(v);
        version = *v;
        auto id = host->ask(queryFrame(QUERY_IDENTIFY));
        ASSERT_TRUE(id);
        identification = *id;
    }
    // Arms one fault through the control channel and stops the test if the reply is not "ok".
    void arm(const std::string& fault) { ASSERT_EQ(simulator->control("fault " + fault), "ok") << fault; }

    std::unique_ptr<Simulator> simulator;
    std::unique_ptr<HostPort> host;
    InstrumentFrame version, identification;  // the undisturbed answers
};

// The comments number requests from the moment the fault is armed: the two asks in SetUp came
// earlier, and the second request after arming is dropped.
TEST_F(Faults, DropLeavesTheChosenRequestUnanswered) {
    arm("drop at 2");
    host->send(queryFrame(QUERY_VERSION));   // 1: answered
    host->send(queryFrame(QUERY_MEASURE));   // 2: dropped
    host->send(queryFrame(QUERY_IDENTIFY));  // 3: answered
    // Frames are read in order, so if the measurement had been answered, the second read would
    // hold it instead of the identification.
    EXPECT_EQ(host->readFrame(), version);
    EXPECT_EQ(host->readFrame(), identification) << "the measurement answer must not come";
}

// A meter that stops answering: nothing from the chosen request on, whatever
// is asked, until the faults are cleared.
TEST_F(Faults, MuteSilencesTheMeterUntilTheFaultsAreCleared) {
    arm("mute at 2");
    // Baseline taken so the count below measures only the silent requests.
    const std::uint64_t ignoredBefore = simulator->stats().ignored;
    host->send(queryFrame(QUERY_VERSION));   // 1: answered
    host->send(queryFrame(QUERY_MEASURE));   // 2: no answer
    host->send(queryFrame(QUERY_IDENTIFY));  // 3: none either
    host->send(blockReadFrame(0));           // 4: none either
    EXPECT_EQ(host->readFrame(), version);
    // The faults are cleared only once the meter has taken all three silent
    // requests; cleared earlier, it would answer the ones still on the line.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Polls every millisecond for up to 30 s until the meter has taken all three silent requests.
    while (simulator->stats().ignored < ignoredBefore + 3 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Fails if the deadline passed before the meter took all three requests, instead of clearing
    // the faults too early.
    ASSERT_EQ(simulator->stats().ignored, ignoredBefore + 3);
    ASSERT_EQ(simulator->control("clear faults"), "ok");
    // If any silenced request had been answered late, that answer would be read here instead of
    // the identification.
    EXPECT_EQ(host->ask(queryFrame(QUERY_IDENTIFY)), identification)
        << "no answer of the silent requests came";
}

TEST_F(Faults, WrongHeadTailAndIndexSpoilOnlyTheirField) {
    arm("head");
    auto head = host->ask(queryFrame(QUERY_VERSION));
    ASSERT_TRUE(head);
    // The head fault changes only byte 0; bytes 1 to 36 still match the undisturbed version
    // answer.
    EXPECT_NE(head->bytes[0], kFrameHead);
    EXPECT_TRUE(std::equal(head->bytes.begin() + 1, head->bytes.begin() + 37, version.bytes.begin() + 1));

    arm("tail");
    auto tail = host->ask(queryFrame(QUERY_VERSION));
    ASSERT_TRUE(tail);
    // The tail fault changes only byte 36; bytes 0 to 35 are unchanged.
    EXPECT_NE(tail->bytes[36], kFrameTail);
    EXPECT_TRUE(std::equal(tail->bytes.begin(), tail->bytes.begin() + 36, version.bytes.begin()));

    arm("index at block 5");
    const auto image = simulator->image();
    auto block4 = host->ask(blockReadFrame(4));
    auto block5 = host->ask(blockReadFrame(5));
    auto block5again = host->ask(blockReadFrame(5));
    ASSERT_TRUE(block4 && block5 && block5again);
    EXPECT_EQ(block4->argument(), 4);
    // The payload is still block 5, at image offset 5 × 32 = 160; only the index in the argument
    // is wrong.
    EXPECT_EQ(block5->argument(), 6) << "block 5 answered with another index";
    EXPECT_EQ(std::memcmp(block5->payload(), image.data() + 5 * 32, 32), 0);
    EXPECT_EQ(block5again->argument(), 5) << "a triggered fault fires once";
    // Even the spoiled frames carry a checksum that matches their changed bytes.
    for (const auto& f : {*head, *tail, *block5}) EXPECT_EQ(f.bytes[37], frameChecksum(f.bytes));
}

TEST_F(Faults, GarbageAndGlueChangeTheByteStream) {
    arm("garbage 5 at 1");
    host->send(queryFrame(QUERY_VERSION));
    // 5 garbage bytes come before the 38-byte answer; their values are not checked, only that the
    // answer follows them intact.
    const auto withGarbage = host->readExactly(5 + kFrameSize);
    ASSERT_EQ(withGarbage.size(), 5 + kFrameSize);
    EXPECT_TRUE(std::equal(version.bytes.begin(), version.bytes.end(), withGarbage.begin() + 5));

    // Given stray bytes, for noise that holds head and tail bytes.
    arm("noise 00,AA,13,FF,55,aa,01");
    host->send(queryFrame(QUERY_VERSION));
    const auto withNoise = host->readExactly(7 + kFrameSize);
    ASSERT_EQ(withNoise.size(), 7 + kFrameSize);
    const std::vector<std::uint8_t> noise{0x00, 0xAA, 0x13, 0xFF, 0x55, 0xAA, 0x01};
    EXPECT_TRUE(std::equal(noise.begin(), noise.end(), withNoise.begin()));
    EXPECT_TRUE(std::equal(version.bytes.begin(), version.bytes.end(), withNoise.begin() + 7));
    // Rejected forms include: no list, a non-hex digit, three digits, an empty item and a trailing
    // comma.
    for (const char* bad : {"noise", "noise 0G", "noise 100", "noise 00,,01", "noise 00,"})
        EXPECT_NE(simulator->control(std::string("fault ") + bad), "ok") << bad;

    // The glued answer comes only with the next one, in one write.
    arm("glue");
    host->send(queryFrame(QUERY_VERSION));
    host->send(queryFrame(QUERY_IDENTIFY));
    const auto glued = host->readExactly(2 * kFrameSize);
    ASSERT_EQ(glued.size(), 2 * kFrameSize);
    EXPECT_TRUE(std::equal(version.bytes.begin(), version.bytes.end(), glued.begin()));
    EXPECT_TRUE(std::equal(identification.bytes.begin(), identification.bytes.end(), glued.begin() + 38));
    // Both answers went out in one write of 76 bytes (2 × 38).
    EXPECT_EQ(simulator->lastWrites(), std::vector<std::size_t>{76});
}

TEST_F(Faults, PiecesArriveOneByOne) {
    // 10 + 28 = 38, one answer split into two writes.
    arm("pieces 10,28");
    host->send(queryFrame(QUERY_VERSION));
    // The second piece is written only once the host has read the first.
    const auto first = host->readChunk();
    // readChunk returns what one read yields; because the second piece waits for the host, this
    // read holds only the first 10 bytes.
    EXPECT_EQ(first.size(), 10u);
    const auto rest = host->readExactly(kFrameSize - first.size());
    std::vector<std::uint8_t> whole(first);
    whole.insert(whole.end(), rest.begin(), rest.end());
    EXPECT_TRUE(std::equal(version.bytes.begin(), version.bytes.end(), whole.begin()));
    EXPECT_EQ(simulator->lastWrites(), (std::vector<std::size_t>{10, 28}));

    // Glued and cut: the last 8 bytes of one answer and the first 30 of the next share a piece.
    arm("pieces 30,38");
    arm("glue");
    host->send(queryFrame(QUERY_VERSION));
    host->send(queryFrame(QUERY_IDENTIFY));
    const auto both = host->readExactly(2 * kFrameSize);
    EXPECT_EQ(both.size(), 2 * kFrameSize);
    // 30 + 38 + 8 = 76: the pieces are taken in order from the glued stream, and the 8 bytes left
    // over go out as a last write.
    EXPECT_EQ(simulator->lastWrites(), (std::vector<std::size_t>{30, 38, 8}));
}

// Each case starts a fresh simulator with empty memory and uploads the same three entries N0–N2
// through the engine. It checks the final upload state, the frame indices acknowledged and how
// many frames the simulator stored.
TEST_F(Faults, UploadFramesRejectedOrFailedOnRequest) {
    struct Case {
        const char* fault;
        UploadState end;
        std::vector<std::int32_t> acks;
        std::uint64_t stored;
    };
    const Case cases[] = {
        {"nak 1", UploadState::Complete, {0, 1, 2}, 3},  // one resend, then on
        {"nak 1,2", UploadState::Failed, {0}, 1},        // the resend rejected too
        {"hwerror 0", UploadState::Failed, {}, 0},
        {"hwerror 2", UploadState::Failed, {0, 1}, 2},
    };
    StandardList list;
    for (int s = 0; s < 3; ++s) {
        StandardEntry e;
        e.name = "N" + std::to_string(s);
        list.append(e.encode());
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        auto sim = startSimulator(generatedOptions("V6.00", 0, 0));
        ASSERT_TRUE(sim);
        ASSERT_EQ(sim->control(std::string("fault ") + c.fault), "ok");
        EngineHost engine(sim->slavePath(), LinkPolicy::lumetra());
        ASSERT_TRUE(engine.connect());
        ASSERT_EQ(engine.core.startStandardsUpload(list.asPointerArray()), LINK_STARTED);
        // Pumps the engine until the upload leaves Sending, whether it completed or failed.
        ASSERT_TRUE(engine.pumpUntil([&] { return engine.core.uploadState() != UploadState::Sending; }));
        EXPECT_EQ(engine.core.uploadState(), c.end);
        EXPECT_EQ(engine.listener.acks, c.acks);
        // The stored count equals the number of acknowledged frames in every case.
        EXPECT_EQ(sim->stats().uploadFramesStored, c.stored) << "rejected frames are not stored";
    }
}

TEST_F(Faults, UnplugClosesTheTerminalAndPlugOpensANewOne) {
    // The second request closes the terminal instead of being answered.
    arm("unplug at 2");
    EXPECT_EQ(host->ask(queryFrame(QUERY_VERSION)), version);
    host->send(queryFrame(QUERY_MEASURE));
    bool failed = false;
    EXPECT_TRUE(host->readChunk(&failed).empty());
    EXPECT_TRUE(failed) << "the host's read fails once the terminal is gone";
    // While unplugged the simulator has no slave path, and commands that need the port answer
    // "error: unplugged".
    EXPECT_EQ(simulator->slavePath(), "");
    EXPECT_EQ(simulator->control("notice exit"), "error: unplugged");

    const std::string reply = simulator->control("plug");
    // The reply to plug names the new terminal under /dev/, and the test opens it through
    // slavePath.
    ASSERT_EQ(reply.rfind("ok /dev/", 0), 0u) << reply;
    HostPort again(simulator->slavePath());
    ASSERT_TRUE(again.isOpen());
    EXPECT_EQ(again.ask(queryFrame(QUERY_VERSION)), version);
}

// linkPath makes the simulator publish its terminal as a symbolic link at a chosen path, here
// inside a fresh temporary directory.
TEST(FaultLink, UnplugRemovesTheLinkAndStopKeepsForeignFiles) {
    char dir[] = "/tmp/glosssim-test-XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    const std::string link = std::string(dir) + "/tty";
    SimOptions options;
    options.linkPath = link;
    Simulator simulator(options);
    std::string error;
    ASSERT_TRUE(simulator.start(error)) << error;
    {
        // The host is closed at the end of this block, before the unplug.
        HostPort host(link);
        ASSERT_TRUE(host.isOpen());
        EXPECT_TRUE(host.ask(queryFrame(QUERY_VERSION)));
    }
    ASSERT_EQ(simulator.control("unplug"), "ok");
    struct stat st {};
    // lstat checks the link itself without following it, so a dangling link would still count as
    // present.
    EXPECT_NE(::lstat(link.c_str(), &st), 0) << "the port vanished";
    ASSERT_EQ(simulator.control("plug").rfind("ok", 0), 0u);
    EXPECT_EQ(::lstat(link.c_str(), &st), 0);
    simulator.stop();
    // stop removes the link it created.
    EXPECT_NE(::lstat(link.c_str(), &st), 0);

    // A regular file under the link's name is never replaced.
    FILE* f = std::fopen(link.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    Simulator second(options);
    // Start refuses when the name is taken by a regular file. The error explains why, and the file
    // is left in place.
    EXPECT_FALSE(second.start(error));
    EXPECT_NE(error.find("not a symbolic link"), std::string::npos) << error;
    EXPECT_EQ(::lstat(link.c_str(), &st), 0);
    std::remove(link.c_str());
    ::rmdir(dir);
}

TEST_F(Faults, ClearFaultsDisarmsEverything) {
    arm("drop");
    arm("pieces 5");
    arm("nak 0");
    ASSERT_EQ(simulator->control("clear faults"), "ok");
    EXPECT_EQ(host->ask(queryFrame(QUERY_VERSION)), version);
    // A single 38-byte write shows the pieces fault is gone; the answer itself shows drop is gone.
    EXPECT_EQ(simulator->lastWrites(), std::vector<std::size_t>{38});
}

// The only checks that wait for real time: lower bounds, which a slow machine
// cannot break.
TEST_F(Faults, LatencyAndBaudPacingDelayTheAnswer) {
    using Clock = std::chrono::steady_clock;
    arm("latency 30");
    auto start = Clock::now();
    EXPECT_EQ(host->ask(queryFrame(QUERY_VERSION)), version);
    // Only a lower bound is checked, so a slow machine cannot make this fail.
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(30));

    ASSERT_EQ(simulator->control("clear faults"), "ok");
    arm("baud 9600");
    start = Clock::now();
    EXPECT_EQ(host->ask(queryFrame(QUERY_VERSION)), version);
    // 38 bytes of 10 bits at 9,600 baud: 39.6 ms.
    EXPECT_GE(Clock::now() - start, std::chrono::microseconds(38 * 1041));
    const auto writes = simulator->lastWrites();
    // Pacing may split the answer into several writes, but together they still carry exactly 38
    // bytes.
    EXPECT_EQ(std::accumulate(writes.begin(), writes.end(), std::size_t(0)), 38u);
}

}  // namespace
