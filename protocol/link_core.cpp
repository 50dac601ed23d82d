#include "protocol/link_core.h"

#include <algorithm>
#include <cstring>

#include "protocol/bytes.h"
#include "protocol/debug_log.h"

namespace gloss {

LinkCore::LinkCore(LinkPolicy policy, LinkTransport& transport, LinkListener& listener)
    : policy_(policy), transport_(transport), listener_(listener), retryBudget_(policy.initialRetryBudget) {}

namespace {

// What ties an answer to its request: the command, and for queries and
// block reads the argument (an upload's answer carries no frame number).
std::uint32_t answerKey(const InstrumentFrame& frame) {
    const std::uint8_t command = frame.command();
    const bool byArgument = command == CMD_QUERY || command == CMD_READ_BLOCK;
    return std::uint32_t(command) << 16 | (byArgument ? frame.argument() : 0u);
}

constexpr std::uint32_t kMeasurementKey = std::uint32_t(CMD_QUERY) << 16 | QUERY_MEASURE;

}  // namespace

void LinkCore::send(const InstrumentFrame& frame) {
    debugFrame(">>", frame.bytes);
    transport_.writeFrame(frame);
    if (!commandAwaitsAnswer(frame.command()))
        return;
    const std::uint64_t now = policy_.rerequest.enabled() ? transport_.monotonicMs() : 0;
    // The same request again (a host asking for a lost answer itself) still
    // awaits one answer.
    const auto same = std::find_if(awaited_.begin(), awaited_.end(),
                                   [&](const AwaitedAnswer& a) { return a.request.bytes == frame.bytes; });
    if (same != awaited_.end())
        same->sentAtMs = now;
    else
        awaited_.push_back(AwaitedAnswer{frame, answerKey(frame), now, 0, 0});
    transport_.armAnswerTimeout();
    scheduleRerequest();
}

// ---- answers awaited, and asking again ----

bool LinkCore::repeatable(const AwaitedAnswer& awaited) const {
    if (!policy_.rerequest.enabled())
        return false;
    switch (awaited.request.command()) {
        case CMD_READ_BLOCK:
        case CMD_WRITE_STANDARD:
        case CMD_WRITE_STANDARD_RECORDS:
            return true;
        case CMD_QUERY:
            if (awaited.request.argHigh() != 0)
                return false;
            switch (awaited.request.argLow()) {
                case QUERY_VERSION:
                case QUERY_IDENTIFY:
                case QUERY_CAPACITY:
                    return true;
                case QUERY_MEASURE:
                    return policy_.rerequest.repeatMeasurement;
                default:
                    return false;  // a calibration above all
            }
        default:
            return false;
    }
}

std::uint32_t LinkCore::silenceMs(const AwaitedAnswer& awaited) const {
    const RerequestPolicy& r = policy_.rerequest;
    // The last answer counts at once: a line that turned slow is not asked
    // again while its answers are still on their way.
    const std::uint32_t answerMs = std::max(smoothedAnswerMs_, lastAnswerMs_);
    std::uint32_t ms = std::max(r.minSilenceMs, r.silenceAnswerTimes * answerMs);
    if (awaited.key == kMeasurementKey)
        ms = std::max(ms, r.measurementSilenceMs);
    return ms;
}

bool LinkCore::dropSurplus(std::uint32_t key) {
    if (surplus_.empty())
        return false;
    const std::uint64_t now = transport_.monotonicMs();
    std::erase_if(surplus_, [&](const SurplusAnswer& s) { return s.untilMs <= now; });
    const auto it =
        std::find_if(surplus_.begin(), surplus_.end(), [&](const SurplusAnswer& s) { return s.key == key; });
    if (it == surplus_.end())
        return false;
    if (--it->count == 0)
        surplus_.erase(it);
    // Perhaps it was the answer of a request of that kind sent since: that
    // one is asked again without leaving a surplus of its own.
    for (AwaitedAnswer& a : awaited_)
        if (a.key == key) {
            ++a.surplusDropped;
            break;
        }
    debugTrace("surplus answer dropped");
    return true;
}

// An answer settles the oldest request of its kind; one that belongs to none
// leaves every time-out running.
void LinkCore::settleAwaited(std::uint32_t key) {
    const auto it =
        std::find_if(awaited_.begin(), awaited_.end(), [&](const AwaitedAnswer& a) { return a.key == key; });
    if (it == awaited_.end())
        return;
    if (policy_.rerequest.enabled()) {
        const std::uint64_t now = transport_.monotonicMs();
        if (it->repeats == 0) {
            // Measurements and calibrations take the meter's own time, not the line's.
            if (repeatable(*it) && it->key != kMeasurementKey) {
                const auto sample = std::uint32_t(std::min<std::uint64_t>(now - it->sentAtMs, 60'000));
                lastAnswerMs_ = sample;
                smoothedAnswerMs_ =
                    smoothedAnswerMs_ == 0 ? std::max(sample, 1u) : (7 * smoothedAnswerMs_ + sample + 7) / 8;
            }
        } else if (const int late = it->repeats - it->surplusDropped; late > 0) {
            surplus_.push_back(SurplusAnswer{key, late, now + silenceMs(*it)});
        }
    }
    awaited_.erase(it);
    if (awaited_.empty())
        transport_.stopAnswerTimeout();
    scheduleRerequest();
}

void LinkCore::scheduleRerequest() {
    if (!policy_.rerequest.enabled())
        return;
    std::optional<std::uint64_t> due;
    for (const AwaitedAnswer& a : awaited_)
        if (repeatable(a))
            due = std::min(due.value_or(UINT64_MAX), a.sentAtMs + silenceMs(a));
    if (!due) {
        transport_.stopRerequestTimer();
    } else {
        const std::uint64_t now = transport_.monotonicMs();
        transport_.armRerequestTimer(
            std::uint32_t(std::min<std::uint64_t>(*due > now ? *due - now : 0, UINT32_MAX)));
    }
    const bool asking =
        std::any_of(awaited_.begin(), awaited_.end(), [](const AwaitedAnswer& a) { return a.repeats > 0; });
    if (askingAgain_ && !asking) {
        askingAgain_ = false;
        listener_.onAskingAgain(false);
    }
}

RerequestOutcome LinkCore::rerequestDue() {
    if (!policy_.rerequest.enabled() || awaited_.empty())
        return RerequestOutcome::Waiting;
    const std::uint64_t now = transport_.monotonicMs();
    bool asked = false;
    for (AwaitedAnswer& a : awaited_) {
        if (!repeatable(a) || now < a.sentAtMs + silenceMs(a))
            continue;
        if (a.repeats >= policy_.rerequest.maxRepeats) {
            debugTrace("no answer after %d repeats: link lost", a.repeats);
            linkLost();
            return RerequestOutcome::LinkLost;
        }
        ++a.repeats;
        a.sentAtMs = now;
        debugTrace("no answer: asking again (%d)", a.repeats);
        debugFrame(">>", a.request.bytes);
        transport_.writeFrame(a.request);
        asked = true;
    }
    scheduleRerequest();
    if (asked && !askingAgain_) {
        askingAgain_ = true;
        listener_.onAskingAgain(true);
    }
    return asked ? RerequestOutcome::AskedAgain : RerequestOutcome::Waiting;
}

void LinkCore::forgetAwaited() {
    awaited_.clear();
    surplus_.clear();
    askingAgain_ = false;
    if (policy_.rerequest.enabled())
        transport_.stopRerequestTimer();
}

void LinkCore::linkOpened(LinkState kind) {
    abandonExchanges();
    linkState_ = kind;
    ++linkEpoch_;
    gatherer_.reset();
    smoothedAnswerMs_ = 0;
    lastAnswerMs_ = 0;
    // The port may now lead to another meter.
    versionAnswered_ = false;
    capacityAsked_ = false;
    capacityAnswered_ = false;
}

std::optional<Geometry> LinkCore::geometry() const {
    if (!versionAnswered_)
        return std::nullopt;
    const auto generation = generationOf(version_);
    if (!generation)
        return std::nullopt;
    // Only a V8 layout depends on the capacity; one asked for is waited for.
    const bool v8 = *generation == Generation::V8;
    if (v8 && capacityAsked_ && !capacityAnswered_)
        return std::nullopt;
    return geometryFor(*generation, v8 && capacityAnswered_ ? capacity_ : Capacity{});
}

void LinkCore::linkLost() {
    abandonExchanges();
    linkState_ = LINK_NONE;
    ++linkEpoch_;
    transport_.stopAnswerTimeout();
}

// A read or upload never carries over into another link: its answers may be
// lost with the old port, or arrive on the new one out of turn.
void LinkCore::abandonExchanges() {
    reading_ = false;
    ++readSerial_;
    readPlan_.clear();
    imageBytes_ = 0;  // the buffer stays for the next read
    forgetAwaited();
    forgetUploadSource();
    standardsBusy_ = false;
    recordsBusy_ = false;
    if (uploadState_ == UploadState::Sending)
        uploadState_ = UploadState::Idle;
}

void LinkCore::forgetUploadSource() {
    source_ = nullptr;
    ++uploadSerial_;
}

void LinkCore::reset() {
    linkLost();
    gatherer_.reset();
    version_ = std::string(kInitialVersion);
    model_.clear();
    singleAngle_ = false;
    vk300_ = false;
    capacity_ = Capacity{};
    versionAnswered_ = false;
    capacityAsked_ = false;
    capacityAnswered_ = false;
    probePort_ = 0;
    standards_.clear();
    uploadKind_ = UploadKind::Standards;
    uploadState_ = UploadState::Idle;
    uploadIndex_ = 0;
    recordNumber_ = 0;
    recordPhase_ = false;
    acknowledged_ = 0;
    retryBudget_ = policy_.initialRetryBudget;
    lastUploadFrame_ = InstrumentFrame{};
}

bool LinkCore::answerTimeoutExpired() {
    if (awaited_.empty())
        return false;
    linkLost();
    return true;
}

void LinkCore::feed(std::span<const std::uint8_t> bytes) {
    const std::uint64_t epoch = linkEpoch_;
    gatherer_.feed(bytes, [&](const InstrumentFrame& f) {
        handleFrame(f);
        return linkEpoch_ == epoch;
    });
}

void LinkCore::handleFrame(const InstrumentFrame& frame) {
    debugFrame("<<", frame.bytes);
    // A block answer with no read running (a cancelled read's late answer)
    // answers nothing: a request sent since still awaits its own answer.
    if (frame.command() == CMD_READ_BLOCK && !reading_)
        return;
    const std::uint32_t key = answerKey(frame);
    if (dropSurplus(key))
        return;
    const std::uint64_t settling = linkEpoch_;
    settleAwaited(key);
    if (settling != linkEpoch_)
        return;  // the link ended from the notification

    switch (frame.command()) {
        case CMD_QUERY: {
            if (frame.isEndMarker()) {
                if (linkState_ == LINK_BLUETOOTH) {
                    linkLost();
                    listener_.onInstrumentClosedLink(LinkCloseReason::DisconnectNotice);
                }
                return;
            }
            if (frame.argHigh() != 0)
                return;
            const std::uint8_t* p = frame.payload();
            switch (frame.argLow()) {
                case QUERY_VERSION:
                    version_ = payloadText(p, kPayloadSize);
                    versionAnswered_ = true;
                    if (policy_.versionPullsIdentification)
                        requestIdentification();
                    break;
                case QUERY_IDENTIFY: {
                    model_ = payloadText(p, kPayloadSize);
                    singleAngle_ = model_ == "TR-300";
                    const std::uint64_t epoch = linkEpoch_;
                    const bool vk300 = std::memcmp(p, "vk300", 5) == 0;
                    listener_.onIdentification(model_, frame.payloadCopy());
                    // Set after the notification: hosts still see the previous flag while handling it.
                    vk300_ = vk300;
                    if (epoch != linkEpoch_)
                        return;  // the link ended from the notification
                    if (policy_.identificationPullsCapacity)
                        requestCapacity();
                    if (policy_.identificationPullsVersion)
                        requestVersion();
                    break;
                }
                case QUERY_CAPACITY:
                    capacity_ = Capacity{readU32be(p), readU32be(p + 4)};
                    capacityAnswered_ = true;
                    listener_.onCapacity(capacity_);
                    break;
                case QUERY_CALIBRATE:
                    listener_.onCalibration(p[0] == 1);
                    break;
                case QUERY_MEASURE:
                    listener_.onMeasurement(
                        convertMeasurement(frame, policy_.measurementLimits, policy_.tenthCut));
                    break;
                default:
                    break;
            }
            return;
        }
        case CMD_READ_BLOCK:
            handleBlock(frame);
            return;
        case CMD_WRITE_STANDARD:
        case CMD_WRITE_STANDARD_RECORDS:
            handleUploadAnswer(frame);
            return;
        case CMD_PROBE_PORT:
            probePort_ = frame.argLow();
            listener_.onProbeAnswer(probePort_);
            return;
        case CMD_NEW_STANDARD:
            listener_.onNewStandardResult(newStandardResultOf(frame));
            return;
        case CMD_EXIT_LINK:
            debugTrace("Exit Translater!");
            linkLost();
            listener_.onInstrumentClosedLink(LinkCloseReason::ExitLink);
            return;
        default:
            return;
    }
}

// ---- memory read ----

int LinkCore::startMemoryRead() {
    if (reading_)
        return LINK_STARTED;
    const auto g = geometry();
    if (!g)
        return LINK_NO_GEOMETRY;
    // Compared in 64 bits before anything is allocated or indexed.
    if (g->imageSize > policy_.maxImageBytes)
        return LINK_IMAGE_UNUSABLE;
    if (g->imageSize == 0) {
        finishEmptyRead();
        return LINK_STARTED;
    }
    imageBytes_ = std::size_t(g->imageSize);
    if (image_.size() < imageBytes_)
        image_.resize(imageBytes_);
    readPlan_.start(policy_.memoryRead, *g);
    ++readSerial_;
    // A full read writes every block before the image is read; a short one
    // leaves the blocks it skips, which must not hold an earlier meter's bytes.
    if (readPlan_.phase() != ReadPhase::Blocks)
        std::fill_n(image_.begin(), imageBytes_, std::uint8_t(0));
    reading_ = true;
    send(blockReadFrame(std::uint16_t(readPlan_.current())));
    return LINK_STARTED;
}

// A V8 instrument that names no standards (or was never asked, as over
// Bluetooth) has nothing to read: the read ends at once with an empty list.
void LinkCore::finishEmptyRead() {
    imageBytes_ = 0;
    standards_.clear();
    listener_.onReadDone();
}

void LinkCore::rerequestBlock() {
    if (reading_)
        send(blockReadFrame(std::uint16_t(readPlan_.current())));
}

bool LinkCore::cancelMemoryRead() {
    if (!reading_)
        return false;
    reading_ = false;
    ++readSerial_;
    readPlan_.clear();
    imageBytes_ = 0;
    // Other requests still wait for their answers.
    std::erase_if(awaited_, [](const AwaitedAnswer& a) { return a.request.command() == CMD_READ_BLOCK; });
    if (awaited_.empty())
        transport_.stopAnswerTimeout();
    scheduleRerequest();
    return true;
}

void LinkCore::handleBlock(const InstrumentFrame& frame) {
    // An answer for another block (or none awaited) is ignored; the read then
    // waits for the answer time-out.
    const std::uint32_t block = readPlan_.current();
    if (!reading_ || frame.argument() != block)
        return;
    if ((std::size_t(block) + 1) * kBlockBytes > imageBytes_)
        return;
    std::memcpy(image_.data() + std::size_t(block) * kBlockBytes, frame.payload(), kBlockBytes);
    readPlan_.blockStored();
    const std::uint64_t serial = readSerial_;
    listener_.onReadProgress(readPlan_.done(), readPlan_.total());
    if (serial != readSerial_ || !reading_)
        return;  // cancelled, restarted or the link ended from the notification
    if (readPlan_.advance(std::span(image_.data(), imageBytes_))) {
        debugTrace("GetNextFrame   %u", readPlan_.current());
        send(blockReadFrame(std::uint16_t(readPlan_.current())));
        return;
    }
    reading_ = false;
    // The geometry cannot have changed shape: the image was sized from it at the start.
    if (const auto g = geometry(); g && g->imageSize == imageBytes_) {
        const std::int32_t kind = policy_.kindFollowsVk300 && vk300_ ? kKindVk300 : kKindDefault;
        standards_.buildFromImage(std::span(image_.data(), imageBytes_), *g,
                                  ListBuildOptions{policy_.zeroNanSideAngles, kind});
    }
    listener_.onReadDone();
}

// ---- uploads ----

std::uint32_t LinkCore::uploadMaximum() const {
    const auto g = geometry();
    return g ? g->uploadMaximum : 0;
}

int LinkCore::sourceCount() const {
    return source_ && source_->elements ? std::max(source_->count, 0) : 0;
}

const StandardItem* LinkCore::sourceItem(std::uint32_t i) const {
    if (i >= std::uint32_t(sourceCount()))
        return nullptr;
    return static_cast<const StandardItem*>(source_->elements[i]);
}

int LinkCore::startStandardsUpload(const PointerArray* source, std::uint32_t firstIndex) {
    if (!geometry())
        return LINK_NO_GEOMETRY;
    ++uploadSerial_;
    source_ = source;
    uploadKind_ = UploadKind::Standards;
    uploadIndex_ = firstIndex;
    uploadState_ = UploadState::Idle;
    retryBudget_ = 0;
    sendStandardFrame();
    uploadState_ = UploadState::Sending;
    return LINK_STARTED;
}

int LinkCore::startRecordsUpload(const PointerArray* source) {
    if (!geometry())
        return LINK_NO_GEOMETRY;
    ++uploadSerial_;
    source_ = source;
    uploadKind_ = UploadKind::StandardsWithRecords;
    uploadIndex_ = 0;
    uploadState_ = UploadState::Idle;
    retryBudget_ = 0;
    recordPhase_ = false;
    recordNumber_ = 0;
    acknowledged_ = 0;
    sendRecordsFrame();
    uploadState_ = UploadState::Sending;
    return LINK_STARTED;
}

void LinkCore::endStandardsUpload() {
    // No data frame may follow the end frame: an answer still in flight sends
    // nothing more, and the host may free its list once this returns.
    if (uploadKind_ == UploadKind::Standards) {
        if (uploadState_ == UploadState::Sending)
            uploadState_ = UploadState::Idle;
        forgetUploadSource();
    }
    send(uploadEndFrame(CMD_WRITE_STANDARD));
    if (policy_.endCallClearsUploadFlag)
        standardsBusy_ = false;
}

void LinkCore::endRecordsUpload() {
    if (uploadKind_ == UploadKind::StandardsWithRecords) {
        if (uploadState_ == UploadState::Sending)
            uploadState_ = UploadState::Idle;
        forgetUploadSource();
    }
    send(uploadEndFrame(CMD_WRITE_STANDARD_RECORDS));
    if (policy_.endCallClearsUploadFlag)
        recordsBusy_ = false;
}

void LinkCore::sendStandardFrame() {
    standardsBusy_ = true;
    const std::uint32_t i = uploadIndex_;
    const StandardItem* item = i < uploadMaximum() ? sourceItem(i) : nullptr;
    if (item) {
        lastUploadFrame_ = buildFrame(CMD_WRITE_STANDARD, std::uint16_t(i & 0xFF), item->entry);
    } else {
        // The end frame: the host's list is not needed any more.
        standardsBusy_ = false;
        forgetUploadSource();
        lastUploadFrame_ = uploadEndFrame(CMD_WRITE_STANDARD);
    }
    send(lastUploadFrame_);
}

void LinkCore::sendRecordsFrame() {
    recordsBusy_ = true;
    const std::uint32_t i = uploadIndex_;
    const StandardItem* item = i < uploadMaximum() ? sourceItem(i) : nullptr;
    if (!item) {
        recordsBusy_ = false;
        forgetUploadSource();
        lastUploadFrame_ = uploadEndFrame(CMD_WRITE_STANDARD_RECORDS);
        send(lastUploadFrame_);
        return;
    }
    const auto n = std::uint32_t(recordCountOf(*item));
    Payload p{};
    if (!recordPhase_) {
        std::memcpy(p.data(), item->entry, 28);
        if (n != 0)
            recordPhase_ = true;
    } else if (recordNumber_ >= 1 && recordNumber_ <= n) {
        if (const std::uint8_t* rec = recordOf(*item, int(recordNumber_ - 1)))
            std::memcpy(p.data(), rec, 28);
        writeU32be(p.data() + 28, recordNumber_);
        if (recordNumber_ == n)
            recordPhase_ = false;
    } else {
        recordPhase_ = false;
    }
    lastUploadFrame_ = buildFrame(CMD_WRITE_STANDARD_RECORDS, std::uint16_t(i & 0xFF), p);
    send(lastUploadFrame_);
}

void LinkCore::handleUploadAnswer(const InstrumentFrame& frame) {
    const bool withRecords = frame.command() == CMD_WRITE_STANDARD_RECORDS;
    if (frame.isEndMarker()) {
        uploadState_ = UploadState::Complete;
        uploadIndex_ = uploadMaximum();
        if (withRecords)
            acknowledged_ = 0;
        debugTrace("Send Complete!");
        listener_.onUploadDone();
        return;
    }
    // A failed or finished upload sends nothing more, whatever else arrives.
    if (uploadState_ != UploadState::Sending)
        return;
    const std::uint8_t code = frame.payload()[0];
    if (code == FRAME_ACK) {
        // Once the end frame is out, an acknowledgement (a duplicate, line
        // noise) has nothing left to acknowledge: the list is gone.
        if (!source_)
            return;
        const std::uint64_t serial = uploadSerial_;
        const auto stillRunning = [&] {
            return serial == uploadSerial_ && uploadState_ == UploadState::Sending;
        };
        if (!withRecords) {
            listener_.onUploadAck(std::int32_t(uploadIndex_));
            if (!stillRunning())
                return;  // ended, restarted or the link closed from the notification
            if (uploadIndex_ < uploadMaximum()) {
                ++uploadIndex_;
                sendStandardFrame();
            }
        } else {
            listener_.onUploadAck(acknowledged_);
            if (!stillRunning())
                return;
            if (uploadIndex_ < uploadMaximum()) {
                if (recordPhase_) {
                    ++recordNumber_;
                } else {
                    ++uploadIndex_;
                    recordNumber_ = 0;
                }
                ++acknowledged_;
                sendRecordsFrame();
            }
        }
    } else if (code == FRAME_NAK) {
        if (retryBudget_ >= 0) {
            debugTrace("Error,Retry Times: %d", retryBudget_);
            --retryBudget_;
            send(lastUploadFrame_);
        } else {
            debugTrace("Error,Retry Over,Exit!");
            uploadState_ = UploadState::Failed;
            listener_.onUploadFailed();
        }
    } else {
        debugTrace("Error,Hardware!");
        uploadState_ = UploadState::Failed;
        listener_.onUploadFailed();
    }
}

}  // namespace gloss
