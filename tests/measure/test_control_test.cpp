// The test control engine driven by scripted events: each case is a run of
// events with what must hold after each.
#include "measure/test_control.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using namespace gloss;
using Timer = IntervalTimerAction;

// Each event names one call on TestControl, made by fire() below; LinkChanged is the only one
// whose call hands back no actions.
enum class Event { Press, Interval, Answer, Refuse, Collect, Manual, Automatic, LinkChanged };

// One event together with everything that must hold right after it: the actions returned, the
// running request count, the run's remaining count and the enabled state of both buttons.
struct Step {
    Event event;
    int rows = 0;  // Press: test rows on the page; Automatic: the count (interval 2 s)
    Timer timer = Timer::Keep;
    // Left empty when the event must return no caption; an empty value is compared like any other,
    // so it is an expectation and not a "don't care".
    std::optional<TestCaption> caption;
    int requests = 0;  // sent in total so far
    // Also fixes the expected runActive(): a run counts as active exactly while this is above
    // zero.
    int remaining = 0;
    bool modeButton = true;
    bool testButton = true;
};

// linkSends is what the send callback answers on every attempt, so false makes each request fail
// to go out.
struct Scenario {
    std::string name;
    bool linkSends;
    std::vector<Step> steps;
};

// Turns a step's event into the matching TestControl call and returns its actions; rows reaches
// only Press and Automatic. For LinkChanged a default TestActions comes back, so such a step
// expects Timer::Keep and no caption.
TestActions fire(TestControl& control, const Step& step) {
    switch (step.event) {
        case Event::Press:
            return control.testPressed(step.rows);
        case Event::Interval:
            return control.intervalElapsed();
        case Event::Answer:
            return control.answerArrived();
        case Event::Refuse:
            return control.rowRefused();
        case Event::Collect:
            return control.selectMode(TestMode::CollectStandard);
        case Event::Manual:
            return control.selectMode(TestMode::ManualTest);
        case Event::Automatic:
            return control.selectAutomatic(2, step.rows);
        case Event::LinkChanged:
            control.linkChanged();
            return {};
    }
    return {};
}

using C = TestCaption;
using E = Event;

// Worked numbers from the rows: a run of 10 pressed with 995 test rows on the page is cut to 5,
// and with 1000 or 1200 rows no run starts. The press sends nothing and the first interval sends
// the first request. An interval ending before the answer returns Stop, and the answer then sends
// the next request and returns Start; an answer arriving first sends nothing and the next interval
// sends.
const std::vector<Scenario> kScenarios = {
    {"ManualTestHoldsTheButtonUntilTheAnswer",
     true,
     {{E::Manual, 0, Timer::Keep, C::Test, 0, 0, true, true},
      {E::Press, 5, Timer::Keep, {}, 1, 0, true, false},
      {E::Answer, 0, Timer::Keep, {}, 1, 0, true, true},
      {E::Press, 6, Timer::Keep, {}, 2, 0, true, false},
      {E::LinkChanged, 0, Timer::Keep, {}, 2, 0, true, true}}},
    {"ARequestThatCannotBeSentKeepsTheButton",
     false,
     {{E::Collect, 0, Timer::Keep, C::Test, 0, 0, true, true},
      {E::Press, 0, Timer::Keep, {}, 1, 0, true, true}}},
    {"ARunOfThreeWaitsOneIntervalThenForEachAnswer",
     true,
     {{E::Automatic, 3, Timer::Keep, C::StartRun, 0, 0, true, true},
      {E::Press, 0, Timer::Start, C::StopRunStarting, 0, 3, false, true},
      {E::Interval, 0, Timer::Start, C::StopRun, 1, 2, false, true},
      // The interval passes before the answer: the run waits for it.
      {E::Interval, 0, Timer::Stop, {}, 1, 2, false, true},
      {E::Answer, 0, Timer::Start, C::StopRun, 2, 1, false, true},
      // The answer comes first: the request goes when the interval ends.
      {E::Answer, 0, Timer::Keep, {}, 2, 1, false, true},
      {E::Interval, 0, Timer::Stop, C::StartRun, 3, 0, true, true},
      {E::Answer, 0, Timer::Keep, {}, 3, 0, true, true}}},
    {"ARunOfOneShowsItsCountThenEnds",
     true,
     {{E::Automatic, 1, Timer::Keep, C::StartRun, 0, 0, true, true},
      {E::Press, 0, Timer::Start, C::StopRunStarting, 0, 1, false, true},
      {E::Interval, 0, Timer::Stop, C::StartRun, 1, 0, true, true}}},
    {"TheRowCeilingShortensARunAndItsFirstRequestStillGoes",
     true,
     {{E::Automatic, 10, Timer::Keep, C::StartRun, 0, 0, true, true},
      {E::Press, 995, Timer::Start, C::StopRunStarting, 0, 5, false, true},
      {E::Interval, 0, Timer::Start, C::StopRun, 1, 4, false, true}}},
    {"AFullPageStartsNoRun",
     true,
     {{E::Automatic, 10, Timer::Keep, C::StartRun, 0, 0, true, true},
      {E::Press, 1000, Timer::Stop, {}, 0, 0, true, true},
      {E::Press, 1200, Timer::Stop, {}, 0, 0, true, true}}},
    {"PressingDuringARunStopsItAndALateAnswerSendsNothing",
     true,
     {{E::Automatic, 5, Timer::Keep, C::StartRun, 0, 0, true, true},
      {E::Press, 0, Timer::Start, C::StopRunStarting, 0, 5, false, true},
      {E::Interval, 0, Timer::Start, C::StopRun, 1, 4, false, true},
      {E::Interval, 0, Timer::Stop, {}, 1, 4, false, true},
      {E::Press, 1, Timer::Stop, C::StartRunAfterStop, 1, 0, true, true},
      {E::Answer, 0, Timer::Keep, {}, 1, 0, true, true}}},
    {"TheRecordLimitStopsTheTimingButKeepsTheRun",
     true,
     {{E::Automatic, 5, Timer::Keep, C::StartRun, 0, 0, true, true},
      {E::Press, 0, Timer::Start, C::StopRunStarting, 0, 5, false, true},
      {E::Interval, 0, Timer::Start, C::StopRun, 1, 4, false, true},
      {E::Interval, 0, Timer::Stop, {}, 1, 4, false, true},
      {E::Refuse, 0, Timer::Stop, {}, 1, 4, false, true},
      {E::Answer, 0, Timer::Keep, {}, 1, 4, false, true},
      {E::Press, 100, Timer::Stop, C::StartRunAfterStop, 1, 0, true, true}}},
    {"ModesCannotChangeDuringARun",
     true,
     {{E::Automatic, 5, Timer::Keep, C::StartRun, 0, 0, true, true},
      {E::Press, 0, Timer::Start, C::StopRunStarting, 0, 5, false, true},
      {E::Manual, 0, Timer::Keep, {}, 0, 5, false, true},
      {E::Automatic, 7, Timer::Keep, {}, 0, 5, false, true},
      {E::Press, 0, Timer::Stop, C::StartRunAfterStop, 0, 0, true, true},
      {E::Manual, 0, Timer::Keep, C::Test, 0, 0, true, true}}},
};

