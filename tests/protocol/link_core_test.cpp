#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "tests/protocol/link_fixture.h"

using namespace gloss;
using namespace gloss::testing;

namespace {

std::string sentCodes(const std::vector<InstrumentFrame>& frames) {
    std::string s;
    for (const auto& f : frames) s += hexDump(std::span(f.bytes).subspan(1, 3)) + ";";
    return s;
}

TEST(LinkCoreTest, ConnectSequencePerDeliverable) {
    // Lumetra: version -> identification -> capacity. Nivora: identification pulls a version request.
    struct Case {
        const char* name;
        LinkPolicy policy;
        const char* afterVersion;
        const char* afterIdentification;
    } cases[] = {
        {"lumetra", LinkPolicy::lumetra(), "01 00 02;", "01 00 07;"},
        {"nivora", LinkPolicy::nivora(), "", "01 00 05;"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        LinkFixture fx(c.policy);
        fx.core.linkOpened(LINK_USB);
        fx.deliver(textAnswer(QUERY_VERSION, "GM V7.03"));
        EXPECT_EQ(fx.core.version(), "GM V7.03");
        EXPECT_EQ(sentCodes(fx.transport.sent), c.afterVersion);
        fx.transport.sent.clear();
        fx.deliver(textAnswer(QUERY_IDENTIFY, "TR-300"));
        EXPECT_EQ(sentCodes(fx.transport.sent), c.afterIdentification);
        EXPECT_TRUE(fx.core.singleAngle());
        fx.deliver(textAnswer(QUERY_IDENTIFY, "TR-380"));
        EXPECT_FALSE(fx.core.singleAngle());
        EXPECT_EQ(fx.listener.events, (std::vector<std::string>{"id:TR-300", "id:TR-380"}));
        fx.deliver(capacityAnswer(200, 120));
        EXPECT_EQ(fx.core.capacity(), (Capacity{200, 120}));
    }
}

TEST(LinkCoreTest, Vk300FlagChangesOnlyAfterTheIdentificationWasHandled) {
    struct Probe : RecordingListener {
        LinkCore* core = nullptr;
        std::vector<bool> seen;
        void onIdentification(const std::string& m, const Payload& p) override {
            seen.push_back(core->vk300());
            RecordingListener::onIdentification(m, p);
        }
    };
    RecordingTransport t;
    Probe listener;
    LinkCore core(LinkPolicy::nivora(), t, listener);
    listener.core = &core;
    core.feed(textAnswer(QUERY_IDENTIFY, "vk300a").bytes);
    EXPECT_TRUE(core.vk300());
    core.feed(textAnswer(QUERY_IDENTIFY, "tr300").bytes);
    EXPECT_FALSE(core.vk300());
    EXPECT_EQ(listener.seen, (std::vector<bool>{false, true}));
}

TEST(LinkCoreTest, FramesArriveInPiecesAndBackToBack) {
    LinkFixture fx(LinkPolicy::lumetra());
    const auto a = textAnswer(QUERY_IDENTIFY, "AAA");
    const auto b = textAnswer(QUERY_IDENTIFY, "BBB");
    const auto c = textAnswer(QUERY_IDENTIFY, "CCC");
    fx.core.feed(std::span(a.bytes).first(10));
    EXPECT_TRUE(fx.listener.events.empty());
    fx.core.feed(std::span(a.bytes).subspan(10));
    EXPECT_EQ(fx.listener.events.size(), 1u);

    // 30 bytes of b, then one delivery of its last 8 bytes and the first 30 of c.
    std::vector<std::uint8_t> stream(b.bytes.begin(), b.bytes.end());
    stream.insert(stream.end(), c.bytes.begin(), c.bytes.end());
    fx.core.feed(std::span(stream).first(30));
    fx.core.feed(std::span(stream).subspan(30, 38));
    EXPECT_EQ(fx.listener.events, (std::vector<std::string>{"id:AAA", "id:BBB"}));
    fx.core.feed(std::span(stream).subspan(68));
    EXPECT_EQ(fx.listener.events.back(), "id:CCC");

    // Two frames in one delivery are handled in order.
    std::vector<std::uint8_t> two(a.bytes.begin(), a.bytes.end());
    two.insert(two.end(), b.bytes.begin(), b.bytes.end());
    fx.core.feed(two);
    EXPECT_EQ(fx.listener.events.size(), 5u);
    EXPECT_EQ(fx.listener.events[3], "id:AAA");
}

// A garbled answer answers nothing: the request is left to the time-out, which
// ends the link (had the dropped frame ended the wait, the link would hang).
TEST(LinkCoreTest, DroppedFrameLeavesTheRequestToTheTimeOut) {
    for (bool tail : {true, false}) {
        SCOPED_TRACE(tail ? "wrong tail" : "wrong head");
        LinkFixture fx(LinkPolicy::lumetra());
        fx.core.linkOpened(LINK_USB);
        fx.core.requestMeasurement();
        EXPECT_TRUE(fx.core.answerAwaited());
        EXPECT_EQ(fx.transport.armed, 1);

        auto bad = answerFrame(CMD_QUERY, QUERY_MEASURE);
        bad.bytes[tail ? 36 : 0] = 0x00;
        fx.deliver(bad);
        EXPECT_TRUE(fx.listener.readings.empty());
        EXPECT_TRUE(fx.core.answerAwaited());
        EXPECT_EQ(fx.transport.stopped, 0);
        EXPECT_TRUE(fx.core.answerTimeoutExpired());
        EXPECT_EQ(fx.core.linkState(), LINK_NONE);

        // A good answer ends the wait: the time-out then finds nothing to do.
        fx.core.linkOpened(LINK_USB);
        fx.core.requestMeasurement();
        const int stoppedBefore = fx.transport.stopped;
        fx.deliver(answerFrame(CMD_QUERY, QUERY_MEASURE));
        EXPECT_FALSE(fx.core.answerAwaited());
        EXPECT_EQ(fx.transport.stopped, stoppedBefore + 1);
        EXPECT_FALSE(fx.core.answerTimeoutExpired());
        EXPECT_TRUE(fx.core.isLinked());
    }
}

TEST(LinkCoreTest, InstrumentInitiatedClosing) {
    const struct {
        const char* name;
        LinkState state;
        InstrumentFrame frame;
        const char* event;  // nullptr: nothing happens
    } cases[] = {
        {"notice on USB", LINK_USB, answerFrame(CMD_QUERY, ARG_END), nullptr},
        {"notice on Bluetooth", LINK_BLUETOOTH, answerFrame(CMD_QUERY, ARG_END), "closed:notice"},
        {"exit on USB", LINK_USB, answerFrame(CMD_EXIT_LINK, 0), "closed:exit"},
        {"exit on Bluetooth", LINK_BLUETOOTH, answerFrame(CMD_EXIT_LINK, 0), "closed:exit"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LinkFixture fx(LinkPolicy::lumetra());
        fx.core.linkOpened(c.state);
        fx.deliver(c.frame);
        if (c.event) {
            EXPECT_EQ(fx.listener.events, std::vector<std::string>{c.event});
            EXPECT_EQ(fx.core.linkState(), LINK_NONE);
        } else {
            EXPECT_TRUE(fx.listener.events.empty());
            EXPECT_EQ(fx.core.linkState(), c.state);
        }
    }
}

TEST(LinkCoreTest, CalibrationNewStandardAndProbeAnswers) {
    LinkFixture fx(LinkPolicy::lumetra());
    Payload ok{};
    ok[0] = 1;
    fx.deliver(answerFrame(CMD_QUERY, QUERY_CALIBRATE, ok));
    fx.deliver(answerFrame(CMD_QUERY, QUERY_CALIBRATE));
    fx.deliver(answerFrame(CMD_NEW_STANDARD, 0x0002));
    fx.deliver(answerFrame(CMD_PROBE_PORT, 0x0009));
    EXPECT_EQ(fx.listener.events,
              (std::vector<std::string>{"calibrated", "calibration-failed", "new:2", "probe:9"}));
    EXPECT_EQ(fx.core.probePort(), 9);

    std::array<std::uint8_t, 28> entry{};
    fx.core.sendNewStandard(entry);
    fx.core.sendProbe(3);
    EXPECT_EQ(fx.transport.armed, 0);  // neither arms the answer time-out
    EXPECT_FALSE(fx.core.answerAwaited());
}

// Lumetra's policy with the read of every block in index order (Nivora's
// order), for the behaviour both orders share.
LinkPolicy lumetraReadingEveryBlock() {
    LinkPolicy policy = LinkPolicy::lumetra();
    policy.memoryRead = MemoryReadOrder::EveryBlock;
    return policy;
}

// Plays the instrument for a memory read: answers each block request from an image.
void answerBlocks(LinkFixture& fx, const std::vector<std::uint8_t>& image,
                  std::size_t maxAnswers = SIZE_MAX) {
    std::size_t answered = 0;
    while (!fx.transport.sent.empty() && answered < maxAnswers) {
        const InstrumentFrame request = fx.transport.sent.back();
        fx.transport.sent.clear();
        if (request.command() != CMD_READ_BLOCK)
            break;
        Payload p{};
        std::memcpy(p.data(), image.data() + std::size_t(request.argument()) * 32, 32);
        fx.deliver(answerFrame(CMD_READ_BLOCK, request.argument(), p));
        ++answered;
    }
}

TEST(LinkCoreTest, MemoryReadOfV6ImageReportsEveryBlockAndBuildsTheList) {
    LinkFixture fx(lumetraReadingEveryBlock());
    fx.core.linkOpened(LINK_USB);
    fx.useVersion("V6.1");
    std::vector<std::uint8_t> image(29696, 0);
    image[3 * 1024] = 1;
    image[3 * 1024 + 28] = 1;  // record slot 0
    image[10 * 1024] = 1;
    ASSERT_EQ(fx.core.startMemoryRead(), LINK_STARTED);
    answerBlocks(fx, image);
    ASSERT_EQ(fx.listener.progress.size(), 928u);
    EXPECT_EQ(fx.listener.progress.front(), std::make_pair(1u, 928u));
    EXPECT_EQ(fx.listener.progress.back(), std::make_pair(928u, 928u));
    EXPECT_EQ(fx.listener.events, std::vector<std::string>{"read-done"});
    EXPECT_FALSE(fx.core.isReading());
    EXPECT_EQ(fx.core.standards().count(), 2);
    EXPECT_EQ(fx.core.standards().recordCount(0), 1);
    EXPECT_TRUE(std::equal(image.begin(), image.begin() + 1024, fx.core.image().begin()));
}

TEST(LinkCoreTest, MemoryReadGuards) {
    LinkFixture fx(lumetraReadingEveryBlock());
    EXPECT_EQ(fx.core.startMemoryRead(), LINK_NO_GEOMETRY);  // "v6.0" selects nothing
    EXPECT_TRUE(fx.transport.sent.empty());

    LinkFixture nivora(LinkPolicy::nivora());
    nivora.useVersion("V8", {315, 100});  // beyond Nivora's 314 blocks of 4,096 bytes
    EXPECT_EQ(nivora.core.startMemoryRead(), LINK_IMAGE_UNUSABLE);
    nivora.useVersion("V8", {314, 100});
    EXPECT_EQ(nivora.core.startMemoryRead(), LINK_STARTED);

    // A read in progress: a second start sends nothing; a wrong block index is ignored.
    fx.useVersion("V7");
    ASSERT_EQ(fx.core.startMemoryRead(), LINK_STARTED);
    ASSERT_EQ(fx.transport.sent.size(), 1u);
    EXPECT_EQ(fx.core.startMemoryRead(), LINK_STARTED);
    EXPECT_EQ(fx.transport.sent.size(), 1u);
    fx.deliver(answerFrame(CMD_READ_BLOCK, 5));
    EXPECT_EQ(fx.core.nextBlock(), 0u);
    std::vector<std::uint8_t> image(409600, 0);
    answerBlocks(fx, image, 40);
    EXPECT_EQ(fx.core.nextBlock(), 40u);

    // Losing the link abandons the read; the next one starts again at block 0.
    fx.core.linkLost();
    EXPECT_FALSE(fx.core.isReading());
    fx.transport.sent.clear();
    ASSERT_EQ(fx.core.startMemoryRead(), LINK_STARTED);
    EXPECT_EQ(fx.transport.sent.at(0).argument(), 0);
}

// A read cancelled half-way: the link stays, nothing more is asked, the late
// answer of the awaited block neither feeds the image nor ends the wait of a
// request sent since, and the next read starts at block 0 and completes.
TEST(LinkCoreTest, CancelledReadKeepsTheLinkAndTheNextReadStartsClean) {
    LinkFixture fx(lumetraReadingEveryBlock());
    fx.core.linkOpened(LINK_USB);
    fx.useVersion("V6.1");
    std::vector<std::uint8_t> image(29696, 0);
    image[3 * 1024] = 1;
    ASSERT_EQ(fx.core.startMemoryRead(), LINK_STARTED);
    answerBlocks(fx, image);
    ASSERT_EQ(fx.core.standards().count(), 1);

    image[10 * 1024] = 1;  // the meter now holds a second standard
    fx.listener.progress.clear();
    fx.listener.events.clear();
    ASSERT_EQ(fx.core.startMemoryRead(), LINK_STARTED);
    answerBlocks(fx, image, 40);
    ASSERT_EQ(fx.transport.sent.size(), 1u);
    const InstrumentFrame awaited = fx.transport.sent.back();
    ASSERT_EQ(awaited.argument(), 40);
    const int stoppedBefore = fx.transport.stopped;
    EXPECT_TRUE(fx.core.cancelMemoryRead());
    EXPECT_FALSE(fx.core.isReading());
    EXPECT_FALSE(fx.core.answerAwaited());
    EXPECT_EQ(fx.transport.stopped, stoppedBefore + 1);
    EXPECT_EQ(fx.core.linkState(), LINK_USB);
    EXPECT_FALSE(fx.core.cancelMemoryRead()) << "nothing left to cancel";

    fx.transport.sent.clear();
    fx.core.requestMeasurement();
    ASSERT_TRUE(fx.core.answerAwaited());
    Payload late{};
    std::memcpy(late.data(), image.data() + 40 * 32, 32);
    fx.deliver(answerFrame(CMD_READ_BLOCK, 40, late));
    EXPECT_TRUE(fx.core.answerAwaited()) << "the measurement still awaits its answer";
    EXPECT_EQ(fx.transport.sent.size(), 1u) << "no block asked for";
    EXPECT_EQ(fx.listener.progress.size(), 40u);
    EXPECT_TRUE(fx.listener.events.empty());
    EXPECT_EQ(fx.core.standards().count(), 1) << "the last complete read's list stays";

    fx.transport.sent.clear();
    fx.listener.progress.clear();
    ASSERT_EQ(fx.core.startMemoryRead(), LINK_STARTED);
    ASSERT_EQ(fx.transport.sent.at(0).argument(), 0);
    answerBlocks(fx, image);
    ASSERT_EQ(fx.listener.progress.size(), 928u);
    EXPECT_EQ(fx.listener.progress.front(), std::make_pair(1u, 928u));
    EXPECT_EQ(fx.listener.events, std::vector<std::string>{"read-done"});
    EXPECT_EQ(fx.core.standards().count(), 2);
}

// V8 capacities the engine reads or refuses. Sizes are checked in 64 bits, so a
// capacity whose image wraps a 32-bit size (2^20 + 1 standards) is refused on
// every build instead of indexing past a short buffer.
TEST(LinkCoreTest, V8CapacitiesThatAreReadOrRefused) {
    struct Case {
        const char* name;
        bool lumetra;
        Capacity capacity;
        int result;
        std::uint32_t blocks;  // block requests a full read makes
    };
    const Case cases[] = {
        {"no standards: an empty read", false, {0, 10}, LINK_STARTED, 0},
        {"no standards, lumetra", true, {0, 0}, LINK_STARTED, 0},
        {"128 records still read with 127 slots", true, {3, 128}, LINK_STARTED, 3 * 128},
        {"beyond lumetra's 65,536 blocks", true, {513, 10}, LINK_IMAGE_UNUSABLE, 0},
        {"wraps a 32-bit size", true, {(1u << 20) + 1, 10}, LINK_IMAGE_UNUSABLE, 0},
        {"wraps a 32-bit size, nivora", false, {(1u << 20) + 1, 10}, LINK_IMAGE_UNUSABLE, 0},
        {"largest capacity", false, {0xFFFFFFFFu, 0xFFFFFFFFu}, LINK_IMAGE_UNUSABLE, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LinkFixture fx(c.lumetra ? LinkPolicy::lumetra() : LinkPolicy::nivora());
        fx.core.linkOpened(LINK_BLUETOOTH);
        // A list from an earlier read, which a completed read replaces.
        fx.core.standards().append(StandardEntry{}.encode());
        fx.useVersion("V8.0", c.capacity);
        if (c.capacity.standards == 0) {
            // The capacity answer named no standards (or none was asked).
            fx.deliver(capacityAnswer(0, c.capacity.recordsPerStandard));
            fx.transport.sent.clear();
        }
        ASSERT_EQ(fx.core.startMemoryRead(), c.result);
        if (c.result != LINK_STARTED) {
            EXPECT_TRUE(fx.transport.sent.empty());
            EXPECT_TRUE(fx.listener.events.empty());
            continue;
        }
        std::vector<std::uint8_t> image(std::size_t(c.blocks) * 32, 0);
        const auto g = *fx.core.geometry();
        for (std::uint32_t s = 0; s < g.standardSlots; ++s) {
            image[std::size_t(g.standardOffset(s))] = 1;
            image[std::size_t(g.recordOffset(s, 126))] = 1;  // the last slot a block holds
        }
        answerBlocks(fx, image);
        EXPECT_EQ(fx.listener.progress.size(), c.blocks);
        EXPECT_EQ(fx.listener.events, std::vector<std::string>{"read-done"});
        EXPECT_FALSE(fx.core.isReading());
        ASSERT_EQ(fx.core.standards().count(), int(g.standardSlots));
        for (int s = 0; s < fx.core.standards().count(); ++s)
            EXPECT_EQ(fx.core.standards().recordCount(s), 1);
    }
}

// A new link may lead to another meter: reads and uploads take its layout
// only from answers of that link, while the getters keep the last answers.
TEST(LinkCoreTest, ANewLinkIsNeverReadWithTheLayoutOfTheLinkBefore) {
    struct Case {
        const char* name;
        LinkState kind;
        const char* version;  // answered on the new link, or none
        bool capacityAsked;
        int result;
        std::uint32_t firstReadBlocks;  // block requests sent at the start: 0 or 1
    };
    const Case cases[] = {
        {"no version answer yet", LINK_USB, nullptr, true, LINK_NO_GEOMETRY, 0},
        {"a V8 version, its capacity asked but not answered", LINK_USB, "V8.02", true, LINK_NO_GEOMETRY, 0},
        {"a V8 version, no capacity asked: an empty memory", LINK_BLUETOOTH, "V8.02", false, LINK_STARTED, 0},
        {"a V7 version needs no capacity", LINK_USB, "V7.02", true, LINK_STARTED, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LinkFixture fx(LinkPolicy::nivora());
        fx.core.linkOpened(LINK_USB);
        fx.useVersion("V8.01", {20, 30});
        ASSERT_TRUE(fx.core.geometry().has_value());
        fx.core.linkLost();

        fx.core.linkOpened(c.kind);
        if (c.version)
            fx.deliver(textAnswer(QUERY_VERSION, c.version));
        if (c.capacityAsked)
            fx.core.requestCapacity();
        fx.transport.sent.clear();
        fx.listener.events.clear();
        EXPECT_EQ(fx.core.startMemoryRead(), c.result);
        EXPECT_EQ(fx.transport.sent.size(), c.firstReadBlocks);
        if (c.result == LINK_STARTED && c.firstReadBlocks == 0) {
            EXPECT_EQ(fx.listener.events, std::vector<std::string>{"read-done"});
        }
        fx.core.cancelMemoryRead();
        StandardList list;
        list.append(StandardEntry{}.encode());
        const int upload = fx.core.startStandardsUpload(list.asPointerArray());
        EXPECT_EQ(upload == LINK_NO_GEOMETRY, c.result == LINK_NO_GEOMETRY);

        // What the getters report is kept from the meter before until answered.
        EXPECT_EQ(fx.core.version(), c.version ? c.version : "V8.01");
        EXPECT_EQ(fx.core.capacity(), (Capacity{20, 30}));
    }
}

// The frame that ends the link ends the delivery: what follows it in the same
// chunk of input belongs to no link.
TEST(LinkCoreTest, NothingIsInterpretedAfterTheFrameThatEndsTheLink) {
    struct Case {
        const char* name;
        LinkState kind;
        InstrumentFrame ending;
    };
    const Case cases[] = {
        {"exit link", LINK_USB, answerFrame(CMD_EXIT_LINK, 0)},
        {"bluetooth disconnect notice", LINK_BLUETOOTH, answerFrame(CMD_QUERY, ARG_END)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (bool lumetra : {true, false}) {
            LinkFixture fx(lumetra ? LinkPolicy::lumetra() : LinkPolicy::nivora());
            fx.core.linkOpened(c.kind);
            std::vector<std::uint8_t> chunk(c.ending.bytes.begin(), c.ending.bytes.end());
            const auto measurement = answerFrame(CMD_QUERY, QUERY_MEASURE);
            chunk.insert(chunk.end(), measurement.bytes.begin(), measurement.bytes.end());
            chunk.insert(chunk.end(), measurement.bytes.begin(), measurement.bytes.begin() + 10);
            fx.core.feed(chunk);
            EXPECT_EQ(fx.listener.events.size(), 1u);
            EXPECT_TRUE(fx.listener.readings.empty()) << "a measurement arrived after the link closed";
            // The next link starts with an empty gatherer.
            fx.core.linkOpened(LINK_USB);
            fx.core.feed(measurement.bytes);
            EXPECT_EQ(fx.listener.readings.size(), 1u);
        }
    }
}

// A single-angle instrument (vk300) sends NaN for 20° and 85°: Lumetra lists
// them as 0.0 and kind 3; Nivora keeps the NaN and marks the items kind 1.
TEST(LinkCoreTest, SingleAngleImageThroughBothPolicies) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        LinkPolicy policy;
        bool nanKept;
        std::int32_t kind;
    };
    const Case cases[] = {
        {"lumetra", LinkPolicy::lumetra(), false, kKindDefault},
        {"nivora", LinkPolicy::nivora(), true, kKindVk300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LinkFixture fx(c.policy);
        fx.core.linkOpened(LINK_USB);
        fx.deliver(textAnswer(QUERY_IDENTIFY, "vk300"));
        fx.useVersion("V6.2");
        std::vector<std::uint8_t> image(29696, 0);
        StandardEntry e;
        e.name = "ONE";
        e.gloss20 = nan;
        e.gloss60 = 45.3f;
        e.gloss85 = nan;
        const auto bytes = e.encode();
        std::copy_n(bytes.begin(), 28, image.begin() + 2 * 1024);
        ASSERT_EQ(fx.core.startMemoryRead(), LINK_STARTED);
        answerBlocks(fx, image);
        ASSERT_EQ(fx.core.standards().count(), 1);
        const StandardItem* item = fx.core.standards().item(0);
        EXPECT_EQ(item->kind, c.kind);
        const StandardEntry read = StandardEntry::decode(std::span(item->entry, 32));
        EXPECT_EQ(read.name, "ONE");
        EXPECT_EQ(read.gloss60, 45.3f);
        for (float side : {read.gloss20, read.gloss85}) {
            if (c.nanKept)
                EXPECT_TRUE(std::isnan(side));
            else
                EXPECT_EQ(side, 0.0f);
        }
    }
}

// Lumetra's read: the first block of every slot, then the other blocks of the
// slots flagged 1, each asked once, with progress counted per phase.
TEST(LinkCoreTest, ShortReadAsksTheSlotHeadsThenOnlyTheFlaggedSlots) {
    LinkFixture fx(LinkPolicy::lumetra());
    fx.core.linkOpened(LINK_USB);
    fx.useVersion("V6.1");
    std::vector<std::uint8_t> image(29696, 0);
    image[3 * 1024] = 1;
    image[3 * 1024 + 28 + 5 * 28] = 1;    // record slot 5
    image[10 * 1024] = 2;                 // no standard
    image[28 * 1024] = 1;                 // the last slot
    image[28 * 1024 + 28 + 29 * 28] = 1;  // its last record slot
    ASSERT_EQ(fx.core.startMemoryRead(), LINK_STARTED);
    EXPECT_EQ(fx.core.readPhase(), ReadPhase::Slots);

    std::vector<std::uint32_t> asked;
    std::vector<ReadPhase> phases;
    while (!fx.transport.sent.empty()) {
        const InstrumentFrame request = fx.transport.sent.back();
        fx.transport.sent.clear();
        ASSERT_EQ(request.command(), CMD_READ_BLOCK);
        asked.push_back(request.argument());
        phases.push_back(fx.core.readPhase());
        Payload p{};
        std::memcpy(p.data(), image.data() + std::size_t(request.argument()) * 32, 32);
        fx.deliver(answerFrame(CMD_READ_BLOCK, request.argument(), p));
    }
    std::vector<std::uint32_t> expected;
    for (std::uint32_t s = 0; s < 29; ++s) expected.push_back(s * 32);
    for (std::uint32_t s : {3u, 28u})
        for (std::uint32_t b = 1; b < 32; ++b) expected.push_back(s * 32 + b);
    EXPECT_EQ(asked, expected);
    EXPECT_EQ(std::count(phases.begin(), phases.end(), ReadPhase::Slots), 29);
    EXPECT_EQ(std::count(phases.begin(), phases.end(), ReadPhase::Records), 62);

    ASSERT_EQ(fx.listener.progress.size(), 29u + 62u);
    EXPECT_EQ(fx.listener.progress[28], std::make_pair(29u, 29u));
    EXPECT_EQ(fx.listener.progress[29], std::make_pair(1u, 62u));
    EXPECT_EQ(fx.listener.progress.back(), std::make_pair(62u, 62u));
    EXPECT_EQ(fx.listener.events, std::vector<std::string>{"read-done"});
    ASSERT_EQ(fx.core.standards().count(), 2);
    EXPECT_EQ(fx.core.standards().recordCount(0), 1);
    EXPECT_EQ(fx.core.standards().recordCount(1), 1);
}

// The blocks a short read skips hold nothing of an earlier read (another
// meter, a standard since deleted), and a read cancelled in its second phase
// starts again with the slot heads.
TEST(LinkCoreTest, ShortReadLeavesNoEarlierBytesAndStartsOverAfterCancel) {
    LinkFixture fx(LinkPolicy::lumetra());
    fx.core.linkOpened(LINK_USB);
    fx.useVersion("V6.1");
    std::vector<std::uint8_t> image(29696, 0xA5);
    for (std::uint32_t s = 0; s < 29; ++s) image[s * 1024] = 0;
    image[5 * 1024] = 1;
    ASSERT_EQ(fx.core.startMemoryRead(), LINK_STARTED);
    answerBlocks(fx, image);
    ASSERT_EQ(fx.core.standards().count(), 1);
    EXPECT_EQ(fx.core.image()[5 * 1024 + 600], 0xA5);

    image[5 * 1024] = 0;  // deleted on the meter
    image[7 * 1024] = 1;
    ASSERT_EQ(fx.core.startMemoryRead(), LINK_STARTED);
    answerBlocks(fx, image, 29 + 4);
    ASSERT_EQ(fx.core.readPhase(), ReadPhase::Records);
    ASSERT_EQ(fx.core.nextBlock(), 7u * 32 + 5);
    const std::size_t progressBefore = fx.listener.progress.size();
    fx.deliver(answerFrame(CMD_READ_BLOCK, 7 * 32 + 6));  // not the block asked for: ignored
    fx.deliver(answerFrame(CMD_READ_BLOCK, 5 * 32 + 5));
    EXPECT_EQ(fx.core.nextBlock(), 7u * 32 + 5);
    EXPECT_EQ(fx.listener.progress.size(), progressBefore);
    EXPECT_TRUE(fx.core.cancelMemoryRead());
    fx.transport.sent.clear();
    fx.listener.progress.clear();
    ASSERT_EQ(fx.core.startMemoryRead(), LINK_STARTED);
    EXPECT_EQ(fx.core.readPhase(), ReadPhase::Slots);
    ASSERT_EQ(fx.transport.sent.at(0).argument(), 0);
    answerBlocks(fx, image);
    EXPECT_EQ(fx.listener.progress.size(), 29u + 31u);
    ASSERT_EQ(fx.core.standards().count(), 1);
    EXPECT_EQ(fx.core.image()[5 * 1024 + 600], 0) << "slot 5 was not read again";
    EXPECT_EQ(fx.core.image()[7 * 1024 + 600], 0xA5);
}

TEST(LinkCoreTest, BlockAnswersWithoutARunningReadAreIgnored) {
    LinkFixture fx(LinkPolicy::nivora());
    fx.useVersion("V6");
    fx.deliver(answerFrame(CMD_READ_BLOCK, 0));
    EXPECT_TRUE(fx.listener.progress.empty());
    EXPECT_TRUE(fx.transport.sent.empty());
}

}  // namespace
