/*
 * Builds host request frames, decodes instrument answers into results and readings, and turns
 * bytes into hex text for traces. buildFrame is the one assembler: the helper constructors only
 * choose the command, argument and payload. buildFrame fills in the head and tail, and the
 * checksum for commands that await an answer. Measurement answers pass through truncateToTenth
 * and, for side-angle limits, a range clamp.
 */
#include "protocol/frame.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "protocol/bytes.h"

namespace gloss {

Payload InstrumentFrame::payloadCopy() const {
    Payload p;
    std::copy_n(payload(), kPayloadSize, p.begin());
    return p;
}

InstrumentFrame InstrumentFrame::fromBytes(std::span<const std::uint8_t, kFrameSize> raw) {
    InstrumentFrame f;
    std::copy(raw.begin(), raw.end(), f.bytes.begin());
    return f;
}

std::uint8_t frameChecksum(std::span<const std::uint8_t, kFrameSize> frame) {
    unsigned sum = 0;
    // The sum covers head through tail (bytes 0-36) and wraps modulo 256 at the cast; byte 37
    // itself is left out.
    for (std::size_t i = 0; i < 37; ++i) sum += frame[i];
    return std::uint8_t(sum);
}

bool commandAwaitsAnswer(std::uint8_t command) {
    return command != CMD_PROBE_PORT && command != CMD_NEW_STANDARD;
}

InstrumentFrame buildFrame(std::uint8_t command, std::uint16_t argument,
                           std::span<const std::uint8_t> payload) {
    InstrumentFrame f;
    f.bytes[0] = kFrameHead;
    f.bytes[1] = command;
    // The argument travels big-endian: 0x0102 gives byte 2 = 0x01 and byte 3 = 0x02.
    f.bytes[2] = std::uint8_t(argument >> 8);
    f.bytes[3] = std::uint8_t(argument);
    // A payload longer than 32 bytes is cut; a shorter one leaves the remaining payload bytes at
    // zero.
    std::copy_n(payload.begin(), std::min(payload.size(), kPayloadSize), f.payload());
    f.bytes[36] = kFrameTail;
    if (commandAwaitsAnswer(command))
        f.bytes[37] = frameChecksum(f.bytes);
    return f;
}

InstrumentFrame queryFrame(Query code) {
    return buildFrame(CMD_QUERY, code);
}

InstrumentFrame blockReadFrame(std::uint16_t blockIndex) {
    // A block read carries READ_MARK as its first payload byte, and the block index goes in the
    // argument.
    const std::uint8_t mark[1] = {READ_MARK};
    return buildFrame(CMD_READ_BLOCK, blockIndex, mark);
}

InstrumentFrame newStandardFrame(std::span<const std::uint8_t, 28> entry) {
    return buildFrame(CMD_NEW_STANDARD, 0x0001, entry);
}

InstrumentFrame probeFrame(std::uint8_t portLowByte) {
    return buildFrame(CMD_PROBE_PORT, portLowByte);
}

InstrumentFrame uploadEndFrame(std::uint8_t command) {
    return buildFrame(command, ARG_END);
}

NewStandardResult newStandardResultOf(const InstrumentFrame& answer) {
    // Any answer code not matched below counts as success.
    if (answer.argHigh() == 0xFF && answer.argLow() == 0xFF)
        return NewStandardResult::MemoryFull;
    if (answer.argHigh() == 0x00 && answer.argLow() == 0x02)
        return NewStandardResult::NameConflict;
    if (answer.argHigh() == 0x00 && answer.argLow() == 0x03)
        return NewStandardResult::FlashWriteFailed;
    return NewStandardResult::Success;
}

std::string payloadText(const std::uint8_t* data, std::size_t maxLength) {
    std::size_t n = 0;
    while (n < maxLength && data[n] != 0) ++n;
    return std::string(reinterpret_cast<const char*>(data), n);
}

float truncateToTenth(float value, TenthCut cut) {
    // The instrument's hosts cut to one decimal through a 32-bit integer. For
    // values where that conversion would be undefined (NaN, |10x| beyond
    // int32) we keep the value: NaN stays NaN, huge values stay as they are.
    const double tenfold = cut == TenthCut::SinglePrecision ? double(value * 10.0f) : double(value) * 10.0;
    if (std::isnan(tenfold))
        return value;
    // For example 3e8 gives a tenfold value of 3e9, above the int32 maximum, so the value is
    // returned uncut.
    if (tenfold >= double(std::numeric_limits<std::int32_t>::max()) + 1.0 ||
        tenfold <= double(std::numeric_limits<std::int32_t>::min()) - 1.0)
        return value;
    // The conversion truncates toward zero: -45.37 gives -453.7, which becomes -453 and then
    // -45.3.
    const std::int32_t tenths = std::int32_t(tenfold);
    if (cut == TenthCut::SinglePrecision)
        return float(tenths) / 10.0f;
    return float(double(tenths) / 10.0);
}

static float limitSideAngle(float v) {
    if (std::isnan(v) || v >= 200.0f || v < -1.0f)
        return 0.0f;
    return v;
}

Reading convertMeasurement(const InstrumentFrame& answer, MeasurementLimits limits, TenthCut cut) {
    const std::uint8_t* p = answer.payload();
    // The payload holds three little-endian floats at offsets 0, 4 and 8, for 20°, 60° and 85°.
    Reading r{truncateToTenth(readF32le(p), cut), truncateToTenth(readF32le(p + 4), cut),
              truncateToTenth(readF32le(p + 8), cut)};
    if (limits == MeasurementLimits::SideAngles) {
        r.gloss20 = limitSideAngle(r.gloss20);
        r.gloss85 = limitSideAngle(r.gloss85);
    }
    return r;
}

std::string hexDump(std::span<const std::uint8_t> bytes) {
    std::string out;
    out.reserve(bytes.size() * 3);
    char cell[4];
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Every byte after the first gets a leading space, so 0xAA, 0x01 becomes "AA 01".
        std::snprintf(cell, sizeof cell, i ? " %02X" : "%02X", bytes[i]);
        out += cell;
    }
    return out;
}

}  // namespace gloss
