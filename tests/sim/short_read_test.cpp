// The short memory read (slot heads, then only the slots that hold a
// standard) against the full read of the same memory in the simulator: the
// lists must agree byte for byte, in every item and every record, while the
// short read asks only for the blocks it needs.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/sim/sim_host.h"

using namespace gloss;
using namespace gloss::sim;
using namespace gloss::simtest;

namespace {

// Copies the lumetra policy and changes only how memory is read, so the two reads compared differ
// in nothing else.
LinkPolicy lumetraWith(MemoryReadOrder order) {
    LinkPolicy policy = LinkPolicy::lumetra();
    policy.memoryRead = order;
    return policy;
}

// An entry or record slot: its flag, then bytes that tell slots apart.
void putEntry(std::vector<std::uint8_t>& image, std::uint64_t at, std::uint64_t size, std::uint8_t flag) {
    // The flag comes first, then bytes derived from the offset: at offset 0, byte 1 is 13 and byte
    // 2 is 26, so a block copied from the wrong slot shows up in the comparison.
    image[at] = flag;
    for (std::uint64_t k = 1; k < size; ++k) image[at + k] = std::uint8_t((at * 7 + k * 13) & 0xFF);
}

// One memory to read: a test name, the version, a V8 capacity, a fill function run on the zeroed
// image, and how many standards both reads must list.
struct MemoryCase {
    const char* name;
    std::string version;
    Capacity capacity;  // V8 only
    // Fills the memory; the flags decide what the list holds.
    std::function<void(std::vector<std::uint8_t>&, const Geometry&)> fill;
    std::uint32_t standards;  // listed by both reads
};

void fillEveryBlock(std::vector<std::uint8_t>& image, const Geometry&) {
    // Every byte gets a pattern value (byte 0 is 5, byte 1 is 36), so slots whose flag is cleared
    // afterwards still hold stale data.
    for (std::size_t k = 0; k < image.size(); ++k) image[k] = std::uint8_t((k * 31 + 5) & 0xFF);
}

const MemoryCase kCases[] = {
    {"Empty", "V6.01", {}, [](auto&, const Geometry&) {}, 0},
    {"FullV7",
     "V7.10",
     {},
     [](std::vector<std::uint8_t>& image, const Geometry& g) {
         // Every standard slot and every record slot carries the valid flag, so all 100 standards
         // are listed.
         for (std::uint32_t s = 0; s < g.standardSlots; ++s) {
             putEntry(image, g.standardOffset(s), g.entrySize, kValidFlag);
             for (std::uint32_t m = 0; m < g.recordSlots; ++m)
                 putEntry(image, g.recordOffset(s, m), g.entrySize, kValidFlag);
         }
     },
     100},
    {"OneStandardInTheLastSlot",
     "V7.10",
     {},
     [](std::vector<std::uint8_t>& image, const Geometry& g) {
         putEntry(image, g.standardOffset(99), g.entrySize, kValidFlag);
         for (std::uint32_t m : {0u, 50u, 99u})
             putEntry(image, g.recordOffset(99, m), g.entrySize, kValidFlag);
     },
     1},
    {"RecordsInSlotsZeroOneAndFiveOnly",
     "V6.01",
     {},
     [](std::vector<std::uint8_t>& image, const Geometry& g) {
         // Stale bytes everywhere first: empty record slots keep whatever they held.
         fillEveryBlock(image, g);
         // Standard flags are cleared after the stale fill, so slot 3 is the only standard; its
         // record flags are cleared too before records 0, 1 and 5 are set.
         for (std::uint32_t s = 0; s < g.standardSlots; ++s) image[g.standardOffset(s)] = 0;
         putEntry(image, g.standardOffset(3), g.entrySize, kValidFlag);
         for (std::uint32_t m = 0; m < g.recordSlots; ++m) image[g.recordOffset(3, m)] = 0;
         for (std::uint32_t m : {0u, 1u, 5u}) putEntry(image, g.recordOffset(3, m), g.entrySize, kValidFlag);
     },
     1},
    {"FlagsTwoAndFFAreNoStandards",
     "V6.01",
     {},
     [](std::vector<std::uint8_t>& image, const Geometry& g) {
         fillEveryBlock(image, g);
         // Odd slots get 0xFF and even slots 2; neither counts as a standard, and slots 10 and 27
         // are then overwritten with valid entries, giving 2 standards.
         for (std::uint32_t s = 0; s < g.standardSlots; ++s) image[g.standardOffset(s)] = s % 2 ? 0xFF : 2;
         putEntry(image, g.standardOffset(10), g.entrySize, kValidFlag);
         // Record slots flagged 2 and 0xFF under a standard are no records either.
         for (std::uint32_t m = 0; m < g.recordSlots; ++m) image[g.recordOffset(10, m)] = m % 3 ? 2 : 0xFF;
         putEntry(image, g.recordOffset(10, 7), g.entrySize, kValidFlag);
         putEntry(image, g.standardOffset(27), g.entrySize, kValidFlag);
     },
     2},
    {"V8With127RecordSlots",
     "V8.00",
     {12, 127},
     [](std::vector<std::uint8_t>& image, const Geometry& g) {
         fillEveryBlock(image, g);
         for (std::uint32_t s = 0; s < g.standardSlots; ++s) image[g.standardOffset(s)] = 0;
         // Three standards in slots 0, 5 and 11; every record slot where m % 4 == 1 is written
         // with flag 0 and so holds no record.
         for (std::uint32_t s : {0u, 5u, 11u}) {
             putEntry(image, g.standardOffset(s), g.entrySize, kValidFlag);
             for (std::uint32_t m = 0; m < g.recordSlots; ++m)
                 putEntry(image, g.recordOffset(s, m), g.entrySize, m % 4 == 1 ? 0 : kValidFlag);
         }
     },
     3},
};

// The number of simulator requests one read caused and the progress reports the host made during
// it.
struct ReadResult {
    std::uint64_t requests = 0;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> progress;
};

// The host is handed back through the caller's pointer so its list outlives this call; requests
// are counted as the change in the simulator's total, because both reads share one simulator.
ReadResult readWith(Simulator& simulator, MemoryReadOrder order, std::unique_ptr<EngineHost>& host) {
    host = std::make_unique<EngineHost>(simulator.slavePath(), lumetraWith(order));
    ReadResult result;
    EXPECT_TRUE(host->connect());
    const auto before = simulator.stats().requests;
    EXPECT_TRUE(host->readMemory());
    result.requests = simulator.stats().requests - before;
    result.progress = host->listener.progress;
    return result;
}

// Compares the list items as 32-byte entries with their kind, then record counts, then each record
// over kEntryCopySize bytes.
void expectSameList(const StandardList& full, const StandardList& shortRead) {
    ASSERT_EQ(shortRead.count(), full.count());
    for (int i = 0; i < full.count(); ++i) {
        SCOPED_TRACE("item " + std::to_string(i));
        EXPECT_EQ(std::memcmp(shortRead.item(i)->entry, full.item(i)->entry, 32), 0);
        EXPECT_EQ(shortRead.item(i)->kind, full.item(i)->kind);
        ASSERT_EQ(shortRead.recordCount(i), full.recordCount(i));
        for (int j = 0; j < full.recordCount(i); ++j)
            EXPECT_EQ(std::memcmp(shortRead.record(i, j), full.record(i, j), kEntryCopySize), 0)
                << "record " << j;
    }
}

// (1, total) ... (total, total) for each phase in turn.
void expectPhases(const std::vector<std::pair<std::uint32_t, std::uint32_t>>& progress,
                  const std::vector<std::uint32_t>& totals) {
    // With totals {100, 3} the reports must run (1, 100) to (100, 100), then (1, 3), (2, 3), (3,
    // 3), and nothing after them.
    std::size_t at = 0;
    for (const std::uint32_t total : totals) {
        for (std::uint32_t k = 1; k <= total; ++k, ++at) {
            ASSERT_LT(at, progress.size());
            ASSERT_EQ(progress[at], std::make_pair(k, total)) << "step " << at;
        }
    }
    EXPECT_EQ(at, progress.size());
}

class ShortRead : public ::testing::TestWithParam<MemoryCase> {};

TEST_P(ShortRead, ListsWhatTheFullReadListsWithOnlyTheBlocksItNeeds) {
    const MemoryCase& c = GetParam();
    SimOptions options;
    options.instrument.version = c.version;
    if (c.capacity.standards) {
        options.instrument.capacity = c.capacity;
        options.capacityGiven = true;
    }
    std::string error;
    // The layout is worked out before the simulator starts so the image can be sized to it and
    // filled in place.
    const auto g = simGeometry(options, error);
    ASSERT_TRUE(g) << error;
    options.memory = MemorySource::Image;
    options.image.assign(std::size_t(g->imageSize), 0);
    c.fill(options.image, *g);
    auto simulator = startSimulator(options);
    ASSERT_TRUE(simulator);

    std::unique_ptr<EngineHost> fullHost, shortHost;
    // The full read goes first and must ask for every block of the layout.
    const ReadResult full = readWith(*simulator, MemoryReadOrder::EveryBlock, fullHost);
    const ReadResult fast = readWith(*simulator, MemoryReadOrder::FlaggedSlotsOnly, shortHost);
    ASSERT_EQ(full.requests, g->blockReads());
    ASSERT_EQ(fullHost->core.standards().count(), int(c.standards));
    expectSameList(fullHost->core.standards(), shortHost->core.standards());

    // The first block of each slot is already read with the slot heads, so each listed standard
    // costs blocksPerSlot - 1 further blocks; for example, with 4096-byte blocks and 3 standards
    // in 12 slots, that is 12 + 3 * 127 = 393 requests.
    const auto blocksPerSlot = std::uint32_t(g->blockSize / 32);
    const std::uint32_t recordBlocks = c.standards * (blocksPerSlot - 1);
    EXPECT_EQ(fast.requests, g->standardSlots + recordBlocks) << "each needed block asked once, no other";
    std::vector<std::uint32_t> phases{g->standardSlots};
    // With no standards the short read has no second phase, so only the slot-head phase is
    // expected.
    if (recordBlocks)
        phases.push_back(recordBlocks);
    expectPhases(fast.progress, phases);
}

INSTANTIATE_TEST_SUITE_P(Memories, ShortRead, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<MemoryCase>& p) {
                             // Cases are named by their name field.
                             return std::string(p.param.name);
                         });

}  // namespace
