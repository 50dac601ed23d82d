#pragma once
// The link engine both deliverables share: it gathers received bytes into
// frames, interprets answers, runs the connect sequence, the memory read, both
// uploads and the new-standard request. It does no I/O and owns no thread;
// the deliverable's transport feeds it bytes and carries out its requests
// through LinkTransport, and learns what happened through LinkListener.
// Not thread-safe: callers serialise every call.
//
// A listener call may re-enter the engine (a host's handler ends the upload,
// starts a read, closes or reopens the link). Whatever the engine does after a
// notification happens only when the link and the exchange it belongs to are
// still the ones that raised it.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "protocol/frame.h"
#include "protocol/frame_gatherer.h"
#include "protocol/geometry.h"
#include "protocol/link_messages.h"
#include "protocol/link_policy.h"
#include "protocol/memory_read_plan.h"
#include "protocol/standard_list.h"

namespace gloss {

class LinkTransport {
public:
    virtual ~LinkTransport() = default;
    virtual void writeFrame(const InstrumentFrame& frame) = 0;  // one write of 38 bytes
    virtual void armAnswerTimeout() = 0;                        // (re)start timer 888
    virtual void stopAnswerTimeout() = 0;
    // Asking again (a policy with repeats, see RerequestPolicy): the engine
    // reads this clock and has LinkCore::rerequestDue() called once `ms` have
    // passed. A transport whose policy never asks again needs neither.
    virtual std::uint64_t monotonicMs() { return 0; }
    virtual void armRerequestTimer(std::uint32_t /*ms*/) {}
    virtual void stopRerequestTimer() {}
};

enum class LinkCloseReason { DisconnectNotice, ExitLink };

class LinkListener {
public:
    virtual ~LinkListener() = default;
    virtual void onReadProgress(std::uint32_t /*received*/, std::uint32_t /*total*/) {}
    virtual void onReadDone() {}
    virtual void onMeasurement(const Reading& /*reading*/) {}
    virtual void onIdentification(const std::string& /*model*/, const Payload& /*payload*/) {}
    virtual void onCapacity(const Capacity& /*capacity*/) {}  // the last answer of the connect sequence
    virtual void onCalibration(bool /*succeeded*/) {}
    virtual void onUploadAck(std::int32_t /*acknowledged*/) {}
    virtual void onUploadDone() {}
    // The upload ended without completing (second rejection or an instrument
    // error); nothing more is sent. Lumetra tells the user; Nivora's hosts are
    // not told.
    virtual void onUploadFailed() {}
    virtual void onNewStandardResult(NewStandardResult /*result*/) {}
    virtual void onProbeAnswer(std::uint8_t /*port*/) {}
    // True once a request is sent again for want of an answer, false when
    // every request asked again has its answer (not told when the link ends).
    virtual void onAskingAgain(bool /*asking*/) {}
    // The instrument ended the link; the core already set the link state to 0.
    // The transport closes (or forgets) its port.
    virtual void onInstrumentClosedLink(LinkCloseReason /*reason*/) {}
};

// Results of starting an exchange (0 = started or already running).
enum LinkStartResult : int {
    LINK_STARTED = 0,
    LINK_NO_GEOMETRY = -3,     // version string selects no memory layout
    LINK_IMAGE_UNUSABLE = -4,  // V8 capacity that cannot be laid out or held
};

enum class RerequestOutcome {
    Waiting,     // nothing was due yet, or what is awaited is never asked again
    AskedAgain,  // a request was sent again
    LinkLost,    // the last repeat stayed unanswered: the link state has been reset
};

enum class UploadKind { Standards, StandardsWithRecords };
enum class UploadState { Idle = 0, Sending = 1, Complete = 2, Failed = 3 };

class LinkCore {
public:
    LinkCore(LinkPolicy policy, LinkTransport& transport, LinkListener& listener);

    const LinkPolicy& policy() const { return policy_; }

