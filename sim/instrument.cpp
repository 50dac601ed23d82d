/*
 * Plays the instrument's side of the link. handle takes each accepted request, builds the answer
 * from the configuration and the memory image, then applies whichever armed faults fire before
 * returning the bytes to write. addFault arms faults and turns relative request triggers into
 * absolute request counts. Triggered faults leave by firing once or through clearFaults. Between
 * calls the object keeps the request counters, the mute latch, bytes held back by glue, the
 * current upload session and the reading cycle, and restart resets all of them.
 */
#include "sim/instrument.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "protocol/bytes.h"
#include "protocol/debug_log.h"

namespace gloss::sim {

namespace {

constexpr std::uint8_t kWrongHead = 0xAB;
constexpr std::uint8_t kWrongTail = 0xFE;
constexpr std::uint8_t kHardwareError = 0x00;  // neither FRAME_ACK nor FRAME_NAK

constexpr std::uint16_t kNewStandardFull = 0xFFFF;
constexpr std::uint16_t kNewStandardConflict = 0x0002;
constexpr std::uint16_t kNewStandardFlash = 0x0003;
constexpr std::uint16_t kNewStandardDone = 0x0001;

// Text longer than the payload is cut off; shorter text is followed by the zeros of the
// value-initialised payload.
InstrumentFrame textAnswer(Query query, const std::string& text) {
    Payload payload{};
    std::copy_n(text.begin(), std::min(text.size(), kPayloadSize), payload.begin());
    return buildFrame(CMD_QUERY, query, payload);
}

// Byte 37 carries the checksum, so every change to another byte must be followed by this call, or
// the host sees a checksum error rather than only the altered field.
void resum(InstrumentFrame& frame) {
    frame.bytes[37] = frameChecksum(frame.bytes);
}

void append(std::vector<std::uint8_t>& out, const InstrumentFrame& frame) {
    out.insert(out.end(), frame.bytes.begin(), frame.bytes.end());
}

}  // namespace

std::vector<Reading> defaultReadings() {
    return {{45.3f, 89.6f, 95.1f}, {45.1f, 89.4f, 95.4f}, {45.6f, 89.9f, 94.8f}};
}

// Garbage bytes draw from their own generator, so injecting garbage does not shift the random
// readings that follow.
Instrument::Instrument(InstrumentConfig config, MemoryImage memory)
    : config_(std::move(config)),
      memory_(std::move(memory)),
      random_(config_.seed),
      garbageRandom_(config_.seed ^ 0x5EED5EED5EEDull) {}

// The memory is moved out and restored before the whole object is replaced, so the image storage
// carries over while faults, counters, held bytes, the upload session and the reading cycle start
// fresh.
void Instrument::restart(InstrumentConfig config, const MemoryImage& pristine) {
    MemoryImage memory = std::move(memory_);
    memory.restoreFrom(pristine);
    *this = Instrument(std::move(config), std::move(memory));
}

// The next measurement becomes the first given reading; queued readings still take precedence.
void Instrument::setReadings(std::vector<Reading> readings) {
    config_.readings = std::move(readings);
    config_.randomRange.reset();
    cycle_ = 0;
}

void Instrument::addFault(const FaultSetting& setting) {
    if (setting.answer) {
        const ArmedFault& a = *setting.answer;
        // Turns the trigger into an absolute request count: after 5 requests, 'at 2' fires on
        // request 7. A block trigger keeps 0 and matches by block index only.
        const std::uint64_t at = a.trigger.block ? 0 : stats_.requests + a.trigger.request;
        armed_.push_back(Pending{a.kind, at, a.trigger.block, a.garbageBytes, a.noise});
    }
    nakFrames_.insert(setting.nakFrames.begin(), setting.nakFrames.end());
    hwErrorFrames_.insert(setting.hwErrorFrames.begin(), setting.hwErrorFrames.end());
    if (setting.pieces)
        shape_.pieces = *setting.pieces;
    if (setting.latencyMs)
        shape_.latencyMs = *setting.latencyMs;
    if (setting.baud)
        shape_.baud = *setting.baud;
}

void Instrument::clearFaults() {
    armed_.clear();
    nakFrames_.clear();
    hwErrorFrames_.clear();
    shape_ = {};
    muted_ = false;
}

Answer Instrument::handle(const InstrumentFrame& request) {
    // A rejected frame gets no answer and does not advance the request count, so it never meets a
    // trigger.
    if (!request.isAccepted()) {
        ++stats_.ignored;
        return {};
    }
    ++stats_.requests;

    // Faults whose trigger this request meets fire once.
    std::vector<Pending> firing;
    const bool isBlock = request.command() == CMD_READ_BLOCK;
    for (auto it = armed_.begin(); it != armed_.end();) {
        // A block trigger is met only by a block read of that index. Several faults can fire on
        // one request, and each is removed so it fires only once.
        const bool hit =
            it->block ? (isBlock && request.argument() == *it->block) : it->request == stats_.requests;
        if (hit) {
            firing.push_back(std::move(*it));
            it = armed_.erase(it);
        } else {
            ++it;
        }
    }
    auto fires = [&](AnswerFault kind) {
        return std::any_of(firing.begin(), firing.end(), [&](const Pending& p) { return p.kind == kind; });
    };

    Answer out;
    // Mute latches until clearFaults; muted requests still count, and faults that fire on them are
    // used up.
    muted_ = muted_ || fires(AnswerFault::Mute);
    if (muted_) {
        ++stats_.ignored;
        return out;
    }
    if (fires(AnswerFault::Unplug)) {
        debugTrace("sim: unplugging instead of answering request %llu", (unsigned long long)stats_.requests);
        out.unplug = true;
        return out;
    }
    // Requests that get no answer still use up any fault that fired on them, with no effect.
    std::optional<InstrumentFrame> answer = answerFor(request);
    if (!answer) {
        ++stats_.ignored;
        return out;
    }
    // Every answer carries its checksum, the probe and new-standard answers
    // included (the host sends those two without one).
    resum(*answer);
    // Dropping the answer also discards any garbage that fired with it.
    if (fires(AnswerFault::Drop)) {
        debugTrace("sim: dropping the answer to request %llu", (unsigned long long)stats_.requests);
        return out;
    }
    // Adds 1 to the index with 16-bit wraparound, so block 0xFFFF is answered as block 0.
    if (fires(AnswerFault::WrongIndex) && answer->command() == CMD_READ_BLOCK) {
        const std::uint16_t wrong = std::uint16_t(answer->argument() + 1);
        answer->bytes[2] = std::uint8_t(wrong >> 8);
        answer->bytes[3] = std::uint8_t(wrong);
        resum(*answer);
    }
    if (fires(AnswerFault::WrongHead)) {
        answer->bytes[0] = kWrongHead;
        resum(*answer);
    }
    if (fires(AnswerFault::WrongTail)) {
        answer->bytes[36] = kWrongTail;
        resum(*answer);
    }
    // Stray bytes go before the answer: the given noise bytes if there are any, otherwise
    // garbageBytes random ones.
    for (const Pending& p : firing)
        if (p.kind == AnswerFault::Garbage) {
            if (p.noise.empty())
                appendGarbage(out.bytes, p.garbageBytes);
            else
                out.bytes.insert(out.bytes.end(), p.noise.begin(), p.noise.end());
        }
    ++stats_.answers;
    // A glued answer is counted but kept in held_ with its stray bytes; the next answer written,
    // or the next notice, goes out after everything held.
    if (fires(AnswerFault::Glue)) {
        held_.insert(held_.end(), out.bytes.begin(), out.bytes.end());
        append(held_, *answer);
        out.bytes.clear();
        return out;
    }
    out.bytes.insert(out.bytes.begin(), held_.begin(), held_.end());
    held_.clear();
    append(out.bytes, *answer);
    return out;
}

// Held bytes go out first, so glued answers are not lost; Disconnect sends a query end frame, any
// other notice an exit-link frame.
std::vector<std::uint8_t> Instrument::notice(Notice kind) {
    std::vector<std::uint8_t> out;
    out.swap(held_);
    append(out, kind == Notice::Disconnect ? buildFrame(CMD_QUERY, ARG_END) : buildFrame(CMD_EXIT_LINK, 0));
    return out;
}

std::vector<std::uint8_t> Instrument::garbage(std::uint32_t count) {
    std::vector<std::uint8_t> out;
    appendGarbage(out, count);
    return out;
}

void Instrument::appendGarbage(std::vector<std::uint8_t>& out, std::uint32_t count) {
    out.reserve(out.size() + count);
    for (std::uint32_t i = 0; i < count; ++i) out.push_back(std::uint8_t(garbageRandom_.next()));
}

std::optional<InstrumentFrame> Instrument::answerFor(const InstrumentFrame& request) {
    switch (request.command()) {
        case CMD_QUERY: {
            bool known = false;
            InstrumentFrame answer = queryAnswer(request, known);
            if (!known)
                return std::nullopt;
            return answer;
        }
        case CMD_READ_BLOCK: {
            // Past the image the instrument has nothing stored: zero bytes.
            Payload payload{};
            memory_.block(request.argument(), payload.data());
            return buildFrame(CMD_READ_BLOCK, request.argument(), payload);
        }
        case CMD_WRITE_STANDARD:
        case CMD_WRITE_STANDARD_RECORDS:
            return uploadAnswer(request);
        case CMD_PROBE_PORT:
            // Echoes the low argument byte unless the configuration fixes a probe port.
            return buildFrame(CMD_PROBE_PORT, config_.probePort ? *config_.probePort : request.argLow());
        case CMD_NEW_STANDARD:
            return newStandardAnswer(request);
        default:
            return std::nullopt;
    }
}

InstrumentFrame Instrument::queryAnswer(const InstrumentFrame& request, bool& known) {
    // Only queries with a zero high argument byte and a listed low byte are known.
    known = request.argHigh() == 0;
    if (!known)
        return {};
    switch (request.argLow()) {
        case QUERY_VERSION:
            return textAnswer(QUERY_VERSION, config_.version);
        case QUERY_IDENTIFY:
            return textAnswer(QUERY_IDENTIFY, config_.model);
        case QUERY_CAPACITY: {
            Payload payload{};
            writeU32be(payload.data(), config_.capacity.standards);
            writeU32be(payload.data() + 4, config_.capacity.recordsPerStandard);
            return buildFrame(CMD_QUERY, QUERY_CAPACITY, payload);
        }
        case QUERY_MEASURE: {
            const Reading r = nextReading();
            Payload payload{};
            writeF32le(payload.data(), r.gloss20);
            writeF32le(payload.data() + 4, r.gloss60);
            writeF32le(payload.data() + 8, r.gloss85);
            return buildFrame(CMD_QUERY, QUERY_MEASURE, payload);
        }
        case QUERY_CALIBRATE: {
            Payload payload{};
            payload[0] = config_.calibrationSucceeds ? 1 : 0;
            return buildFrame(CMD_QUERY, QUERY_CALIBRATE, payload);
        }
        default:
            known = false;
            return {};
    }
}

// Takes queued readings once each, then cycles through the configured readings. Failing those, it
// draws each angle from the random range, rounded to two decimals (45.678 becomes 45.68).
// Otherwise it cycles through the built-in readings on the same counter.
Reading Instrument::nextReading() {
    Reading r;
    if (!queued_.empty()) {
        r = queued_.front();
        queued_.erase(queued_.begin());
    } else if (!config_.readings.empty()) {
        r = config_.readings[cycle_++ % config_.readings.size()];
    } else if (config_.randomRange) {
        auto value = [&] {
            return float(
                std::round(random_.uniform(config_.randomRange->low, config_.randomRange->high) * 100.0) /
                100.0);
        };
        r.gloss20 = value();
        r.gloss60 = value();
        r.gloss85 = value();
    } else {
        static const std::vector<Reading> builtIn = defaultReadings();
        r = builtIn[cycle_++ % builtIn.size()];
    }
    // A single-angle instrument reports only the 60° value.
    if (config_.singleAngle) {
        r.gloss20 = std::numeric_limits<float>::quiet_NaN();
        r.gloss85 = std::numeric_limits<float>::quiet_NaN();
    }
    return r;
}

InstrumentFrame Instrument::uploadAnswer(const InstrumentFrame& request) {
    const std::uint8_t command = request.command();
    // Counts as a completed upload only if a session was open.
    if (request.isEndMarker()) {
        if (upload_.active)
            ++stats_.uploadsCompleted;
        upload_ = {};
        return buildFrame(command, ARG_END);
    }
    // A frame for standard 0 that is not a resend of the previous frame means
    // the host began a new upload without ending the last one.
    const bool recordFrame = command == CMD_WRITE_STANDARD_RECORDS && readU32be(request.payload() + 28) != 0;
    const bool restart = request.argument() == 0 && !recordFrame && request != upload_.last;
    if (!upload_.active || upload_.command != command || restart)
        upload_ = UploadSession{true, command, 0, {}};
    // Frames are numbered per session with resends included, so an identical resend of frame 2
    // becomes frame 3.
    const std::uint32_t number = upload_.frames++;
    upload_.last = request;

    Payload payload{};
    // erase makes each listed number fire only once, and numbers this upload never reaches stay
    // for later uploads; NAK takes precedence over a hardware error.
    if (nakFrames_.erase(number)) {
        payload[0] = FRAME_NAK;
    } else if (hwErrorFrames_.erase(number)) {
        payload[0] = kHardwareError;
    } else {
        const std::uint32_t slot = request.argument();
        const std::uint8_t* data = request.payload();
        bool stored = false;
        if (command == CMD_WRITE_STANDARD) {
            stored = memory_.storeStandard(slot, std::span(data, kPayloadSize));
        } else if (!recordFrame) {
            stored = memory_.storeStandard(slot, std::span(data, 28));  // bytes 28-31 travel as 0
        } else {
            const std::uint32_t recordNumber = readU32be(data + 28);
            stored = memory_.storeRecord(slot, recordNumber - 1, std::span(data, 28));
        }
        // A frame the memory refuses gets the hardware-error byte.
        payload[0] = stored ? FRAME_ACK : kHardwareError;
        if (stored)
            ++stats_.uploadFramesStored;
    }
    return buildFrame(command, request.argument(), payload);
}

InstrumentFrame Instrument::newStandardAnswer(const InstrumentFrame& request) {
    // The first 28 payload bytes form the entry; the name is decoded from payload byte 1.
    const std::span<const std::uint8_t> entry(request.payload(), 28);
    std::uint16_t result = kNewStandardDone;
    auto storeInFreeSlot = [&] {
        auto slot = memory_.firstFreeSlot();
        if (slot)
            memory_.storeStandard(*slot, entry);
        return slot.has_value();
    };
    switch (config_.newStandard) {
        // The free slot is checked before the name, so a full memory answers full even when the
        // name already exists.
        case NewStandardMode::Auto:
            if (!memory_.firstFreeSlot())
                result = kNewStandardFull;
            else if (memory_.slotNamed(decodeName(request.payload() + 1)))
                result = kNewStandardConflict;
            else
                storeInFreeSlot();
            break;
        case NewStandardMode::MemoryFull:
            result = kNewStandardFull;
            break;
        case NewStandardMode::NameConflict:
            result = kNewStandardConflict;
            break;
        case NewStandardMode::FlashFailure:
            result = kNewStandardFlash;
            break;
        // Answers done even when no free slot was found and nothing was stored.
        case NewStandardMode::Success:
            storeInFreeSlot();
            break;
    }
    return buildFrame(CMD_NEW_STANDARD, result);
}

}  // namespace gloss::sim
