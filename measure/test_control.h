#pragma once
// When the test page asks the instrument for a measurement: the three test
// modes, the single test, the timed run and the record limit. No widgets and
// no timers of its own: the page feeds it events (button pressed, interval
// elapsed, answer arrived, row refused) and carries out what each returns
// (start or stop the interval timer, show a caption); the measurement request
// goes out through the sender given at construction.
//
// A timed run sends its first request one interval after the button, and each
// later request one interval after the previous one or as soon as its answer
// arrives, whichever is later. The first request of a run goes without
// waiting for an earlier answer, also when the row ceiling shortened the run
// (such a run would otherwise wait for an answer to a request never made).
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace gloss {

enum class TestMode { CollectStandard = 0, ManualTest = 1, AutomaticTest = 2 };

// The link's view of the last request: none yet, sent, or answered.
enum class RequestState { None = 0, Sent = 1, Answered = 2 };

// What the test button says (the page maps each to its text).
enum class TestCaption {
    Test,               // 32803 "测试": standard collection and manual test
    StartRun,           // 32801 "启动连续测试": automatic mode chosen, or a run has ended
    StartRunAfterStop,  // 171 "启动连续测试": a run stopped by the button
    StopRunStarting,    // 172 "停止连续测试(<r>)": a run has started, <r> = remaining
    StopRun,            // 32802 "停止连续测试<r>": after each request of a run
};

enum class IntervalTimerAction { Keep, Start, Stop };

// What the page does after an event.
struct TestActions {
    IntervalTimerAction intervalTimer = IntervalTimerAction::Keep;  // Start restarts it
    std::optional<TestCaption> caption;                             // shown with remaining()
    friend bool operator==(const TestActions&, const TestActions&) = default;
};

inline constexpr int kRunRowCeiling = 1000;         // test rows a run may fill the page up to
inline constexpr int kUnlinkedRecordLimit = 10000;  // test rows with no instrument linked
inline constexpr int kV6V7RecordLimit = 100;        // test rows with a V6 or V7 instrument
inline constexpr int kDefaultRunInterval = 5;       // seconds
inline constexpr int kDefaultRunCount = 10;

// The most test rows the page holds: 10000 unlinked, 100 for a V6/V7
// instrument, else the instrument's records per standard.
int recordLimit(bool linked, std::string_view version, std::uint32_t recordsPerStandard);

class TestControl {
public:
    // send: issues the measurement request; false when nothing could be sent.
    explicit TestControl(std::function<bool()> send) : send_(std::move(send)) {}

    TestMode mode() const { return mode_; }
    int interval() const { return interval_; }  // seconds
    int intervalMs() const { return interval_ * 1000; }
    int count() const { return count_; }
    int remaining() const { return remaining_; }
    bool runActive() const { return remaining_ >= 1; }
    RequestState requestState() const { return requestState_; }
    // The interval has elapsed and the run waits for the previous answer.
    bool awaitingAnswer() const { return awaitingAnswer_; }
    bool modeButtonEnabled() const { return modeButtonEnabled_; }
    bool testButtonEnabled() const { return testButtonEnabled_; }

    // Mode commands; ignored during a run (the mode button is disabled then).
    // Automatic mode takes the run settings the user confirmed.
    TestActions selectMode(TestMode mode);
    TestActions selectAutomatic(int intervalSeconds, int count);
    bool modeChangeAllowed() const { return !runActive(); }

    // The test button, with the number of test rows on the page now.
    TestActions testPressed(int testRows);
    // The interval timer fired.
    TestActions intervalElapsed();
    // A measurement answer was handed to the page (after the page took the row).
    TestActions answerArrived();
    // The record limit refused a test row: the run's timing stops, its count stays.
    TestActions rowRefused();
    // The link opened or closed: an unanswered request no longer holds the button.
    void linkChanged() { testButtonEnabled_ = true; }

private:
    void request();
    TestActions nextRunRequest();

    std::function<bool()> send_;
    TestMode mode_ = TestMode::CollectStandard;
    int interval_ = kDefaultRunInterval;
    int count_ = kDefaultRunCount;
    int remaining_ = 0;
    bool firstOfRun_ = false;
    bool awaitingAnswer_ = false;
    RequestState requestState_ = RequestState::None;
    bool modeButtonEnabled_ = true;
    bool testButtonEnabled_ = true;
};

}  // namespace gloss
