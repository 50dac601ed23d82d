#pragma once
// The instrument's memory geometry, told by its version string: V6 and V7 have
// fixed layouts, V8 takes its sizes from the capacity answer.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace gloss {

enum class Generation { V6, V7, V8 };

struct Capacity {
    std::uint32_t standards = 0;           // maximum number of standards
    std::uint32_t recordsPerStandard = 0;  // maximum records per standard
    friend bool operator==(const Capacity&, const Capacity&) = default;
};

inline constexpr std::string_view kInitialVersion = "v6.0";
inline constexpr std::size_t kBlockBytes = 32;             // one block read
inline constexpr std::uint32_t kMaxV8RecordSlots = 127;    // what fits after the standard in 4,096 bytes
inline constexpr std::uint32_t kMaxUploadStandards = 256;  // standard numbers travel in one byte

struct Geometry {
    Generation generation;
    std::uint32_t standardSlots;  // one block per standard
    std::size_t blockSize;
    std::size_t entrySize;  // 28 or 32
    std::uint32_t recordSlots;
    std::size_t imageSize;
    std::uint32_t uploadMaximum;

    std::uint32_t blockReads() const { return std::uint32_t(imageSize / kBlockBytes); }
    std::size_t standardOffset(std::uint32_t slot) const { return slot * blockSize; }
    std::size_t recordOffset(std::uint32_t slot, std::uint32_t m) const {
        return slot * blockSize + entrySize + m * entrySize;
    }
    // Whether the layout fits its blocks (V8 capacities can name impossible sizes).
    bool isLayable() const { return recordSlots <= (blockSize - entrySize) / entrySize && imageSize > 0; }
};

// "V6", then "V7", then "V8" (case-sensitive substring): the first found wins.
std::optional<Generation> generationOf(std::string_view version);
std::optional<Geometry> geometryFor(std::string_view version, Capacity capacity);
std::optional<Geometry> geometryFor(Generation generation, Capacity capacity);

}  // namespace gloss
