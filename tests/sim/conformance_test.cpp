// Every answer the simulator gives, checked byte by byte from the host's side
// of a real pseudo-terminal.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <set>

#include "protocol/bytes.h"
#include "tests/sim/sim_host.h"

using namespace gloss;
using namespace gloss::sim;
using namespace gloss::simtest;

namespace {

// Decodes the whole payload as text, so an answer can be compared with a plain string such as the
// version or the model name.
std::string text(const InstrumentFrame& f) {
    return payloadText(f.payload(), kPayloadSize);
}

// A frame is at least 38 bytes here: head at index 0, tail at 36 and the checksum at 37. The
// checksum is recomputed from the received bytes with frameChecksum, so a spoiled field or a stale
// checksum both fail.
void expectWellFormed(const InstrumentFrame& f) {
    EXPECT_EQ(f.bytes[0], kFrameHead);
    EXPECT_EQ(f.bytes[36], kFrameTail);
    EXPECT_EQ(f.bytes[37], frameChecksum(f.bytes)) << "instrument answers carry their checksum";
}

// Every test gets a fresh simulator that reports capacity 12 and 20, because capacityGiven
// overrides what the generated options would report. Its measurements cycle through the two listed
// triples in order. The host opens the simulator's slave path, so all traffic goes through a real
// pseudo-terminal.
class Conformance : public ::testing::Test {
protected:
    void SetUp() override {
        SimOptions options = generatedOptions("TR V8.02", 4, 3);
        options.instrument.model = "TR-380";
        options.instrument.capacity = {12, 20};
        options.capacityGiven = true;
        options.instrument.readings = {{12.3f, 45.6f, 78.9f}, {1.0f, 2.0f, 3.0f}};
        simulator = startSimulator(options);
        ASSERT_TRUE(simulator);
        host = std::make_unique<HostPort>(simulator->slavePath());
        ASSERT_TRUE(host->isOpen());
    }
    // When no answer comes, the failure is recorded and a default frame is returned. The checks
    // that follow then fail instead of dereferencing an empty optional.
    InstrumentFrame ask(const InstrumentFrame& request) {
        auto answer = host->ask(request);
        EXPECT_TRUE(answer) << "no answer";
        return answer.value_or(InstrumentFrame{});
    }
    std::unique_ptr<Simulator> simulator;
    std::unique_ptr<HostPort> host;
};

// Holds one request, the command and argument its answer must echo, and an optional payload check;
// a null check skips the payload.
struct QueryCase {
    const char* name;
    InstrumentFrame request;
    std::uint8_t command;
    std::uint16_t argument;
    std::function<void(const InstrumentFrame&)> payload;
};

// The cases run in order against one simulator, so order matters. The second measurement case sees
// the second triple (its middle value is 2.0) only because the case before it used the first
// triple.
TEST_F(Conformance, EveryRequestGetsItsAnswer) {
    const std::vector<QueryCase> cases = {
        {"version", queryFrame(QUERY_VERSION), CMD_QUERY, QUERY_VERSION,
         [](const InstrumentFrame& f) { EXPECT_EQ(text(f), "TR V8.02"); }},
        {"identification", queryFrame(QUERY_IDENTIFY), CMD_QUERY, QUERY_IDENTIFY,
         [](const InstrumentFrame& f) { EXPECT_EQ(text(f), "TR-380"); }},
        {"capacity", queryFrame(QUERY_CAPACITY), CMD_QUERY, QUERY_CAPACITY,
         [](const InstrumentFrame& f) {
             // Capacity comes as two big-endian 32-bit counts at offsets 0 and 4, with every byte
             // from offset 8 on zero.
             EXPECT_EQ(readU32be(f.payload()), 12u);
             EXPECT_EQ(readU32be(f.payload() + 4), 20u);
             for (std::size_t i = 8; i < kPayloadSize; ++i) EXPECT_EQ(f.payload()[i], 0);
         }},
        {"measurement", queryFrame(QUERY_MEASURE), CMD_QUERY, QUERY_MEASURE,
         [](const InstrumentFrame& f) {
             // A measurement carries three little-endian floats at offsets 0, 4 and 8, with zero
             // padding after offset 12.
             EXPECT_EQ(readF32le(f.payload()), 12.3f);
             EXPECT_EQ(readF32le(f.payload() + 4), 45.6f);
             EXPECT_EQ(readF32le(f.payload() + 8), 78.9f);
             for (std::size_t i = 12; i < kPayloadSize; ++i) EXPECT_EQ(f.payload()[i], 0);
         }},
        {"second measurement cycles on", queryFrame(QUERY_MEASURE), CMD_QUERY, QUERY_MEASURE,
         [](const InstrumentFrame& f) { EXPECT_EQ(readF32le(f.payload() + 4), 2.0f); }},
        {"calibration", queryFrame(QUERY_CALIBRATE), CMD_QUERY, QUERY_CALIBRATE,
         [](const InstrumentFrame& f) { EXPECT_EQ(f.payload()[0], 1); }},
        {"block 0x0123", blockReadFrame(0x0123), CMD_READ_BLOCK, 0x0123, nullptr},
        {"probe echoes the port", probeFrame(7), CMD_PROBE_PORT, 7, nullptr},
        {"end of standards", uploadEndFrame(CMD_WRITE_STANDARD), CMD_WRITE_STANDARD, ARG_END,
         [](const InstrumentFrame& f) { EXPECT_EQ(f.payloadCopy(), Payload{}); }},
        {"end of standards with records", uploadEndFrame(CMD_WRITE_STANDARD_RECORDS),
         CMD_WRITE_STANDARD_RECORDS, ARG_END,
         [](const InstrumentFrame& f) { EXPECT_EQ(f.payloadCopy(), Payload{}); }},
    };
    // The image is taken once, before any request, and the block case below compares against it.
    const auto image = simulator->image();
    for (const QueryCase& c : cases) {
        SCOPED_TRACE(c.name);
        const InstrumentFrame answer = ask(c.request);
        expectWellFormed(answer);
        EXPECT_EQ(answer.command(), c.command);
        EXPECT_EQ(answer.argument(), c.argument);
        if (c.payload)
            c.payload(answer);
        // Only the block read has a payload worth comparing with memory; its expected bytes come
        // from the image rather than from a checker.
        if (c.command == CMD_READ_BLOCK) {
            // Block N starts at byte N × 32 of the image: 0x0123 = 291, so the block starts at
            // 9,312.
            EXPECT_EQ(std::memcmp(answer.payload(), image.data() + 0x0123 * 32, 32), 0);
        }
    }
}

// 12 standards of 4,096 bytes make 49,152 bytes; divided by 32 that gives 1,536 blocks, numbered 0
// to 1,535.
TEST_F(Conformance, BlocksPastTheImageAreZeroAndUnknownFramesGoUnanswered) {
    // 12 V8 standards: 1,536 blocks. Block 1,536 lies past the image.
    InstrumentFrame past = ask(blockReadFrame(1536));
    // A block past the image is still answered, with its index echoed and an all-zero payload.
    EXPECT_EQ(past.argument(), 1536);
    EXPECT_EQ(past.payloadCopy(), Payload{});

    // A frame with a wrong tail, an unknown query and an unknown command get no
    // answer: the next bytes on the line are the version answer.
    InstrumentFrame wrongTail = queryFrame(QUERY_MEASURE);
    // Only the tail byte is spoiled; head, command and argument stay valid.
    wrongTail.bytes[36] = 0x00;
    host->send(wrongTail);
    // QUERY_CMD with argument 0x0009 is not one of the known queries.
    host->send(buildFrame(CMD_QUERY, 0x0009));
    host->send(buildFrame(0x42, 0));
    // Had any of the three frames been answered, ask would read that answer first, and the
    // argument check would fail.
    InstrumentFrame version = ask(queryFrame(QUERY_VERSION));
    EXPECT_EQ(version.argument(), QUERY_VERSION);
    const InstrumentStats stats = simulator->stats();
    // Each of the three rejected frames is counted once in ignored.
    EXPECT_EQ(stats.ignored, 3u);
}

TEST_F(Conformance, InstrumentInitiatedNotices) {
    // The notices are pushed by the simulator without a request, so readFrame is used instead of
    // ask.
    ASSERT_EQ(simulator->control("notice disconnect"), "ok");
    auto disconnect = host->readFrame();
    ASSERT_TRUE(disconnect);
    expectWellFormed(*disconnect);
    // The disconnect notice is a query frame whose two argument bytes are both 0xFF.
    EXPECT_TRUE(disconnect->is(CMD_QUERY, 0xFF, 0xFF));

    ASSERT_EQ(simulator->control("notice exit"), "ok");
    auto exit = host->readFrame();
    ASSERT_TRUE(exit);
    expectWellFormed(*exit);
    EXPECT_EQ(exit->command(), CMD_EXIT_LINK);
}

TEST_F(Conformance, ControlCommandsChangeTheNextAnswers) {
    // nan is accepted as a reading token and is sent as a NaN float.
    EXPECT_EQ(simulator->control("reading 99.9 88.8 nan"), "ok");
    EXPECT_EQ(simulator->control("calibration fail"), "ok");
    EXPECT_EQ(simulator->control("model vk300-A"), "ok");
    InstrumentFrame m = ask(queryFrame(QUERY_MEASURE));
    EXPECT_EQ(readF32le(m.payload()), 99.9f);
    EXPECT_EQ(readF32le(m.payload() + 4), 88.8f);
    EXPECT_TRUE(std::isnan(readF32le(m.payload() + 8)));
    // The queued reading is used once; the cycle goes on where it was.
    EXPECT_EQ(readF32le(ask(queryFrame(QUERY_MEASURE)).payload()), 12.3f);
    // After "calibration fail" the first payload byte is 0; the default answer in the first test
    // was 1.
    EXPECT_EQ(ask(queryFrame(QUERY_CALIBRATE)).payload()[0], 0);
    EXPECT_EQ(text(ask(queryFrame(QUERY_IDENTIFY))), "vk300-A");

    for (const char* bad : {"reading 1 2", "reading a b c", "calibration maybe", "fault nonsense",
                            "frobnicate", "dump image", "clear", "new-standard sometimes", "garbage 0"}) {
        // rfind with position 0 matches only at the start, so each reply must begin with "error:
        // ".
        EXPECT_EQ(simulator->control(bad).rfind("error: ", 0), 0u) << bad;
    }
}

// Only the name and the 60° value change between entries. The other fields are fixed, so a stored
// entry can be recognised by its name and its 60° value.
EntryBytes newEntry(const std::string& name, float g60) {
    StandardEntry e;
    e.name = name;
    e.gloss20 = 95.5f;
    e.gloss60 = g60;
    e.gloss85 = 99.0f;
    e.tolerance = 1.5f;
    return e.encode();
}

// newStandardFrame takes a fixed-extent span of exactly 28 bytes from the encoded entry.
InstrumentFrame newStandardRequest(const EntryBytes& entry) {
    return newStandardFrame(std::span<const std::uint8_t, 28>(entry.data(), 28));
}

// "auto" lets the result follow the real memory. "flash", "full", "conflict" and "success" force
// their result whatever the memory holds. A case counts as stored when the image differs before
// and after its request.
TEST_F(Conformance, NewStandardResultFollowsMemoryAndMode) {
    // Generated memory holds STD001..STD004 in slots 0-3 of 12.
    struct Case {
        const char* mode;
        const char* name;
        NewStandardResult expected;
        bool stored;
    };
    const Case cases[] = {
        {"auto", "NEW1", NewStandardResult::Success, true},
        {"auto", "STD002", NewStandardResult::NameConflict, false},
        {"flash", "NEW2", NewStandardResult::FlashWriteFailed, false},
        {"full", "NEW3", NewStandardResult::MemoryFull, false},
        {"conflict", "NEW4", NewStandardResult::NameConflict, false},
        {"success", "NEW5", NewStandardResult::Success, true},
    };
    // Each mode stays in force until the next control command, so every case sets its own mode
    // first.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(simulator->control(std::string("new-standard ") + c.mode), "ok");
        const auto before = simulator->image();
        const InstrumentFrame answer = ask(newStandardRequest(newEntry(c.name, 90.1f)));
        expectWellFormed(answer);
        EXPECT_EQ(answer.command(), CMD_NEW_STANDARD);
        EXPECT_EQ(newStandardResultOf(answer), c.expected);
        const auto after = simulator->image();
        EXPECT_EQ(before != after, c.stored);
    }
    // The stored ones took the first free slots, 4 and 5, with their records cleared.
    const auto image = simulator->image();
    // Slot s starts at s × 4,096, with the name one byte in and the 60° value at offset 12. Slot 4
    // therefore starts at 16,384, its name at 16,385 and its 60° value at 16,396.
    EXPECT_EQ(decodeName(image.data() + 4 * 4096 + 1), "NEW1");
    EXPECT_EQ(decodeName(image.data() + 5 * 4096 + 1), "NEW5");
    EXPECT_EQ(readF32le(image.data() + 4 * 4096 + 12), 90.1f);

