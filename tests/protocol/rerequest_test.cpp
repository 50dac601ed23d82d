// Answers lost on the line: which request awaits which answer, and asking
// again after a silence, played with a clock the test moves.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "tests/protocol/link_fixture.h"

using namespace gloss;
using namespace gloss::testing;

namespace {

void ask(LinkCore& core, Query q) {
    switch (q) {
        case QUERY_VERSION:
            return core.requestVersion();
        case QUERY_IDENTIFY:
            return core.requestIdentification();
        case QUERY_CAPACITY:
            return core.requestCapacity();
        case QUERY_MEASURE:
            return core.requestMeasurement();
        case QUERY_CALIBRATE:
            return core.requestCalibration();
        default:
            FAIL() << "no request for query " << int(q);
    }
}

// What the meter answers to a request (upload frames: acknowledged).
InstrumentFrame answerTo(const InstrumentFrame& request) {
    switch (request.command()) {
        case CMD_WRITE_STANDARD:
        case CMD_WRITE_STANDARD_RECORDS:
            return buildFrame(request.command(), request.argument(), Payload{FRAME_ACK});
        default:
            return answerFrame(request.command(), request.argument());
    }
}

// Moves the clock to when the engine asked to be woken, and wakes it.
RerequestOutcome wake(LinkFixture& fx) {
    EXPECT_TRUE(fx.transport.rerequestInMs.has_value()) << "no re-request timer armed";
    fx.transport.nowMs += fx.transport.rerequestInMs.value_or(0);
    return fx.core.rerequestDue();
}

void fillStandards(StandardList& list, int count) {
    for (int s = 0; s < count; ++s) {
        StandardEntry e;
        e.name = "S" + std::to_string(s);
        list.append(e.encode());
    }
}

// Takes the one frame in flight off the line.
InstrumentFrame takeSent(LinkFixture& fx) {
    EXPECT_EQ(fx.transport.sent.size(), 1u);
    const InstrumentFrame f = fx.transport.sent.empty() ? InstrumentFrame{} : fx.transport.sent.back();
    fx.transport.sent.clear();
    return f;
}

// Two requests in flight and one answer lost: the lost one is still awaited,
// whichever of the two it was, and the answer time-out ends the link.
TEST(AwaitedAnswersTest, EachRequestInFlightAwaitsItsOwnAnswer) {
    struct Case {
        const char* name;
        LinkPolicy policy;
        Query first, second, answered;
    };
    const Case cases[] = {
        {"capacity lost after the version", LinkPolicy::nivora(), QUERY_VERSION, QUERY_CAPACITY,
         QUERY_VERSION},
        {"version lost, capacity answered", LinkPolicy::nivora(), QUERY_VERSION, QUERY_CAPACITY,
         QUERY_CAPACITY},
        {"capacity lost, measurement answered", LinkPolicy::lumetra(), QUERY_CAPACITY, QUERY_MEASURE,
         QUERY_MEASURE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LinkFixture fx(c.policy);
        fx.core.linkOpened(LINK_USB);
        ask(fx.core, c.first);
        ask(fx.core, c.second);
        const Query lost = c.answered == c.first ? c.second : c.first;
        fx.transport.sent.clear();
        fx.deliver(c.answered == QUERY_CAPACITY ? capacityAnswer(1, 1) : answerFrame(CMD_QUERY, c.answered));
        EXPECT_TRUE(fx.core.answerAwaited());
        EXPECT_EQ(fx.transport.stopped, 0) << "the answer time-out runs on";
        if (c.policy.rerequest.enabled()) {
            // Only the lost request is asked again.
            EXPECT_EQ(wake(fx), RerequestOutcome::AskedAgain);
            ASSERT_EQ(fx.transport.sent.size(), 1u);
            EXPECT_EQ(fx.transport.sent[0].argument(), lost);
        }
        EXPECT_TRUE(fx.core.answerTimeoutExpired());
        EXPECT_EQ(fx.core.linkState(), LINK_NONE);
    }
}

// A host that sends a request again because its answer seems lost still
// awaits one answer, which settles it; other requests keep waiting.
TEST(AwaitedAnswersTest, TheSameRequestSentAgainAwaitsOneAnswer) {
    LinkFixture fx(LinkPolicy::nivora());
    fx.core.linkOpened(LINK_USB);
    fx.core.requestCapacity();
    fx.core.requestMeasurement();
    fx.core.requestMeasurement();
    fx.deliver(answerFrame(CMD_QUERY, QUERY_MEASURE));
    EXPECT_TRUE(fx.core.answerAwaited()) << "the capacity";
    fx.deliver(capacityAnswer(1, 1));
    EXPECT_FALSE(fx.core.answerAwaited());
    EXPECT_FALSE(fx.core.answerTimeoutExpired());
    EXPECT_TRUE(fx.core.isLinked());
}

// Each request the meter can take twice is sent again, byte for byte, after a
// silence; its answer then takes the exchange on as if nothing was lost.
TEST(RerequestTest, ALostAnswerIsAskedForAgainAndTheExchangeGoesOn) {
    StandardList list;
    fillStandards(list, 3);
    struct Case {
        const char* name;
        std::function<void(LinkFixture&)> start;
        std::uint32_t silenceMs;
        std::function<void(LinkFixture&)> wentOn;
    };
    auto asks = [](std::uint8_t command, std::uint16_t argument) {
        return [=](LinkFixture& fx) {
            ASSERT_EQ(fx.transport.sent.size(), 1u);
            EXPECT_EQ(fx.transport.sent[0].command(), command);
            EXPECT_EQ(fx.transport.sent[0].argument(), argument);
        };
    };
    const Case cases[] = {
        {"version", [](LinkFixture& fx) { fx.core.requestVersion(); }, 400, asks(CMD_QUERY, QUERY_IDENTIFY)},
        {"identification", [](LinkFixture& fx) { fx.core.requestIdentification(); }, 400,
         asks(CMD_QUERY, QUERY_CAPACITY)},
        {"capacity", [](LinkFixture& fx) { fx.core.requestCapacity(); }, 400,
         [](LinkFixture& fx) { EXPECT_FALSE(fx.core.answerAwaited()); }},
        {"measurement", [](LinkFixture& fx) { fx.core.requestMeasurement(); }, 2'000,
         [](LinkFixture& fx) { EXPECT_EQ(fx.listener.readings.size(), 1u); }},
        {"block",
         [](LinkFixture& fx) {
             fx.useVersion("V6.1");
             ASSERT_EQ(fx.core.startMemoryRead(), LINK_STARTED);
         },
         400, asks(CMD_READ_BLOCK, 32)},  // the next slot's head
        {"upload frame",
         [&](LinkFixture& fx) {
             fx.useVersion("V6.1");
             ASSERT_EQ(fx.core.startStandardsUpload(list.asPointerArray()), LINK_STARTED);
         },
         400,
         [&](LinkFixture& fx) {
             EXPECT_EQ(fx.listener.acks, std::vector<std::int32_t>{0});
             asks(CMD_WRITE_STANDARD, 1)(fx);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LinkFixture fx(LinkPolicy::lumetra());
        fx.core.linkOpened(LINK_USB);
        c.start(fx);
        const InstrumentFrame request = takeSent(fx);
        fx.listener.events.clear();
        EXPECT_EQ(fx.transport.rerequestInMs, c.silenceMs);

        fx.transport.nowMs += c.silenceMs - 1;
        EXPECT_EQ(fx.core.rerequestDue(), RerequestOutcome::Waiting);
        EXPECT_TRUE(fx.transport.sent.empty());
        fx.transport.nowMs += 1;
        EXPECT_EQ(fx.core.rerequestDue(), RerequestOutcome::AskedAgain);
        EXPECT_EQ(takeSent(fx).bytes, request.bytes);
        EXPECT_TRUE(fx.core.askingAgain());
        EXPECT_EQ(fx.listener.events, std::vector<std::string>{"asking-again"});

        fx.deliver(answerTo(request));
        EXPECT_FALSE(fx.core.askingAgain());
        EXPECT_EQ(std::count(fx.listener.events.begin(), fx.listener.events.end(), "answered-again"), 1);
        c.wentOn(fx);
        EXPECT_TRUE(fx.core.isLinked());
    }
}

// The silence is a few times the answer time this link has shown (measurements
// and calibrations take the meter's own time and do not count), never less
// than the floor; a new link starts again from the floor.
TEST(RerequestTest, SilenceFollowsTheAnswerTimeOfThisLink) {
    const struct {
        std::uint64_t answerMs;
        std::uint32_t silenceMs;
    } cases[] = {{5, 400}, {100, 400}, {200, 800}, {1'000, 4'000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answerMs);
        LinkFixture fx(LinkPolicy::lumetra());
        fx.core.linkOpened(LINK_USB);
        for (int i = 0; i < 4; ++i) {
            fx.core.requestCapacity();
            fx.transport.nowMs += c.answerMs;
            fx.deliver(capacityAnswer(1, 1));
            fx.core.requestMeasurement();
            fx.transport.nowMs += 1'900;
            fx.deliver(answerFrame(CMD_QUERY, QUERY_MEASURE));
        }
        fx.core.requestCapacity();
        EXPECT_EQ(fx.transport.rerequestInMs, c.silenceMs);
        fx.core.linkOpened(LINK_USB);
        fx.core.requestCapacity();
        EXPECT_EQ(fx.transport.rerequestInMs, 400u);
    }
    // A line that turned slow: its last answer time counts at once.
    LinkFixture fx(LinkPolicy::lumetra());
    fx.core.linkOpened(LINK_USB);
    for (std::uint64_t answerMs : {5, 5, 5, 300}) {
        fx.core.requestCapacity();
        fx.transport.nowMs += answerMs;
        fx.deliver(capacityAnswer(1, 1));
    }
    fx.core.requestCapacity();
    EXPECT_EQ(fx.transport.rerequestInMs, 1'200u);
}

// A meter that stops answering ends the link after the third repeat, within
// seconds rather than at the answer time-out; the same frame went out four times.
TEST(RerequestTest, SilentMeterEndsTheLinkAfterThreeRepeats) {
    const struct {
        Query query;
        std::uint64_t linkLostAfterMs;
    } cases[] = {{QUERY_VERSION, 4 * 400}, {QUERY_MEASURE, 4 * 2'000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.query));
        LinkFixture fx(LinkPolicy::lumetra());
        fx.core.linkOpened(LINK_USB);
        const std::uint64_t start = fx.transport.nowMs;
        ask(fx.core, c.query);
        for (int repeat = 1; repeat <= 3; ++repeat)
            EXPECT_EQ(wake(fx), RerequestOutcome::AskedAgain) << repeat;
        EXPECT_EQ(wake(fx), RerequestOutcome::LinkLost);
        EXPECT_EQ(fx.transport.nowMs - start, c.linkLostAfterMs);
        ASSERT_EQ(fx.transport.sent.size(), 4u);
        for (const auto& f : fx.transport.sent) EXPECT_EQ(f.bytes, fx.transport.sent[0].bytes);
        EXPECT_EQ(fx.core.linkState(), LINK_NONE);
        EXPECT_FALSE(fx.core.answerAwaited());
        EXPECT_FALSE(fx.core.askingAgain());
        EXPECT_FALSE(fx.transport.rerequestInMs.has_value());
        EXPECT_EQ(fx.listener.events, std::vector<std::string>{"asking-again"});
    }
}

// A calibration is never sent twice, and Nivora's policy asks nothing again:
// those wait for the answer time-out as they always did.
TEST(RerequestTest, CalibrationAndNivoraWaitForTheAnswerTimeOut) {
    const struct {
        const char* name;
        LinkPolicy policy;
        Query query;
    } cases[] = {{"calibration", LinkPolicy::lumetra(), QUERY_CALIBRATE},
                 {"Nivora's version", LinkPolicy::nivora(), QUERY_VERSION},
                 {"Nivora's measurement", LinkPolicy::nivora(), QUERY_MEASURE}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LinkFixture fx(c.policy);
        fx.core.linkOpened(LINK_USB);
        ask(fx.core, c.query);
        fx.transport.sent.clear();
        EXPECT_FALSE(fx.transport.rerequestInMs.has_value());
        fx.transport.nowMs += 3'600'000;
        EXPECT_EQ(fx.core.rerequestDue(), RerequestOutcome::Waiting);
        EXPECT_TRUE(fx.transport.sent.empty());
        EXPECT_TRUE(fx.core.answerTimeoutExpired());
    }
}

// The first answer was late, not lost: the answer to the repeat that follows
// it is dropped, so no reading is taken twice and no upload frame counted twice.
TEST(RerequestTest, ALateFirstAnswerIsNotTakenTwice) {
    LinkFixture fx(LinkPolicy::lumetra());
    fx.core.linkOpened(LINK_USB);
    fx.core.requestMeasurement();
    EXPECT_EQ(wake(fx), RerequestOutcome::AskedAgain);
    Payload first{}, second{};
    first[4] = 1;
    second[4] = 2;
    fx.deliver(answerFrame(CMD_QUERY, QUERY_MEASURE, first));
    fx.deliver(answerFrame(CMD_QUERY, QUERY_MEASURE, second));
    EXPECT_EQ(fx.listener.readings.size(), 1u);
    EXPECT_FALSE(fx.core.answerAwaited());

    StandardList list;
    fillStandards(list, 3);
    fx.useVersion("V6.1");
    ASSERT_EQ(fx.core.startStandardsUpload(list.asPointerArray()), LINK_STARTED);
    const InstrumentFrame frame0 = takeSent(fx);
    EXPECT_EQ(wake(fx), RerequestOutcome::AskedAgain);
    EXPECT_EQ(takeSent(fx).bytes, frame0.bytes);
    fx.deliver(answerTo(frame0));  // the late first answer
    const InstrumentFrame frame1 = takeSent(fx);
    EXPECT_EQ(frame1.argument(), 1);
    fx.deliver(answerTo(frame0));  // the repeat's answer
    EXPECT_TRUE(fx.transport.sent.empty()) << "standard 1 is not taken as written";
    fx.deliver(answerTo(frame1));
    EXPECT_EQ(fx.listener.acks, (std::vector<std::int32_t>{0, 1}));
    EXPECT_EQ(takeSent(fx).argument(), 2);
}

// The first answer was lost after all, and the answer then dropped as the
// surplus was the next frame's: that frame is asked again once, and the
// upload goes on at full pace after it.
TEST(RerequestTest, AnAnswerTakenForTheSurplusCostsOneRepeat) {
    LinkFixture fx(LinkPolicy::lumetra());
    fx.core.linkOpened(LINK_USB);
    fx.useVersion("V6.1");
    StandardList list;
    fillStandards(list, 4);
    ASSERT_EQ(fx.core.startStandardsUpload(list.asPointerArray()), LINK_STARTED);
    const InstrumentFrame frame0 = takeSent(fx);
    EXPECT_EQ(wake(fx), RerequestOutcome::AskedAgain);
    takeSent(fx);
    fx.deliver(answerTo(frame0));
    const InstrumentFrame frame1 = takeSent(fx);
    fx.deliver(answerTo(frame1));  // dropped as the surplus
    EXPECT_TRUE(fx.transport.sent.empty());
    EXPECT_EQ(wake(fx), RerequestOutcome::AskedAgain);
    EXPECT_EQ(takeSent(fx).bytes, frame1.bytes);
    fx.deliver(answerTo(frame1));
    const InstrumentFrame frame2 = takeSent(fx);
    fx.deliver(answerTo(frame2));  // taken at once
    EXPECT_EQ(fx.listener.acks, (std::vector<std::int32_t>{0, 1, 2}));
    EXPECT_EQ(takeSent(fx).argument(), 3);
    EXPECT_FALSE(fx.core.askingAgain());
}

}  // namespace
