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

// Sizes and offsets are 64-bit in every build: a V8 capacity names up to
// 2^32 - 1 standards of 4,096 bytes, which no 32-bit size_t can hold. Callers
// compare imageSize with what they can hold before they allocate or index.
struct Geometry {
    Generation generation;
    std::uint32_t standardSlots;  // one block per standard
    std::uint64_t blockSize;
    std::uint64_t entrySize;    // 28 or 32
    std::uint32_t recordSlots;  // as the capacity names them (may exceed what a block holds)
    std::uint64_t imageSize;
    std::uint32_t uploadMaximum;

    std::uint64_t blockReads() const { return imageSize / kBlockBytes; }
    // The record slots that fit after the standard in its block: a capacity
    // naming more does not make the block larger.
    std::uint32_t usableRecordSlots() const {
        const std::uint64_t fit = (blockSize - entrySize) / entrySize;
        return recordSlots < fit ? recordSlots : std::uint32_t(fit);
    }
    std::uint64_t standardOffset(std::uint32_t slot) const { return slot * blockSize; }
    std::uint64_t recordOffset(std::uint32_t slot, std::uint32_t m) const {
        return slot * blockSize + entrySize + m * entrySize;
    }
    // Whether the capacity names a layout an instrument can have: at least one
    // standard and no more record slots than a block holds.
    bool isLayable() const { return recordSlots <= (blockSize - entrySize) / entrySize && imageSize > 0; }
};

// "V6", then "V7", then "V8" (case-sensitive substring): the first found wins.
std::optional<Generation> generationOf(std::string_view version);
std::optional<Geometry> geometryFor(std::string_view version, Capacity capacity);
std::optional<Geometry> geometryFor(Generation generation, Capacity capacity);

}  // namespace gloss
