#pragma once
// The order in which a memory read asks for blocks. Every block in index
// order is what Nivora's hosts count their progress messages against. The
// short read first asks for the first block of every standard slot (it holds
// the slot's flag) and then only the remaining blocks of the slots that hold
// a standard: the list of standards never looks at the others, and on a
// meter with a few standards they are nearly all of the exchanges.
#include <cstdint>
#include <span>
#include <vector>

#include "protocol/geometry.h"

namespace gloss {

enum class MemoryReadOrder {
    EveryBlock,        // block 0, 1, 2, ... to the last
    FlaggedSlotsOnly,  // slot heads, then the rest of the slots whose flag is 1
};

// What the blocks being read are for; progress counts within one phase.
enum class ReadPhase : int {
    Blocks = 0,   // every block (EveryBlock)
    Slots = 1,    // the first block of each standard slot
    Records = 2,  // the remaining blocks of the slots that hold a standard
};

class MemoryReadPlan {
public:
    // Starts over for an image laid out by `geometry`; current() is then the first block to ask for.
    void start(MemoryReadOrder order, const Geometry& geometry);
    void clear() { *this = MemoryReadPlan{}; }

    std::uint32_t current() const { return current_; }  // the block awaited
    ReadPhase phase() const { return phase_; }
    std::uint32_t done() const { return done_; }  // blocks of this phase received
    std::uint32_t total() const { return total_; }

    // The awaited block has been stored: done() and total() now count it, in
    // the phase it belonged to.
    void blockStored() { ++done_; }
    // Moves to the block after the one just counted, reading the slot flags
    // from `image` when the slot heads are all in. False when nothing is left.
    bool advance(std::span<const std::uint8_t> image);

private:
    MemoryReadOrder order_ = MemoryReadOrder::EveryBlock;
    ReadPhase phase_ = ReadPhase::Blocks;
    std::uint32_t current_ = 0;
    std::uint32_t done_ = 0;
    std::uint32_t total_ = 0;
    std::uint32_t blocksPerSlot_ = 1;
    std::uint32_t slots_ = 0;
    std::uint64_t slotBytes_ = 0;
    std::vector<std::uint32_t> flaggedSlots_;
};

}  // namespace gloss
