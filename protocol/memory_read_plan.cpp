/*
 * Turns a geometry into the sequence of block indices to request. The caller asks for current(),
 * calls blockStored() when that block arrives, then calls advance() with the image read so far. In
 * the flagged-slots order the plan first reads the slot heads. It then scans their flags in the
 * image and reads only the other blocks of the flagged slots.
 */
#include "protocol/memory_read_plan.h"

#include "protocol/records.h"

namespace gloss {

void MemoryReadPlan::start(MemoryReadOrder order, const Geometry& geometry) {
    clear();
    order_ = order;
    slots_ = geometry.standardSlots;
    slotBytes_ = geometry.blockSize;
    blocksPerSlot_ = std::uint32_t(geometry.blockSize / kBlockBytes);
    // One-block slots have no remaining blocks, and the record phase would divide by
    // blocksPerSlot_ - 1 = 0, so they read every block.
    if (order_ == MemoryReadOrder::EveryBlock || blocksPerSlot_ <= 1) {
        order_ = MemoryReadOrder::EveryBlock;
        phase_ = ReadPhase::Blocks;
        total_ = std::uint32_t(geometry.blockReads());
        return;
    }
    phase_ = ReadPhase::Slots;
    total_ = slots_;
}

bool MemoryReadPlan::advance(std::span<const std::uint8_t> image) {
    if (done_ < total_) {
        switch (phase_) {
            case ReadPhase::Blocks:
                current_ = done_;
                return true;
            case ReadPhase::Slots:
                current_ = done_ * blocksPerSlot_;
                return true;
            case ReadPhase::Records: {
                const std::uint32_t rest = blocksPerSlot_ - 1;
                // With 4 blocks per slot and slots 1 and 3 flagged, done_ 0 to 5 gives blocks 5,
                // 6, 7, 13, 14, 15.
                current_ = flaggedSlots_[done_ / rest] * blocksPerSlot_ + 1 + done_ % rest;
                return true;
            }
        }
    }
    if (phase_ != ReadPhase::Slots)
        return false;
    // Every slot head is in: the flags say which slots hold a standard.
    for (std::uint32_t s = 0; s < slots_; ++s) {
        const std::uint64_t at = s * slotBytes_;
        if (at < image.size() && image[at] == kValidFlag)
            flaggedSlots_.push_back(s);
    }
    if (flaggedSlots_.empty())
        return false;
    phase_ = ReadPhase::Records;
    done_ = 0;
    total_ = std::uint32_t(flaggedSlots_.size()) * (blocksPerSlot_ - 1);
    current_ = flaggedSlots_.front() * blocksPerSlot_ + 1;
    return true;
}

}  // namespace gloss
