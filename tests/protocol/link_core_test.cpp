#include <gtest/gtest.h>

#include <cstring>

#include "link_fixture.h"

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
        fx.deliver(answerFrame(CMD_QUERY, QUERY_MEASURE));
        EXPECT_FALSE(fx.core.answerAwaited());
        EXPECT_EQ(fx.transport.stopped, 1);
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
    LinkFixture fx(LinkPolicy::lumetra());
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
    LinkFixture fx(LinkPolicy::lumetra());
    EXPECT_EQ(fx.core.startMemoryRead(), LINK_NO_GEOMETRY);  // "v6.0" selects nothing
    EXPECT_TRUE(fx.transport.sent.empty());

    fx.useVersion("V8", {10, 128});
    EXPECT_EQ(fx.core.startMemoryRead(), LINK_IMAGE_UNUSABLE);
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

TEST(LinkCoreTest, BlockAnswersWithoutARunningReadAreIgnored) {
    LinkFixture fx(LinkPolicy::nivora());
    fx.useVersion("V6");
    fx.deliver(answerFrame(CMD_READ_BLOCK, 0));
    EXPECT_TRUE(fx.listener.progress.empty());
    EXPECT_TRUE(fx.transport.sent.empty());
}

}  // namespace