class TestControlScenario : public ::testing::TestWithParam<Scenario> {};

// Runs one scenario against a fresh TestControl and checks every expectation after every step, the
// trace naming the step that failed.
TEST_P(TestControlScenario, StepByStep) {
    const Scenario& scenario = GetParam();
    int sent = 0;
    // The callback counts every attempt, failed ones included, which is why a send the link
    // refuses still shows requests 1; both captures are by reference and outlive control.
    TestControl control([&] {
        ++sent;
        return scenario.linkSends;
    });
    for (std::size_t i = 0; i < scenario.steps.size(); ++i) {
        const Step& step = scenario.steps[i];
        SCOPED_TRACE("step " + std::to_string(i));
        const TestActions actions = fire(control, step);
        EXPECT_EQ(actions.intervalTimer, step.timer);
        EXPECT_EQ(actions.caption, step.caption);
        EXPECT_EQ(sent, step.requests);
        EXPECT_EQ(control.remaining(), step.remaining);
        EXPECT_EQ(control.runActive(), step.remaining > 0);
        EXPECT_EQ(control.modeButtonEnabled(), step.modeButton);
        EXPECT_EQ(control.testButtonEnabled(), step.testButton);
    }
}

// The scenario name becomes the test's name, so each must stay unique and made only of letters,
// digits and underscores, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(Runs, TestControlScenario, ::testing::ValuesIn(kScenarios),
                         [](const auto& param) { return param.param.name; });

// The state goes None, Sent, Answered as a request and its answer pass, and falls back to None
// when a press cannot send.
TEST(TestControl, RequestStatesFollowTheLink) {
    bool sends = true;
    TestControl control([&] { return sends; });
    EXPECT_EQ(control.requestState(), RequestState::None);
    control.selectMode(TestMode::ManualTest);
    control.testPressed(0);
    EXPECT_EQ(control.requestState(), RequestState::Sent);
    control.answerArrived();
    EXPECT_EQ(control.requestState(), RequestState::Answered);
    // sends is captured by reference, so flipping it changes what the already built control's
    // callback answers.
    sends = false;
    control.testPressed(1);
    EXPECT_EQ(control.requestState(), RequestState::None);
}

// Defaults are a 5 s interval and a count of 10; interval() keeps seconds while intervalMs() gives
// milliseconds, 3 becoming 3000.
TEST(TestControl, AutomaticModeKeepsItsSettings) {
    TestControl control([] { return true; });
    EXPECT_EQ(control.interval(), 5);
    EXPECT_EQ(control.count(), 10);
    control.selectAutomatic(3, 7);
    EXPECT_EQ(control.mode(), TestMode::AutomaticTest);
    EXPECT_EQ(control.intervalMs(), 3000);
    EXPECT_EQ(control.count(), 7);
    control.selectMode(TestMode::CollectStandard);
    EXPECT_EQ(control.mode(), TestMode::CollectStandard);
    EXPECT_EQ(control.count(), 7) << "settings outlive the mode";
}

struct LimitCase {
    bool linked;
    const char* version;
    std::uint32_t records;
    int limit;
};

// From the table: without a link the limit is 10,000 whatever the records; versions starting V6 or
// V7 in either case give 100; V8 and XV7 take the records value itself, 0 included, and
// 4,000,000,000 is cut to 1,000,000.
TEST(RecordLimit, ByLinkAndGeneration) {
    const LimitCase cases[] = {
        {false, "V7.10", 50, 10000},        {true, "V6.0", 5000, 100}, {true, "v7.02", 5000, 100},
        {true, "V8.01", 500, 500},          {true, "V8.01", 0, 0},     {true, "XV7", 300, 300},
        {true, "V8", 4000000000u, 1000000},
    };
    for (const LimitCase& c : cases) {
        EXPECT_EQ(recordLimit(c.linked, c.version, c.records), c.limit) << c.version << " " << c.records;
    }
}

}  // namespace
