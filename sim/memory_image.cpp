/*
 * Holds the meter's memory as one flat byte array laid out by a Geometry: one block per standard
 * slot, with a valid flag and name at the block start and the record slots after it. Each per-slot
 * write first marks its slot as touched, so restoreFrom() copies back only those blocks. clear(),
 * load() and generate() mark the whole image instead, and the next restore then copies everything.
 * generate() fills the image from a single SeededRandom whose draws come in a fixed order, so the
 * same seed and counts always give the same bytes.
 */
#include "sim/memory_image.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "sim/random.h"

namespace gloss::sim {

namespace {

// Compares every Geometry field that sets block offsets or image size; only when all of them match
// can the per-block copy reuse this image's offsets for the pristine one.
bool sameLayout(const Geometry& a, const Geometry& b) {
    return a.generation == b.generation && a.standardSlots == b.standardSlots && a.blockSize == b.blockSize &&
           a.entrySize == b.entrySize && a.recordSlots == b.recordSlots && a.imageSize == b.imageSize;
}

// Rounds to one decimal, e.g. 47.26 becomes 472.6, then 473, then 47.3.
float tenth(double value) {
    return float(std::round(value * 10.0) / 10.0);
}

// 2024-01-01 00:00:00 on the wall clock, as LocalSeconds.
constexpr std::uint32_t kGeneratedEpoch = 1704067200u;

}  // namespace

// The number wraps at 1000: slot 0 gives 1 and "STD001", slot 4 gives 5 and suffix (5/5)%100 = 1,
// and slot 999 gives 0, which also takes the two-digit branch with suffix 00. Both branches fit
// the 8-byte buffer with its NUL.
std::string generatedStandardName(std::uint32_t slot) {
    const unsigned number = (slot + 1) % 1000;
    char name[8];
    // "标样" in GBK, then two digits: 6 bytes, a full name field.
    if (number % 5 == 0)
        std::snprintf(name, sizeof name, "\xB1\xEA\xD1\xF9%02u", (number / 5) % 100);
    else
        std::snprintf(name, sizeof name, "STD%03u", number);
    return name;
}

// Starts zeroed with every slot flag false; allTouched_ starts true, so the first restoreFrom
// copies the whole image.
MemoryImage::MemoryImage(const Geometry& geometry)
    : geometry_(geometry), bytes_(std::size_t(geometry.imageSize), 0), slotTouched_(geometry.standardSlots) {}

void MemoryImage::touch(std::uint32_t slot) {
    // When the whole image is already marked, the next restore copies everything, so per-slot
    // tracking is skipped; the flag keeps a slot from entering the list twice.
    if (allTouched_ || slotTouched_[slot])
        return;
    slotTouched_[slot] = true;
    touchedSlots_.push_back(slot);
}

void MemoryImage::restoreFrom(const MemoryImage& pristine) {
    // A layout change means block offsets differ, so only a whole copy can make the two images
    // equal.
    if (allTouched_ || !sameLayout(geometry_, pristine.geometry_)) {
        geometry_ = pristine.geometry_;
        bytes_ = pristine.bytes_;
        slotTouched_.assign(geometry_.standardSlots, false);
    } else {
        for (const std::uint32_t slot : touchedSlots_) {
            const auto start = std::ptrdiff_t(geometry_.standardOffset(slot));
            // The layouts match here, so the offset computed for this image is also valid in the
            // pristine one.
            std::copy_n(pristine.bytes_.begin() + start, geometry_.blockSize, bytes_.begin() + start);
            slotTouched_[slot] = false;
        }
    }
    // Both marks are reset only after copying, so the next restore sees only writes made after
    // this one.
    touchedSlots_.clear();
    allTouched_ = false;
}

bool MemoryImage::block(std::uint32_t index, std::uint8_t out[32]) const {
    // Reads are fixed 32-byte pieces counted from the image start, e.g. index 3 starts at byte 96;
    // a piece that would run past the end is refused rather than returned short.
    const std::size_t offset = std::size_t(index) * kBlockBytes;
    if (offset + kBlockBytes > bytes_.size())
        return false;
    std::copy_n(bytes_.begin() + offset, kBlockBytes, out);
    return true;
}

bool MemoryImage::isStandardValid(std::uint32_t slot) const {
    // The slot check comes first, so an out-of-range slot reads nothing and counts as not valid.
    return slot < geometry_.standardSlots && bytes_[geometry_.standardOffset(slot)] == kValidFlag;
}

std::string MemoryImage::standardName(std::uint32_t slot) const {
    if (slot >= geometry_.standardSlots)
        return {};
    // The name is stored right after the one-byte valid flag.
    return decodeName(bytes_.data() + geometry_.standardOffset(slot) + 1);
}

std::optional<std::uint32_t> MemoryImage::firstFreeSlot() const {
    for (std::uint32_t s = 0; s < geometry_.standardSlots; ++s)
        if (!isStandardValid(s))
            return s;
    return std::nullopt;
}

// Only valid slots are compared, so a cleared slot whose bytes still hold the name is never
// matched; with duplicates the lowest slot wins.
std::optional<std::uint32_t> MemoryImage::slotNamed(const std::string& name) const {
    for (std::uint32_t s = 0; s < geometry_.standardSlots; ++s)
        if (isStandardValid(s) && standardName(s) == name)
            return s;
    return std::nullopt;
}

std::uint32_t MemoryImage::standardCount() const {
    std::uint32_t n = 0;
    for (std::uint32_t s = 0; s < geometry_.standardSlots; ++s) n += isStandardValid(s) ? 1 : 0;
    return n;
}

bool MemoryImage::storeStandard(std::uint32_t slot, std::span<const std::uint8_t> entry) {
    if (slot >= geometry_.standardSlots)
        return false;
    // Marked before writing so the next restore puts this block back.
    touch(slot);
    const auto start = std::size_t(geometry_.standardOffset(slot));
    // The whole block is zeroed, which also clears every record in the slot, before at most
    // entrySize bytes are copied in; input shorter than an entry leaves the rest zero.
    std::fill_n(bytes_.begin() + start, geometry_.blockSize, 0);
    std::copy_n(entry.begin(), std::min(entry.size(), geometry_.entrySize), bytes_.begin() + start);
    return true;
}

bool MemoryImage::storeRecord(std::uint32_t slot, std::uint32_t m, std::span<const std::uint8_t> entry) {
    if (slot >= geometry_.standardSlots || m >= geometry_.recordSlots)
        return false;
    touch(slot);
    const auto start = std::size_t(geometry_.recordOffset(slot, m));
    // Only this record's entry is zeroed; the standard and other records stay as they were.
    std::fill_n(bytes_.begin() + start, geometry_.entrySize, 0);
    std::copy_n(entry.begin(), std::min(entry.size(), geometry_.entrySize), bytes_.begin() + start);
    return true;
}

void MemoryImage::clear() {
    // Every block changes, so the next restore must copy the whole image.
    touchAll();
    std::fill(bytes_.begin(), bytes_.end(), 0);
}

bool MemoryImage::load(std::span<const std::uint8_t> bytes) {
    if (bytes.size() != bytes_.size())
        return false;
    touchAll();
    std::copy(bytes.begin(), bytes.end(), bytes_.begin());
    return true;
}

void MemoryImage::generate(const GeneratedContents& contents) {
    // Clearing first leaves every slot beyond the requested count empty, and the counts are
    // clamped to the layout.
    clear();
    SeededRandom random(contents.seed);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::uint32_t standards = std::min(contents.standards, geometry_.standardSlots);
    const std::uint32_t records = std::min(contents.recordsPerStandard, geometry_.recordSlots);
    for (std::uint32_t s = 0; s < standards; ++s) {
        StandardEntry standard;
        standard.name = generatedStandardName(s);
        const double g60 = random.uniform(8.0, 96.0);
        standard.gloss60 = tenth(g60);
        // In single-angle mode no random draws are made for the side angles, so the same seed
        // gives different 60° values and times than in a two-angle image.
        standard.gloss20 = contents.singleAngle ? nan : tenth(g60 * random.uniform(0.45, 0.85));
        standard.gloss85 = contents.singleAngle ? nan : tenth(std::min(99.5, g60 * random.uniform(1.0, 1.2)));
        standard.tolerance = tenth(random.uniform(0.5, 3.0));
        // Each slot is one day after the previous one, plus a random offset below ten hours; e.g.
        // slot 2 is 172800 s after the base plus that offset.
        standard.time = kGeneratedEpoch + s * 86400u + random.below(36000);
        const EntryBytes entry = standard.encode();
        storeStandard(s, entry);
        for (std::uint32_t m = 0; m < records; ++m) {
            RecordEntry record;
            char name[8];
            std::snprintf(name, sizeof name, "T%03u", (m + 1) % 1000);
            record.name = name;
            auto near = [&](float value) {
                // A NaN side angle stays NaN and consumes no random draw.
                return std::isnan(value) ? value : tenth(value + random.uniform(-2.5, 2.5));
            };
            record.gloss20 = near(standard.gloss20);
            record.gloss60 = near(standard.gloss60);
            record.gloss85 = near(standard.gloss85);
            // Records follow their standard about ten minutes apart, each with up to five minutes
            // of jitter.
            record.time = standard.time + (m + 1) * 600u + random.below(300);
            const EntryBytes recordBytes = record.encode();
            storeRecord(s, m, recordBytes);
        }
    }
}

}  // namespace gloss::sim
