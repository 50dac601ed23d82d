#pragma once
// The instrument's one frame: 0xAA, command, two argument bytes, 32 payload
// bytes, 0xFF, and an 8-bit sum of bytes 0-36. Used in both directions.
#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace gloss {

inline constexpr std::size_t kFrameSize = 38;
inline constexpr std::size_t kPayloadSize = 32;
inline constexpr std::size_t kPayloadOffset = 4;
inline constexpr std::uint8_t kFrameHead = 0xAA;
inline constexpr std::uint8_t kFrameTail = 0xFF;

enum Command : std::uint8_t {
    CMD_QUERY = 0x01,
    CMD_READ_BLOCK = 0x02,
    CMD_EXIT_LINK = 0x03,
    CMD_WRITE_STANDARD = 0x04,
    CMD_PROBE_PORT = 0x05,
    CMD_NEW_STANDARD = 0x06,
    CMD_WRITE_STANDARD_RECORDS = 0x07,
};

enum Query : std::uint8_t {
    QUERY_IDENTIFY = 2,
    QUERY_MEASURE = 3,
    QUERY_CALIBRATE = 4,
    QUERY_VERSION = 5,
    QUERY_CAPACITY = 7,
};

inline constexpr std::uint8_t READ_MARK = 0x55;
inline constexpr std::uint8_t FRAME_ACK = 0xAA;
inline constexpr std::uint8_t FRAME_NAK = 0x55;
inline constexpr std::uint16_t ARG_END = 0xFFFF;

enum class NewStandardResult : int { MemoryFull = 1, NameConflict = 2, FlashWriteFailed = 3, Success = 4 };

// Three readings in the instrument's order: 20°, 60°, 85°, in gloss units.
struct Reading {
    float gloss20 = 0.0f;
    float gloss60 = 0.0f;
    float gloss85 = 0.0f;
    float at(int angle) const {
        return angle == 0 ? gloss20 : angle == 1 ? gloss60 : gloss85;
    }  // 0 20°, 1 60°, 2 85°
    friend bool operator==(const Reading&, const Reading&) = default;
};

using Payload = std::array<std::uint8_t, kPayloadSize>;

struct InstrumentFrame {
    std::array<std::uint8_t, kFrameSize> bytes{};

    std::uint8_t command() const { return bytes[1]; }
    std::uint8_t argHigh() const { return bytes[2]; }
    std::uint8_t argLow() const { return bytes[3]; }
    std::uint16_t argument() const { return std::uint16_t(bytes[2] << 8 | bytes[3]); }
    const std::uint8_t* payload() const { return bytes.data() + kPayloadOffset; }
    std::uint8_t* payload() { return bytes.data() + kPayloadOffset; }
    Payload payloadCopy() const;

    // Head and tail: all the meter checks in a request (probe and new-standard
    // requests go out without a checksum). A received answer must also carry
    // its checksum (isWholeFrame in frame_gatherer.h).
    bool isAccepted() const { return bytes[0] == kFrameHead && bytes[36] == kFrameTail; }
    bool is(std::uint8_t cmd, std::uint8_t hi, std::uint8_t lo) const {
        return bytes[1] == cmd && bytes[2] == hi && bytes[3] == lo;
    }
    bool isEndMarker() const { return bytes[2] == 0xFF && bytes[3] == 0xFF; }

    static InstrumentFrame fromBytes(std::span<const std::uint8_t, kFrameSize> raw);
    friend bool operator==(const InstrumentFrame&, const InstrumentFrame&) = default;
};

std::uint8_t frameChecksum(std::span<const std::uint8_t, kFrameSize> frame);

// Builds a host frame. Probe and new-standard frames go out with byte 37 = 0.
InstrumentFrame buildFrame(std::uint8_t command, std::uint16_t argument,
                           std::span<const std::uint8_t> payload = {});
// Whether the host arms the answer time-out after sending a frame of this command.
bool commandAwaitsAnswer(std::uint8_t command);

InstrumentFrame queryFrame(Query code);
InstrumentFrame blockReadFrame(std::uint16_t blockIndex);
InstrumentFrame newStandardFrame(std::span<const std::uint8_t, 28> entry);
InstrumentFrame probeFrame(std::uint8_t portLowByte);
InstrumentFrame uploadEndFrame(std::uint8_t command);

NewStandardResult newStandardResultOf(const InstrumentFrame& answer);

// Text fields in payloads: single-byte characters up to the first NUL.
std::string payloadText(const std::uint8_t* data, std::size_t maxLength);

// The two ways the deliverables turn a measurement answer into values:
// both keep one decimal by truncation toward zero; Lumetra then zeroes 20° and
// 85° values that are >= 200.0, < -1.0 or not a number.
enum class MeasurementLimits { None, SideAngles };
// Where the tenfold value is computed before the cut. In single precision, as
// the payload is, a value with one decimal (45.3) comes through unchanged; in
// double precision 45.3f is 45.2999... and loses its tenth. Nivora's hosts
// were promised the double-precision cut and keep it.
enum class TenthCut { SinglePrecision, DoublePrecision };
float truncateToTenth(float value, TenthCut cut);
Reading convertMeasurement(const InstrumentFrame& answer, MeasurementLimits limits, TenthCut cut);

std::string hexDump(std::span<const std::uint8_t> bytes);

}  // namespace gloss