    // Link lifecycle, driven by the transport. Both start every link clean:
    // no read, no upload (the host's list is forgotten), no answer awaited.
    void linkOpened(LinkState kind);  // port opened: state = kind, gathering restarts
    void linkLost();                  // state 0, exchanges abandoned, answer time-out stopped
    // Timer 888 fired. True when an answer was still awaited: the link counts as
    // lost and its state has been reset (the transport closes or keeps its port).
    bool answerTimeoutExpired();
    // The re-request timer fired: sends again what has been awaited for a
    // silence, or ends the link when its repeats are used up (the transport
    // then closes or keeps its port, as after the answer time-out).
    RerequestOutcome rerequestDue();
    // Back to the state of a new engine (no link, version "v6.0", no capacity,
    // empty list); the image buffer keeps its memory for the next read.
    void reset();

    // Received bytes, in any pieces. Bytes that follow a frame after which the
    // link ended (or was replaced) are dropped.
    void feed(std::span<const std::uint8_t> bytes);
    // One whole frame (isWholeFrame), as a FrameGatherer yields it: a frame
    // that is not whole never answers a request, which then waits for the
    // answer time-out.
    void handleFrame(const InstrumentFrame& frame);

    // Requests: each sends one frame.
    void requestVersion() { send(queryFrame(QUERY_VERSION)); }
    void requestIdentification() { send(queryFrame(QUERY_IDENTIFY)); }
    void requestCapacity() {
        capacityAsked_ = true;
        send(queryFrame(QUERY_CAPACITY));
    }
    void requestMeasurement() { send(queryFrame(QUERY_MEASURE)); }
    void requestCalibration() { send(queryFrame(QUERY_CALIBRATE)); }
    void sendNewStandard(std::span<const std::uint8_t, 28> entry) { send(newStandardFrame(entry)); }
    void sendProbe(std::uint8_t portLowByte) { send(probeFrame(portLowByte)); }

    // Memory read, in the order the policy names (see memory_read_plan.h).
    int startMemoryRead();
    void rerequestBlock();  // asks again for the awaited block while a read runs
    // Abandons a running read and keeps the link: no further block is asked
    // for, the awaited block's answer is ignored when it still comes, and the
    // next read starts at block 0. The list stays as the last complete read
    // left it. True when a read was running.
    bool cancelMemoryRead();
    bool isReading() const { return reading_; }
    std::uint32_t nextBlock() const { return readPlan_.current(); }
    // What the awaited block is read for; inside onReadProgress, what the
    // block just reported was read for.
    ReadPhase readPhase() const { return readPlan_.phase(); }
    // The blocks read; those a short read skipped hold 0.
    std::span<const std::uint8_t> image() const { return {image_.data(), imageBytes_}; }

    // Uploads. The engine reads the source until it sends the end frame (its
    // own or the end call's), the link ends or a new link starts; from then on
    // the source is never touched again.
    int startStandardsUpload(const PointerArray* source, std::uint32_t firstIndex = 0);
    int startRecordsUpload(const PointerArray* source);
    void endStandardsUpload();
    void endRecordsUpload();
    bool standardsUploadActive() const { return standardsBusy_; }
    bool recordsUploadActive() const { return recordsBusy_; }
    UploadState uploadState() const { return uploadState_; }