    // Fill every slot: then auto answers memory full.
    ASSERT_EQ(simulator->control("new-standard auto"), "ok");
    // Slots 0–5 are taken by now, so six more successes fill slots 6 to 11, all 12.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(newStandardResultOf(ask(newStandardRequest(newEntry("F" + std::to_string(i), 1.0f)))),
                  NewStandardResult::Success);
    EXPECT_EQ(newStandardResultOf(ask(newStandardRequest(newEntry("LAST", 1.0f)))),
              NewStandardResult::MemoryFull);
    // STD001 is already in memory, yet the answer is memory full, so fullness is checked before
    // the name.
    EXPECT_EQ(newStandardResultOf(ask(newStandardRequest(newEntry("STD001", 1.0f)))),
              NewStandardResult::MemoryFull)
        << "a full memory is reported before a name conflict";
}

// This test builds its own options with no fixture. It checks that the probe answer carries the
// configured port 9 instead of the requested 3, and that a V6 version reports its own capacity
// without capacityGiven. Readings are seeded random values.
TEST(ConformanceOptions, ProbePortSingleAngleAndRandomReadings) {
    SimOptions options;
    options.instrument.version = "V6.1";
    options.instrument.model = "TR-300";
    options.instrument.singleAngle = true;
    options.instrument.probePort = 9;
    options.instrument.randomRange = ReadingRange{10.0f, 20.0f};
    options.instrument.seed = 42;
    auto simulator = startSimulator(options);
    ASSERT_TRUE(simulator);
    HostPort host(simulator->slavePath());

    auto probe = host.ask(probeFrame(3));
    ASSERT_TRUE(probe);
    EXPECT_EQ(probe->argLow(), 9);
    auto capacity = host.ask(queryFrame(QUERY_CAPACITY));
    ASSERT_TRUE(capacity);
    EXPECT_EQ(readU32be(capacity->payload()), 29u) << "a V6 meter answers its own sizes";
    EXPECT_EQ(readU32be(capacity->payload() + 4), 30u);

    std::vector<float> seen;
    for (int i = 0; i < 20; ++i) {
        auto m = host.ask(queryFrame(QUERY_MEASURE));
        ASSERT_TRUE(m);
        // With singleAngle set, only the 60° value at offset 4 is filled; the first and third
        // floats are NaN.
        EXPECT_TRUE(std::isnan(readF32le(m->payload())));
        EXPECT_TRUE(std::isnan(readF32le(m->payload() + 8)));
        const float g60 = readF32le(m->payload() + 4);
        // Random readings stay within the configured range of 10 to 20, ends included.
        EXPECT_GE(g60, 10.0f);
        EXPECT_LE(g60, 20.0f);
        seen.push_back(g60);
    }
    // At least 11 distinct values among 20 readings shows that the values are not repeated.
    EXPECT_GT(std::set<float>(seen.begin(), seen.end()).size(), 10u) << "readings vary";

    // The same seed gives the same readings.
    simulator->stop();
    auto again = startSimulator(options);
    ASSERT_TRUE(again);
    HostPort host2(again->slavePath());
    for (int i = 0; i < 20; ++i) {
        auto m = host2.ask(queryFrame(QUERY_MEASURE));
        ASSERT_TRUE(m);
        EXPECT_EQ(readF32le(m->payload() + 4), seen[std::size_t(i)]);
    }
}

}  // namespace
