#pragma once
// The instrument's memory in its generation's layout: one block per standard
// slot, the standard entry at the block start and the record slots after it.
// Every write goes through the geometry, so a block read returns exactly what
// was stored.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "protocol/geometry.h"
#include "protocol/records.h"

namespace gloss::sim {

struct GeneratedContents {
    std::uint32_t standards = 0;
    std::uint32_t recordsPerStandard = 0;
    std::uint64_t seed = 1;
    bool singleAngle = false;  // side angles stored as NaN, as the single-angle meter does
};

class MemoryImage {
public:
    explicit MemoryImage(const Geometry& geometry);

    const Geometry& geometry() const { return geometry_; }
    std::span<const std::uint8_t> bytes() const { return bytes_; }
    std::size_t size() const { return bytes_.size(); }

    // The 32 bytes of block read `index`; false when the index lies past the image.
    bool block(std::uint32_t index, std::uint8_t out[32]) const;

    bool isStandardValid(std::uint32_t slot) const;
    std::string standardName(std::uint32_t slot) const;
    std::optional<std::uint32_t> firstFreeSlot() const;
    std::optional<std::uint32_t> slotNamed(const std::string& name) const;
    std::uint32_t standardCount() const;

    // Writes an entry into a slot and clears the slot's records: they were
    // measured against whatever the slot held before. `bytes` holds at least
    // entrySize bytes (28 in V6/V7, 32 in V8); shorter V8 input is zero-padded.
    bool storeStandard(std::uint32_t slot, std::span<const std::uint8_t> bytes);
    // Writes record slot m of a standard slot; false when either is out of range.
    bool storeRecord(std::uint32_t slot, std::uint32_t m, std::span<const std::uint8_t> bytes);

    void clear();
    // The whole memory as given, flags and all (nothing is checked against
    // the layout); false when `bytes` is not exactly the image size.
    bool load(std::span<const std::uint8_t> bytes);
    // Makes this image equal to `pristine` by copying back only the blocks
    // written since the last restore (the whole image the first time, after
    // clear() or generate(), or when the layouts differ), so a fuzzer can start
    // every input from the same memory without copying or clearing it all.
    void restoreFrom(const MemoryImage& pristine);
    // Deterministic contents: names from generatedStandardName(), plausible gloss values, tolerances
    // and LocalSeconds time stamps, records scattered around their standard.
    void generate(const GeneratedContents& contents);

private:
    void touch(std::uint32_t slot);
    void touchAll() { allTouched_ = true; }

    Geometry geometry_;
    std::vector<std::uint8_t> bytes_;
    // Standard slots written since the last restore: a flag per slot keeps the
    // list no longer than the slot count however long the simulator runs.
    std::vector<bool> slotTouched_;
    std::vector<std::uint32_t> touchedSlots_;
    bool allTouched_ = true;
};

// The name of the generated standard in a slot: STD001, STD002, … except that
// every fifth is a Chinese name in GBK ("标样01" for slot 4, "标样02" for slot
// 9, …), so pages and files meet double-byte names.
std::string generatedStandardName(std::uint32_t slot);

}  // namespace gloss::sim
