#pragma once
// Standards and test records as the instrument stores them (28 bytes in V6 and
// V7, 32 bytes in V8; numbers little-endian), decoded field by field.
#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace gloss {

inline constexpr std::size_t kEntryCopySize = 32;  // entries are always copied as 32 bytes
using EntryBytes = std::array<std::uint8_t, kEntryCopySize>;
inline constexpr std::uint8_t kValidFlag = 1;
inline constexpr std::size_t kNameField = 7;  // up to 6 characters and a NUL

struct StandardEntry {
    std::uint8_t flag = kValidFlag;
    std::string name;  // at most 6 characters are stored
    float gloss20 = 0.0f;
    float gloss60 = 0.0f;
    float gloss85 = 0.0f;
    float tolerance = 0.0f;
    std::uint32_t time = 0;              // LocalSeconds
    std::array<std::uint8_t, 4> tail{};  // V8 bytes 28-31, carried unchanged

    bool isValid() const { return flag == kValidFlag; }
    static StandardEntry decode(std::span<const std::uint8_t> bytes);  // needs >= 28 bytes
    EntryBytes encode() const;  // 32 bytes; the first 28 are the V6/V7 entry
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
    static RecordEntry decode(std::span<const std::uint8_t> bytes);  // needs >= 24 bytes
    EntryBytes encode() const;
};

std::string decodeName(const std::uint8_t* field);
void encodeName(std::uint8_t* field, const std::string& name);

}  // namespace gloss
