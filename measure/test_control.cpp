/*
 * Sets the test page's record limit and drives its measurement requests. Each event method updates
 * the mode, the run's remaining count and the request state, then returns the timer action and
 * caption the page carries out. Requests go out only through request, and within a run only
 * nextRunRequest sends and counts down.
 */
#include "measure/test_control.h"

#include <algorithm>

namespace gloss {

int recordLimit(bool linked, std::string_view version, std::uint32_t recordsPerStandard) {
    if (!linked) {
        return kUnlinkedRecordLimit;
    }
    for (std::string_view prefix : {"V6", "v6", "V7", "v7"}) {
        if (version.starts_with(prefix)) {
            return kV6V7RecordLimit;
        }
    }
    // The cap keeps the conversion to int from overflowing.
    return int(std::min<std::uint32_t>(recordsPerStandard, 1000000));
}

void TestControl::request() {
    // Sent is set before the call so that a send that fails can put it back to None.
    requestState_ = RequestState::Sent;
    if (!send_ || !send_()) {
        // Nothing was sent, so no answer will come to enable the button again.
        requestState_ = RequestState::None;
    }
}

TestActions TestControl::selectMode(TestMode mode) {
    if (runActive()) {
        return {};
    }
    if (mode == TestMode::AutomaticTest) {
        // The interval and count kept from the last confirmed run are used again.
        return selectAutomatic(interval_, count_);
    }
    mode_ = mode;
    return {IntervalTimerAction::Keep, TestCaption::Test};
}

TestActions TestControl::selectAutomatic(int intervalSeconds, int count) {
    if (runActive()) {
        return {};
    }
    // An interval under one second becomes one second.
    interval_ = std::max(1, intervalSeconds);
    count_ = count;
    mode_ = TestMode::AutomaticTest;
    return {IntervalTimerAction::Keep, TestCaption::StartRun};
}

TestActions TestControl::testPressed(int testRows) {
    if (mode_ != TestMode::AutomaticTest) {
        request();
        // Enabled again by the answer (or when the link closes or opens).
        testButtonEnabled_ = requestState_ != RequestState::Sent;
        return {};
    }
    awaitingAnswer_ = false;
    modeButtonEnabled_ = true;
    if (runActive()) {
        remaining_ = 0;
        return {IntervalTimerAction::Stop, TestCaption::StartRunAfterStop};
    }
    // The run never fills the page past the ceiling: with count 10 and 995 test rows it makes 5
    // requests; with 1000 rows nothing starts.
    remaining_ = std::min(count_, kRunRowCeiling - testRows);
    if (remaining_ <= 0) {
        remaining_ = 0;
        return {IntervalTimerAction::Stop, std::nullopt};
    }
    firstOfRun_ = true;
    modeButtonEnabled_ = false;
    return {IntervalTimerAction::Start, TestCaption::StopRunStarting};
}

TestActions TestControl::intervalElapsed() {
    if (!runActive()) {
        return {IntervalTimerAction::Stop, std::nullopt};
    }
    // A later tick waits for the answer instead of stacking requests; answerArrived then sends at
    // once.
    if (requestState_ != RequestState::Answered && !firstOfRun_) {
        awaitingAnswer_ = true;
        return {IntervalTimerAction::Stop, std::nullopt};
    }
    return nextRunRequest();
}

TestActions TestControl::answerArrived() {
    requestState_ = RequestState::Answered;
    testButtonEnabled_ = true;
    if (!awaitingAnswer_) {
        return {};
    }
    return nextRunRequest();
}

TestActions TestControl::rowRefused() {
    awaitingAnswer_ = false;
    return {IntervalTimerAction::Stop, std::nullopt};
}

TestActions TestControl::nextRunRequest() {
    awaitingAnswer_ = false;
    firstOfRun_ = false;
    request();
    // The last request (remaining 1 to 0) stops the timer; otherwise Start restarts it, so the
    // next interval counts from this request.
    --remaining_;
    if (remaining_ <= 0) {
        remaining_ = 0;
        modeButtonEnabled_ = true;
        return {IntervalTimerAction::Stop, TestCaption::StartRun};
    }
    return {IntervalTimerAction::Start, TestCaption::StopRun};
}

}  // namespace gloss
