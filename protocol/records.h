#pragma once
// Standards and test records as the instrument stores them (28 bytes in V6 and
// V7, 32 bytes in V8; numbers little-endian), decoded field by field. This is
// the one description of the layout: whoever keeps entries raw (the list's
// items, the test page's rows) finds their fields here.
//
// Offset   Width  Standard             Record
//  0        1     flag (1: in use)     flag
//  1        7     name: GBK, NUL-terminated, at most 6 bytes when typed
//  8/12/16  4     20°, 60°, 85° gloss (float)
// 20        4     tolerance (float)    time (LocalSeconds)
// 24        4     time (LocalSeconds)  carried unchanged
// 28        4     carried (V8)         carried
#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "protocol/frame.h"

namespace gloss {

inline constexpr std::size_t kEntryCopySize = 32;  // entries are always copied as 32 bytes
using EntryBytes = std::array<std::uint8_t, kEntryCopySize>;
inline constexpr std::uint8_t kValidFlag = 1;
inline constexpr std::size_t kNameField = 7;  // up to 6 characters and a NUL

namespace entry_at {
inline constexpr std::size_t kFlag = 0;
inline constexpr std::size_t kName = 1;
inline constexpr std::size_t kGloss = 8;  // 20°, 60°, 85°: three floats
inline constexpr std::size_t kTolerance = 20;
inline constexpr std::size_t kStandardTime = 24;
inline constexpr std::size_t kStandardTail = 28;
inline constexpr std::size_t kRecordTime = 20;
inline constexpr std::size_t kRecordTail = 24;
inline constexpr std::size_t kStandardSize = 28;  // V6/V7; V8 adds the 4 bytes of the tail
inline constexpr std::size_t kRecordSize = 24;    // what a record needs to be decoded
}  // namespace entry_at

// A name is written as typed (cut to the 6 bytes the instrument takes, then
// its NUL) or carried as it was read: a name that filled the whole 7-byte
// field keeps its seventh byte.
enum class NameWrite { Typed, Carried };

struct StandardEntry {
    std::uint8_t flag = kValidFlag;
    std::string name;  // as read: up to the whole 7-byte field
    float gloss20 = 0.0f;
    float gloss60 = 0.0f;
    float gloss85 = 0.0f;
    float tolerance = 0.0f;
    std::uint32_t time = 0;              // LocalSeconds
    std::array<std::uint8_t, 4> tail{};  // V8 bytes 28-31, carried unchanged

    bool isValid() const { return flag == kValidFlag; }
    Reading reading() const { return {gloss20, gloss60, gloss85}; }
    void setReading(const Reading& r);
    static StandardEntry decode(std::span<const std::uint8_t> bytes);  // needs >= 28 bytes
    EntryBytes encode(NameWrite name = NameWrite::Typed) const;  // 32 bytes; the first 28 are the V6/V7 entry
    friend bool operator==(const StandardEntry&, const StandardEntry&) = default;
};

struct RecordEntry {
    std::uint8_t flag = kValidFlag;
    std::string name;
    float gloss20 = 0.0f;
    float gloss60 = 0.0f;
    float gloss85 = 0.0f;
    std::uint32_t time = 0;              // LocalSeconds
    std::array<std::uint8_t, 8> tail{};  // bytes 24-31, carried unchanged (4 meaningful in V6/V7)

    bool isValid() const { return flag == kValidFlag; }
    Reading reading() const { return {gloss20, gloss60, gloss85}; }
    void setReading(const Reading& r);
    static RecordEntry decode(std::span<const std::uint8_t> bytes);  // needs >= 24 bytes
    EntryBytes encode(NameWrite name = NameWrite::Typed) const;
    friend bool operator==(const RecordEntry&, const RecordEntry&) = default;
};

std::string decodeName(const std::uint8_t* field);
void encodeName(std::uint8_t* field, const std::string& name, NameWrite how = NameWrite::Typed);

// The three gloss values of a raw entry of either kind, in place.
Reading readGloss(const std::uint8_t* entry);
void writeGloss(std::uint8_t* entry, const Reading& reading);

}  // namespace gloss
