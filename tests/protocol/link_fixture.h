/*
 * A test harness around LinkCore: it feeds the core byte frames as if they came from the
 * instrument and records every frame, timer call and listener callback the core makes in reply.
 * The helpers build the answer frames tests hand to deliver(). useVersion() answers the connect
 * exchange that a version answer starts, then wipes the records so a test begins from a settled
 * link.
 */
#pragma once
// A LinkCore wired to a transport and listener that only record, so tests can
// play the instrument frame by frame.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "protocol/bytes.h"
#include "protocol/link_core.h"

namespace gloss::testing {

struct RecordingTransport : LinkTransport {
    std::vector<InstrumentFrame> sent;
    // Counts of arm and stop calls, so a test can check that the answer time-out was left running
    // or was stopped.
    int armed = 0;
    int stopped = 0;
    void writeFrame(const InstrumentFrame& frame) override { sent.push_back(frame); }
    void armAnswerTimeout() override { ++armed; }
    void stopAnswerTimeout() override { ++stopped; }
    // A clock the test moves, and the re-request timer as the engine last set it.
    std::uint64_t nowMs = 1'000;
    // Empty while no re-request timer is armed. A test adds this delay to nowMs to reach the
    // moment the core asked to be woken.
    std::optional<std::uint32_t> rerequestInMs;
    std::uint64_t monotonicMs() override { return nowMs; }
    void armRerequestTimer(std::uint32_t ms) override { rerequestInMs = ms; }
    void stopRerequestTimer() override { rerequestInMs.reset(); }
};

struct RecordingListener : LinkListener {
    // Events are kept as short strings so a whole sequence can be checked with one vector
    // comparison.
    std::vector<std::string> events;
    std::vector<Reading> readings;
    std::vector<std::int32_t> acks;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> progress;
    void onReadProgress(std::uint32_t r, std::uint32_t t) override { progress.emplace_back(r, t); }
    void onReadDone() override { events.push_back("read-done"); }
    void onMeasurement(const Reading& r) override { readings.push_back(r); }
    void onIdentification(const std::string& model, const Payload&) override {
        events.push_back("id:" + model);
    }
    void onCalibration(bool ok) override { events.push_back(ok ? "calibrated" : "calibration-failed"); }
    void onUploadAck(std::int32_t n) override { acks.push_back(n); }
    void onUploadDone() override { events.push_back("upload-done"); }
    void onUploadFailed() override { events.push_back("upload-failed"); }
    void onNewStandardResult(NewStandardResult r) override {
        // The result goes in as its integer value, for example "new:2".
        events.push_back("new:" + std::to_string(int(r)));
    }
    void onProbeAnswer(std::uint8_t p) override { events.push_back("probe:" + std::to_string(p)); }
    void onAskingAgain(bool asking) override { events.push_back(asking ? "asking-again" : "answered-again"); }
    void onInstrumentClosedLink(LinkCloseReason r) override {
        events.push_back(r == LinkCloseReason::ExitLink ? "closed:exit" : "closed:notice");
    }
};

inline InstrumentFrame answerFrame(std::uint8_t cmd, std::uint16_t arg, const Payload& p = {}) {
    return buildFrame(cmd, arg, p);
}
inline InstrumentFrame textAnswer(Query q, const std::string& text) {
    Payload p{};
    // At most 32 characters are copied and the rest of the payload stays zero. A shorter text is
    // NUL-terminated, while a 32-character text fills the payload with no NUL.
    std::copy_n(text.begin(), std::min<std::size_t>(text.size(), 32), p.begin());
    return buildFrame(CMD_QUERY, q, p);
}
inline InstrumentFrame capacityAnswer(std::uint32_t standards, std::uint32_t records) {
    Payload p{};
    // Both counts are big-endian: standards in payload bytes 0-3, records per standard in bytes
    // 4-7.
    writeU32be(p.data(), standards);
    writeU32be(p.data() + 4, records);
    return buildFrame(CMD_QUERY, QUERY_CAPACITY, p);
}
inline InstrumentFrame uploadAnswer(std::uint8_t cmd, std::uint8_t code) {
    Payload p{};
    // The answer code goes in the first payload byte, with argument 0.
    p[0] = code;
    return buildFrame(cmd, 0, p);
}

struct LinkFixture {
    RecordingTransport transport;
    RecordingListener listener;
    LinkCore core;
    explicit LinkFixture(LinkPolicy policy) : core(policy, transport, listener) {}
    // Only the raw bytes go to the core, exactly as a port would pass them on.
    void deliver(const InstrumentFrame& f) { core.feed(f.bytes); }
    bool asked(Query q) const {
        return std::any_of(transport.sent.begin(), transport.sent.end(), [&](const InstrumentFrame& f) {
            // This matches any query frame sent since the last clear, whatever its payload.
            return f.command() == CMD_QUERY && f.argument() == q;
        });
    }
    // Answers the connect sequence that the version pulls, so nothing is left awaited.
    void useVersion(const std::string& version, Capacity cap = {}) {
        // Cleared first, so asked() sees only the requests that the version answer itself
        // triggers.
        transport.sent.clear();
        deliver(textAnswer(QUERY_VERSION, version));
        if (asked(QUERY_IDENTIFY))
            deliver(textAnswer(QUERY_IDENTIFY, "TR-380"));
        // A capacity is answered when the test passes one, even if the core did not ask for it.
        // With the default all-zero Capacity it is answered only when asked.
        if (cap.standards || asked(QUERY_CAPACITY))
            deliver(capacityAnswer(cap.standards, cap.recordsPerStandard));
        // The connect traffic and its events are dropped, so the test's checks see only what comes
        // after.
        transport.sent.clear();
        listener.events.clear();
    }
};

}  // namespace gloss::testing
