// Whole exchanges with the suite's own link engine on the host side: a full
// memory read returns exactly the simulator's image, and what an upload sends
// is what a later read returns.
#include <gtest/gtest.h>

#include <cstring>

#include "protocol/bytes.h"
#include "tests/sim/sim_host.h"

using namespace gloss;
using namespace gloss::sim;
using namespace gloss::simtest;

namespace {

// One parameter set for a full read: the instrument version string, an optional capacity (left at
// zero standards to keep the generation's own layout), how many standards and records per standard
// to generate, and the image size in bytes that the layout must produce.
struct ReadCase {
    const char* version;
    Capacity capacity;
    std::uint32_t standards, records;
    std::size_t imageSize;
};

class FullRead : public ::testing::TestWithParam<ReadCase> {};

// Worked numbers: the V6 case has a 29 * 1024 = 29696 byte image, which gives 928 progress reports
// ending in (928, 928); the V8 case has 6 * 4096 = 24576 bytes, which gives 768.
TEST_P(FullRead, ReturnsExactlyTheImage) {
    const ReadCase& c = GetParam();
    SimOptions options = generatedOptions(c.version, c.standards, c.records);
    // Capacity is only forced when it names standards, so the V6 case, given {}, keeps the default
    // layout and capacityGiven stays false.
    if (c.capacity.standards) {
        options.instrument.capacity = c.capacity;
        options.capacityGiven = true;
    }
    auto simulator = startSimulator(options);
    ASSERT_TRUE(simulator);
    // Taken before any host traffic, so it is the reference the read must match.
    const auto image = simulator->image();
    ASSERT_EQ(image.size(), c.imageSize);

    EngineHost host(simulator->slavePath(), LinkPolicy::nivora());
    ASSERT_TRUE(host.connect());
    ASSERT_TRUE(host.readMemory());
    // The host reports progress once per 32-byte block, so the number of reports is the image size
    // divided by 32.
    ASSERT_EQ(host.listener.progress.size(), c.imageSize / 32);
    EXPECT_EQ(host.listener.progress.back(),
              std::make_pair(std::uint32_t(c.imageSize / 32), std::uint32_t(c.imageSize / 32)));
    const auto read = host.core.image();
    ASSERT_EQ(read.size(), image.size());
    // The image must match byte for byte, not only in length, so any block read into the wrong
    // offset fails here.
    EXPECT_TRUE(std::equal(read.begin(), read.end(), image.begin()))
        << "the read image differs from the memory";

    // The list built from it holds the generated standards with their records.
    const StandardList& list = host.core.standards();
    ASSERT_EQ(list.count(), int(c.standards));
    for (int i = 0; i < list.count(); ++i) {
        // Each list item keeps the raw 32-byte entry; decoding it here checks the list against the
        // generator's naming rather than against the bytes already compared above.
        const StandardEntry e = StandardEntry::decode(std::span(list.item(i)->entry, 32));
        EXPECT_EQ(e.name, generatedStandardName(std::uint32_t(i)));
        EXPECT_GT(e.gloss60, 0.0f);
        EXPECT_LE(e.name.size(), 6u);
        // Each standard must have carried all of its generated records into the list.
        EXPECT_EQ(list.recordCount(i), int(c.records));
    }
}

INSTANTIATE_TEST_SUITE_P(Generations, FullRead,
                         ::testing::Values(ReadCase{"V6.03", {}, 5, 30, 29 * 1024},
                                           ReadCase{"TR380 V8.1", {6, 127}, 6, 127, 6 * 4096}),
                         [](const ::testing::TestParamInfo<ReadCase>& p) {
                             // Names follow the order of the Values list: index 0 is the V6 case,
                             // anything else the V8 case.
                             return p.index == 0 ? "V6" : "V8";
                         });

// A list of standards (with records) as a host would upload it.
void fillList(StandardList& list, const std::vector<int>& recordsPerStandard) {
    // Cleared first so the list holds only the entries built here; standard s is named "UP" plus s
    // and its three gloss values are offset by s, so standard 2 gets 12, 22 and 32.
    list.clear();
    for (std::size_t s = 0; s < recordsPerStandard.size(); ++s) {
        StandardEntry e;
        e.name = "UP" + std::to_string(s);
        e.gloss20 = 10.0f + float(s);
        e.gloss60 = 20.0f + float(s);
        e.gloss85 = 30.0f + float(s);
        e.tolerance = 1.5f;
        e.time = 1700000000u + std::uint32_t(s);
        list.append(e.encode());
        for (int r = 0; r < recordsPerStandard[s]; ++r) {
            RecordEntry rec;
            rec.name = "R" + std::to_string(r);
            // Encodes the standard index and record number into gloss60, so record 1 of standard 2
            // holds 201 and no two uploaded records are alike.
            rec.gloss60 = float(100 * s + std::size_t(r));
            rec.time = 1700001000u + std::uint32_t(r);
            // Records attach to standard s, which was appended just above, so the index always
            // names an existing item.
            list.appendRecord(int(s), rec.encode());
        }
    }
}

// One upload scenario: a test name, the version, whether records go up with the standards, and one
// record count per uploaded standard (its length is the number of standards uploaded).
struct UploadCase {
    const char* name;
    const char* version;
    bool withRecords;
    std::vector<int> records;
};

class UploadThenRead : public ::testing::TestWithParam<UploadCase> {};

TEST_P(UploadThenRead, ReadReturnsWhatWasUploaded) {
    const UploadCase& c = GetParam();
    // Memory starts with 8 generated standards of 4 records each.
    SimOptions options = generatedOptions(c.version, 8, 4);
    // Only V8 takes an explicit capacity of 10 standards by 12 records; V6 and V7 keep their fixed
    // layout.
    if (generationOf(c.version) == Generation::V8) {
        options.instrument.capacity = {10, 12};
        options.capacityGiven = true;
    }
    auto simulator = startSimulator(options);
    ASSERT_TRUE(simulator);
    EngineHost host(simulator->slavePath(), LinkPolicy::lumetra());
    ASSERT_TRUE(host.connect());

    StandardList upload;
    fillList(upload, c.records);
    // Both calls take the same pointer array; the records form also sends each standard's records,
    // the other sends the entries alone.
    const int started = c.withRecords ? host.core.startRecordsUpload(upload.asPointerArray())
                                      : host.core.startStandardsUpload(upload.asPointerArray());
    ASSERT_EQ(started, LINK_STARTED);
    // Pumping stops as soon as the upload leaves Sending, and the next check then requires that it
    // ended Complete rather than in any other state.
    ASSERT_TRUE(host.pumpUntil([&] { return host.core.uploadState() != UploadState::Sending; }));
    ASSERT_EQ(host.core.uploadState(), UploadState::Complete);

    ASSERT_TRUE(host.readMemory());
    const StandardList& list = host.core.standards();
    ASSERT_EQ(list.count(), 8) << "uploaded slots replaced, the others kept";
    const Geometry geometry = *host.core.geometry();
    for (int s = 0; s < int(c.records.size()); ++s) {
        SCOPED_TRACE("standard " + std::to_string(s));
        // A records upload is compared on its first 28 bytes only, while a standards-only upload
        // must match for the full entry size of the layout.
        const std::size_t meaningful = c.withRecords ? 28 : geometry.entrySize;
        EXPECT_EQ(std::memcmp(list.item(s)->entry, upload.item(s)->entry, meaningful), 0);
        // A standards-only upload leaves each uploaded standard with no records, even though the
        // generated memory held 4 under each slot.
        const int expectedRecords = c.withRecords ? c.records[std::size_t(s)] : 0;
        ASSERT_EQ(list.recordCount(s), expectedRecords)
            << "an uploaded standard starts with the records sent";
        for (int r = 0; r < expectedRecords; ++r)
            EXPECT_EQ(std::memcmp(list.record(s, r), upload.record(s, r), 28), 0);
    }
    // The slot after the uploaded ones still holds its generated standard.
    const StandardEntry kept = StandardEntry::decode(std::span(list.item(int(c.records.size()))->entry, 32));
    // For StandardsV7 this is slot 3, which must still carry its generated name and all 4 of its
    // generated records.
    EXPECT_EQ(kept.name, generatedStandardName(std::uint32_t(c.records.size())));
    EXPECT_EQ(list.recordCount(int(c.records.size())), 4);
    // The simulator itself must count exactly one finished upload, so a retried or doubled upload
    // fails here.
    EXPECT_EQ(simulator->stats().uploadsCompleted, 1u);
}

INSTANTIATE_TEST_SUITE_P(Uploads, UploadThenRead,
                         ::testing::Values(UploadCase{"StandardsV7", "V7.10", false, {0, 0, 0}},
                                           UploadCase{"StandardsV8", "V8.00", false, {0, 0}},
                                           UploadCase{"WithRecordsV6", "V6.00", true, {3, 0, 2}},
                                           UploadCase{"WithRecordsV8", "V8.00", true, {12, 1}}),
                         [](const ::testing::TestParamInfo<UploadCase>& p) {
                             return std::string(p.param.name);
                         });

// With capacity {2, 3}, standard 0 accepts record number 3 but answers 0x00 to number 4, standard
// 2 is refused whatever the record, and standard 1 record 1 is acknowledged.
TEST(UploadStorage, RecordsPastTheLayoutAreRefusedAsHardwareErrors) {
    SimOptions options;
    options.instrument.version = "V8.0";
    options.instrument.capacity = {2, 3};
    options.capacityGiven = true;
    auto simulator = startSimulator(options);
    ASSERT_TRUE(simulator);
    HostPort host(simulator->slavePath());
    // The frame payload is a default record's first 28 bytes followed by the record number,
    // written big-endian at offset 28 for each case.
    const EntryBytes record = RecordEntry{}.encode();
    Payload payload{};
    std::copy_n(record.begin(), 28, payload.begin());
    struct Case {
        std::uint16_t standard;
        std::uint32_t recordNumber;
        std::uint8_t expected;
    };
    for (const Case c : {Case{0, 3, FRAME_ACK}, Case{0, 4, 0x00}, Case{2, 0, 0x00}, Case{1, 1, FRAME_ACK}}) {
        writeU32be(payload.data() + 28, c.recordNumber);
        auto answer = host.ask(buildFrame(CMD_WRITE_STANDARD_RECORDS, c.standard, payload));
        ASSERT_TRUE(answer);
        // The answer echoes the standard number as its argument, refused or not.
        EXPECT_EQ(answer->argument(), c.standard);
        EXPECT_EQ(answer->payload()[0], c.expected) << c.standard << "/" << c.recordNumber;
    }
}

// A restart puts back exactly the pristine memory, whatever the writes since
// the last one touched, round after round and across a change of layout, and
// forgets everything else the instrument was told.
TEST(RestartFromPristine, PutsBackEveryWrittenBlockAndForgetsTheRest) {
    struct Write {
        std::uint32_t slot;
        // Leaving record unset makes the write go to the slot's standard entry instead of a
        // record.
        std::optional<std::uint32_t> record;  // none: the standard entry
    };
    // Slots and records are reduced modulo the layout, so on the V8 image with {5, 4} slot 99
    // becomes 4, slot 57 becomes 2 and record 99 becomes 3.
    const std::vector<std::vector<Write>> rounds = {
        {{0, {}}, {99, {}}},           // first and last slot
        {{57, 3}, {57, 99}, {1, {}}},  // records only in one slot, a standard in another
        {},                            // nothing written
        {{2, 0}, {2, {}}, {2, 5}},     // one slot written again and again
    };
    MemoryImage pristineV7(*geometryFor(Generation::V7, {}));
    // Three standards with two records each from seed 9, in a V7 layout.
    pristineV7.generate({3, 2, 9, false});
    MemoryImage pristineV8(*geometryFor(Generation::V8, {5, 4}));
    pristineV8.generate({5, 4, 3, false});
    EntryBytes entry;
    // Every write stores this filler, and the check after each round requires the memory to differ
    // from the pristine image whenever that round wrote anything.
    entry.fill(0x5A);

    Instrument instrument(InstrumentConfig{}, pristineV7);
    // Going V7, then V8, then back to V7 makes each restart also change the layout, in both
    // directions.
    for (const MemoryImage* pristine : {&pristineV7, &pristineV8, &pristineV7}) {
        instrument.restart(InstrumentConfig{}, *pristine);
        for (std::size_t r = 0; r < rounds.size(); ++r) {
            SCOPED_TRACE("round " + std::to_string(r) + " of the V" +
                         std::to_string(int(pristine->geometry().generation) + 6) + " image");
            for (const Write& w : rounds[r]) {
                const std::uint32_t slot = w.slot % pristine->geometry().standardSlots;
                if (w.record)
                    ASSERT_TRUE(instrument.memory().storeRecord(
                        slot, *w.record % pristine->geometry().recordSlots, entry));
                else
                    ASSERT_TRUE(instrument.memory().storeStandard(slot, entry));
            }
            const auto written = instrument.memory().bytes();
            // The memory may equal the pristine image only after the empty round.
            EXPECT_EQ(std::equal(written.begin(), written.end(), pristine->bytes().begin()),
                      rounds[r].empty());
            // A queued reading, an armed fault and one handled request put state in place that the
            // restart must then discard.
            instrument.queueReading({1.0f, 2.0f, 3.0f});
            std::string error;
            // The fault triggers at request 3 and only one request is made before the restart, so
            // it is still armed when the restart comes.
            instrument.addFault(*parseFault("drop at 3", error));  // still armed at the restart
            (void)instrument.handle(buildFrame(CMD_QUERY, QUERY_VERSION));

            instrument.restart(InstrumentConfig{}, *pristine);
            const auto restored = instrument.memory().bytes();
            ASSERT_EQ(restored.size(), pristine->size());
            EXPECT_TRUE(std::equal(restored.begin(), restored.end(), pristine->bytes().begin()));
            EXPECT_EQ(instrument.armedFaults(), 0u);
            EXPECT_EQ(instrument.stats().requests, 0u);
            const Answer measured = instrument.handle(buildFrame(CMD_QUERY, QUERY_MEASURE));
            // After the restart the measure answer must come from the default readings, not the 1,
            // 2, 3 queued above.
            ASSERT_EQ(measured.bytes.size(), 38u);
            EXPECT_EQ(readF32le(measured.bytes.data() + kPayloadOffset), defaultReadings()[0].gloss20)
                << "a queued reading outlived the restart";
        }
    }
}

}  // namespace