    // What the link knows. Version, model and capacity are the last answers,
    // kept from link to link.
    LinkState linkState() const { return linkState_; }
    bool isLinked() const { return linkState_ != LINK_NONE; }
    // Changes whenever a link opens or ends: a frame of an older link is not
    // interpreted once its link has gone.
    std::uint64_t linkEpoch() const { return linkEpoch_; }
    const std::string& version() const { return version_; }
    const std::string& model() const { return model_; }
    bool singleAngle() const { return singleAngle_; }
    bool vk300() const { return vk300_; }
    Capacity capacity() const { return capacity_; }
    // The memory layout reads and uploads use, from answers of the current
    // link only: another meter plugged in is never read with the layout of
    // the one before. No version answer yet: none. A V8 layout waits for the
    // capacity answer once the capacity was asked; never asked (as on a
    // Bluetooth link), the capacity is 0 standards, an empty memory.
    std::optional<Geometry> geometry() const;
    std::uint8_t probePort() const { return probePort_; }
    // Some request still awaits its answer. Every awaited request is tracked
    // on its own: an answer settles only the request it belongs to.
    bool answerAwaited() const { return !awaited_.empty(); }
    bool askingAgain() const { return askingAgain_; }
    bool holdsUploadSource() const { return source_ != nullptr; }
    const StandardList& standards() const { return standards_; }
    StandardList& standards() { return standards_; }

private:
    struct AwaitedAnswer {
        InstrumentFrame request;
        std::uint32_t key;
        std::uint64_t sentAtMs;  // when last sent
        int repeats;
        int surplusDropped;  // same-kind answers dropped as surplus while this one waited
    };
    // Late answers to a request that was asked again: the next ones of that
    // kind in a short while are dropped, so that nothing is taken twice.
    struct SurplusAnswer {
        std::uint32_t key;
        int count;
        std::uint64_t untilMs;
    };

    void send(const InstrumentFrame& frame);
    bool repeatable(const AwaitedAnswer& awaited) const;
    std::uint32_t silenceMs(const AwaitedAnswer& awaited) const;
    bool dropSurplus(std::uint32_t key);
    void settleAwaited(std::uint32_t key);
    void scheduleRerequest();
    void forgetAwaited();
    void abandonExchanges();
    void forgetUploadSource();
    void finishEmptyRead();
    void handleBlock(const InstrumentFrame& frame);
    void handleUploadAnswer(const InstrumentFrame& frame);
    void sendStandardFrame();
    void sendRecordsFrame();
    std::uint32_t uploadMaximum() const;
    int sourceCount() const;
    const StandardItem* sourceItem(std::uint32_t i) const;

    LinkPolicy policy_;
    LinkTransport& transport_;
    LinkListener& listener_;
    FrameGatherer gatherer_;

    LinkState linkState_ = LINK_NONE;
    std::uint64_t linkEpoch_ = 0;         // changes whenever a link opens or ends
    std::uint64_t uploadSerial_ = 0;      // changes whenever an upload starts, ends or is abandoned
    std::vector<AwaitedAnswer> awaited_;  // in the order sent
    std::vector<SurplusAnswer> surplus_;
    std::uint32_t smoothedAnswerMs_ = 0;  // this link's answer time; 0 before the first
    std::uint32_t lastAnswerMs_ = 0;
    bool askingAgain_ = false;
    std::string version_{kInitialVersion};
    std::string model_;
    bool singleAngle_ = false;
    bool vk300_ = false;
    Capacity capacity_;
    // Which of the answers above came on the current link (since linkOpened).
    bool versionAnswered_ = false;
    bool capacityAsked_ = false;
    bool capacityAnswered_ = false;
    std::uint8_t probePort_ = 0;

    std::vector<std::uint8_t> image_;  // grows to the largest image read; never cleared
    std::size_t imageBytes_ = 0;       // the current read's image
    bool reading_ = false;
    MemoryReadPlan readPlan_;
    std::uint64_t readSerial_ = 0;  // changes whenever a read starts, ends or is abandoned
    StandardList standards_;

    const PointerArray* source_ = nullptr;
    UploadKind uploadKind_ = UploadKind::Standards;
    UploadState uploadState_ = UploadState::Idle;
    std::uint32_t uploadIndex_ = 0;
    std::uint32_t recordNumber_ = 0;
    bool recordPhase_ = false;
    std::int32_t acknowledged_ = 0;
    int retryBudget_;
    bool standardsBusy_ = false;
    bool recordsBusy_ = false;
    InstrumentFrame lastUploadFrame_{};
};

}  // namespace gloss
