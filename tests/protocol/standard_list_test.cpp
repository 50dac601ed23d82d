/*
 * These tests check how a version string selects a generation, the memory layout of each
 * generation, and how StandardList builds itself from a raw memory image. They also cover the
 * list's index-checked operations and their return codes, the pointer arrays hosts read directly,
 * and the 32-byte encoding of entries. ImageBuilder places encoded entries at the offsets the
 * Geometry gives, so buildFromImage can be checked against slots whose contents are known.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "protocol/bytes.h"
#include "protocol/geometry.h"
#include "protocol/standard_list.h"

using namespace gloss;

namespace {

TEST(GeometryTest, VersionStringSelectsTheGeneration) {
    const struct {
        const char* version;
        std::optional<Generation> generation;
    } cases[] = {
        {"v6.0", std::nullopt},    {"", std::nullopt},        {"V6.2", Generation::V6},
        {"TR V7", Generation::V7}, {"V8.01", Generation::V8}, {"V8 V6", Generation::V6},
        {"v7", std::nullopt},      {"V7V8", Generation::V7},
    };
    // Lower-case markers are not recognised. Where two markers appear, the lower generation is
    // expected whatever their order: "V8 V6" gives V6 and "V7V8" gives V7.
    for (const auto& c : cases) EXPECT_EQ(generationOf(c.version), c.generation) << c.version;
}

TEST(GeometryTest, SizesPerGeneration) {
    const auto v6 = geometryFor("V6", {});
    const auto v7 = geometryFor("V7", {});
    // Only V8 takes its sizes from the capacity: 20 standard slots with 50 records each. V6 and V7
    // get fixed sizes from an empty capacity.
    const auto v8 = geometryFor("V8", {20, 50});
    ASSERT_TRUE(v6 && v7 && v8);
    EXPECT_EQ(v6->imageSize, 29696u);
    // blockReads is the image size over 32 bytes: 29696 / 32 = 928 and 409600 / 32 = 12800.
    EXPECT_EQ(v6->blockReads(), 928u);
    EXPECT_EQ(v6->uploadMaximum, 29u);
    EXPECT_EQ(v7->imageSize, 409600u);
    EXPECT_EQ(v7->blockReads(), 12800u);
    EXPECT_EQ(v8->imageSize, 20u * 4096);
    // Each V8 standard slot is 4096 bytes, which is 128 blocks of 32 bytes.
    EXPECT_EQ(v8->blockReads(), 20u * 128);
    // Slot 1 starts after one 4096-byte slot. Its standard entry takes 32 bytes, and record 2
    // follows records 0 and 1 at 2 × 32 = 64.
    EXPECT_EQ(v8->recordOffset(1, 2), 4096u + 32 + 64);
    EXPECT_TRUE(v8->isLayable());
    // 128 records plus the standard entry make 129 entries of 32 bytes, more than a 4096-byte slot
    // holds. 127 records fill it exactly (128 × 32 = 4096). A capacity of zero standards cannot be
    // laid out at all.
    EXPECT_FALSE(geometryFor("V8", {20, 128})->isLayable());
    EXPECT_TRUE(geometryFor("V8", {20, 127})->isLayable());
    EXPECT_FALSE(geometryFor("V8", {0, 10})->isLayable());
}

// Small hand-made images: standards and records written at their slots.
struct ImageBuilder {
    Geometry g;
    std::vector<std::uint8_t> image;
    // Every byte starts at 0xEE, and every standard's flag byte starts at 0xFF, so only slots this
    // builder writes can be taken as standards.
    explicit ImageBuilder(Geometry geometry) : g(geometry), image(geometry.imageSize, 0xEE) {
        // Unused memory of a real instrument is not zero: make sure nothing
        // but flag 1 counts.
        for (std::uint32_t s = 0; s < g.standardSlots; ++s) image[g.standardOffset(s)] = 0xFF;
    }
    // Flag 1 marks a listed standard. Other flags are written only to check that the list skips
    // them.
    void standard(std::uint32_t slot, const char* name, float g20, float g60, float g85,
                  std::uint8_t flag = 1) {
        StandardEntry e;
        e.flag = flag;
        e.name = name;
        e.gloss20 = g20;
        e.gloss60 = g60;
        e.gloss85 = g85;
        e.tolerance = 1.5f;
        // A distinct time stamp per slot.
        e.time = 1000 + slot;
        const auto b = e.encode();
        // Only entrySize bytes are copied, straight to the slot's offset in the image.
        std::memcpy(image.data() + g.standardOffset(slot), b.data(), g.entrySize);
    }
    void record(std::uint32_t slot, std::uint32_t m, float g60) {
        RecordEntry r;
        r.name = "R" + std::to_string(m);
        r.gloss60 = g60;
        const auto b = r.encode();
        // The record goes to record slot m of standard slot `slot`, as the geometry lays it out.
        std::memcpy(image.data() + g.recordOffset(slot, m), b.data(), g.entrySize);
    }
};

std::string itemName(const StandardItem& item) {
    // The test identifies an item by decoding its stored entry bytes and taking the name.
    return StandardEntry::decode(item.entry).name;
}

TEST(StandardListTest, BuildsStandardsAndRecordsInSlotOrderFromEachGeneration) {
    // The V8 case uses 127 records, the most a slot can hold, so the last record slot sits at the
    // very end of the slot.
    const std::optional<Geometry> geometries[] = {geometryFor("V6", {}), geometryFor("V7", {}),
                                                  geometryFor("V8", {8, 127})};
    for (const auto& g : geometries) {
        SCOPED_TRACE(int(g->generation));
        ImageBuilder b(*g);
        b.standard(3, "A3", 1, 2, 3);
        b.record(3, 0, 10);
        b.record(3, 1, 11);
        b.record(3, 5, 15);  // after empty slots 2-4: still collected
        // The last record slot of the standard, read as well.
        b.record(3, g->recordSlots - 1, 99);
        b.standard(1, "B1", 4, 5, 6);
        b.standard(2, "FLAG2", 0, 0, 0, 2);  // flags other than 1 are empty slots
        b.standard(4, "FLAGFF", 0, 0, 0, 0xFF);

        StandardList list;
        // Options left at their defaults: no NaN zeroing and the default kind.
        list.buildFromImage(b.image, *g, {});
        ASSERT_EQ(list.count(), 2);
        // The list follows slot order, not write order: B1 was written after A3 but sits in slot
        // 1.
        EXPECT_EQ(itemName(*list.item(0)), "B1");
        EXPECT_EQ(itemName(*list.item(1)), "A3");
        EXPECT_EQ(list.item(1)->kind, kKindDefault);
        // Records 0, 1, 5 and the last one are collected in slot order, and the empty slots
        // between them are skipped.
        ASSERT_EQ(list.recordCount(1), 4);
        const float expected[] = {10, 11, 15, 99};
        for (int j = 0; j < 4; ++j)
            EXPECT_EQ(RecordEntry::decode({list.record(1, j), 32}).gloss60, expected[j]);
        // The item's own record array matches what the list reports (hosts read it directly).
        EXPECT_EQ(recordCountOf(*list.item(1)), 4);
        EXPECT_EQ(recordOf(*list.item(1), 2), list.record(1, 2));
        // Empty record slots of listed standards are marked 0 in the image.
        EXPECT_EQ(b.image[g->recordOffset(3, 2)], 0);
        // Standard 1 has no records at all, so even its first record slot is zeroed.
        EXPECT_EQ(b.image[g->recordOffset(1, 0)], 0);
    }
}

TEST(StandardListTest, MissingSideAnglesBecomeZeroOnlyWhenAsked) {
    const auto g = *geometryFor("V6", {});
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (bool zero : {true, false}) {
        ImageBuilder b(g);
        b.standard(0, "TR", nan, 55.5f, nan);
        // NaN is written straight over the tolerance that ImageBuilder stored for slot 0, which
        // begins the V6 image.
        writeF32le(b.image.data() + 20, nan);  // tolerance NaN is never touched
        StandardList list;
        // The first option turns NaN side angles into 0, and the second is the kind stamped on
        // every item built.
        list.buildFromImage(b.image, g, ListBuildOptions{zero, kKindVk300});
        ASSERT_EQ(list.count(), 1);
        const auto e = StandardEntry::decode(list.item(0)->entry);
        EXPECT_EQ(std::isnan(e.gloss20), !zero);
        EXPECT_EQ(std::isnan(e.gloss85), !zero);
        if (zero) {
            // Checked only when zeroing, because NaN compares unequal to everything.
            EXPECT_EQ(e.gloss20, 0.0f);
        }
        EXPECT_EQ(e.gloss60, 55.5f);
        EXPECT_TRUE(std::isnan(e.tolerance));
        EXPECT_EQ(list.item(0)->kind, kKindVk300);
    }
}

TEST(StandardListTest, OperationsReportTheirCodesAndChangeNothingOnBadIndexes) {
    StandardList list;
    const StandardItem* out = nullptr;
    // On an empty list, index 0 is already out of range.
    EXPECT_EQ(list.getStand(0, &out), -1);
    for (const char* name : {"S0", "S1", "S2"}) {
        StandardEntry e;
        e.name = name;
        list.append(e.encode());
    }
    list.appendRecord(1, RecordEntry{}.encode());
    list.appendRecord(1, RecordEntry{}.encode());

    int count = 7;
    // count starts at 7 to show that it is overwritten. On a bad index the next call sets it to 0
    // and does not leave it unchanged.
    EXPECT_EQ(list.getRecordCount(1, &count), 0);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(list.getRecordCount(3, &count), -1);
    EXPECT_EQ(count, 0);
    const std::uint8_t* rec = nullptr;
    EXPECT_EQ(list.getRecord(1, 1, &rec), 0);
    EXPECT_EQ(list.getRecord(1, 2, &rec), -1);
    EXPECT_EQ(list.getRecord(-1, 0, &rec), -1);

    const struct {
        int i, j, code;
    } recordDeletes[] = {{-1, 0, -1}, {3, 0, -2}, {1, -1, -3}, {1, 2, -4}, {0, 0, -4}};
    for (const auto& c : recordDeletes) EXPECT_EQ(list.deleteRecord(c.i, c.j), c.code) << c.i << "," << c.j;
    // The failed deletes removed nothing.
    EXPECT_EQ(list.recordCount(1), 2);
    EXPECT_EQ(list.deleteRecord(1, 0), 0);
    EXPECT_EQ(list.recordCount(1), 1);
    // The host-visible record array of the item shrinks along with the list.
    EXPECT_EQ(list.item(1)->records->count, 1);

    EXPECT_EQ(list.deleteStandard(-1), -1);
    EXPECT_EQ(list.deleteStandard(3), -2);
    EXPECT_EQ(list.deleteStandard(0), 0);
    ASSERT_EQ(list.count(), 2);
    EXPECT_EQ(itemName(*list.item(0)), "S1");
    EXPECT_EQ(itemName(*list.item(1)), "S2");
    EXPECT_EQ(list.asPointerArray()->count, 2);
    // The pointer array holds the items themselves and is rebuilt after a delete, so element 0 is
    // now S1.
    EXPECT_EQ(list.asPointerArray()->elements[0], list.item(0));
}

TEST(StandardListTest, AppendingRecordsInBulkKeepsTheHostArrayInStep) {
    StandardList list;
    list.append(StandardEntry{}.encode());
    list.appendRecord(0, RecordEntry{}.encode());
    std::vector<EntryBytes> more(3);
    // Byte 1 of the three entries is set to 'a', 'b' and 'c', so the order of the bulk-appended
    // records can be seen.
    for (std::size_t k = 0; k < more.size(); ++k) more[k][1] = std::uint8_t('a' + k);
    list.appendRecords(0, more);
    // Standard 1 does not exist, so the second bulk append changes nothing.
    list.appendRecords(1, more);  // no such item: nothing happens
    ASSERT_EQ(list.recordCount(0), 4);
    const PointerArray* records = list.item(0)->records;
    ASSERT_EQ(records->count, 4);
    for (int j = 0; j < 4; ++j) EXPECT_EQ(records->elements[j], list.record(0, j));
    // Record 3 is the third of the bulk records, marked 'c'.
    EXPECT_EQ(list.record(0, 3)[1], 'c');
}

// Hosts read an item's record array directly: it must follow every append,
// also across the record storage growing and moving.
TEST(StandardListTest, RecordArrayFollowsAppendsOneByOne) {
    StandardList list;
    list.append(StandardEntry{}.encode());
    // 300 single appends make the record storage grow more than once. Each element of the item's
    // array must still point at the live record afterwards.
    for (int j = 0; j < 300; ++j) {
        RecordEntry r;
        r.time = std::uint32_t(j);
        list.appendRecord(0, r.encode());
    }
    const StandardItem& item = *list.item(0);
    ASSERT_EQ(recordCountOf(item), 300);
    for (int j = 0; j < 300; ++j) {
        ASSERT_EQ(recordOf(item, j), list.record(0, j)) << j;
        EXPECT_EQ(RecordEntry::decode({recordOf(item, j), 32}).time, std::uint32_t(j));
    }
}

// The decoded entries of an item, and none for a record that is not there
// (a host's own item may come without a record list).
TEST(StandardListTest, ItemsGiveTheirEntriesDecoded) {
    StandardList list;
    StandardEntry standard;
    standard.name = "S1";
    standard.tolerance = 1.5f;
    standard.time = 7;
    list.append(standard.encode());
    for (std::uint32_t j = 0; j < 2; ++j) {
        RecordEntry r;
        r.name = "R" + std::to_string(j);
        r.time = 100 + j;
        list.appendRecord(0, r.encode());
    }
    const StandardItem& item = *list.item(0);
    // The decoded standard must equal the one that was encoded, field for field.
    EXPECT_EQ(standardOf(item), standard);
    ASSERT_TRUE(recordEntryOf(item, 1).has_value());
    EXPECT_EQ(recordEntryOf(item, 1)->name, "R1");
    EXPECT_EQ(recordEntryOf(item, 1)->time, 101u);
    // -1 is below the range and 2 is past the item's two records.
    for (int j : {-1, 2}) EXPECT_FALSE(recordEntryOf(item, j).has_value()) << j;
    StandardItem hostItem;
    // A default item has no record list, and asking it for a record gives an empty result.
    EXPECT_FALSE(recordEntryOf(hostItem, 0).has_value());
}

TEST(RecordsTest, EntriesRoundTripAndNamesAreBounded) {
    StandardEntry e;
    e.name = "TOOLONGNAME";
    e.gloss20 = 1.25f;
    e.gloss60 = 60.5f;
    e.gloss85 = 85.75f;
    e.tolerance = 2.0f;
    e.time = 0x12345678;
    e.tail = {1, 2, 3, 4};
    const auto bytes = e.encode();
    // The name field holds six characters and the NUL at byte 7, so "TOOLONGNAME" comes back as
    // "TOOLON".
    EXPECT_EQ(bytes[7], 0);  // six characters and the NUL
    const auto back = StandardEntry::decode(bytes);
    EXPECT_EQ(back.name, "TOOLON");
    EXPECT_EQ(back.gloss85, 85.75f);
    EXPECT_EQ(back.time, 0x12345678u);
    EXPECT_EQ(back.tail, e.tail);
    // The time 0x12345678 starts at byte 24, lowest byte first.
    EXPECT_EQ(bytes[24], 0x78);  // little-endian time stamp

    std::uint8_t noNul[28] = {1, 'A', 'B', 'C', 'D', 'E', 'F', 'G'};
    // The array holds flag 1 and then seven letters in bytes 1-7 with no NUL. Decoding stops at
    // the end of the field and gives all seven letters.
    EXPECT_EQ(StandardEntry::decode(noNul).name, "ABCDEFG");  // never reads beyond the field
}

}  // namespace
