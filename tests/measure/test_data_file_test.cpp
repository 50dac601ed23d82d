/*
 * Checks how a StandardList of standards and their records is laid out as a test data file in the
 * V8 and V6/V7 layouts, how decoding gives it back, and how such files are written to and read
 * from disk. The helpers build entries whose bytes are easy to spot, fill builds a list from
 * per-standard record counts, and encode runs encodeTestFile on it; the layout tests then compare
 * raw offsets while the others decode the bytes again. Encoding also marks the source list's
 * entries as written, so several tests check flag bytes on the list they encoded. The on-disk
 * fixture gives each test a fresh temporary folder, removed afterwards.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <string>
#include <vector>

#include "measure/atomic_file.h"
#include "measure/test_data_file.h"
#include "protocol/bytes.h"

namespace gloss {
namespace {

namespace fs = std::filesystem;

// Its four bytes all differ, so the little-endian write at header offset 16 is checked byte by
// byte.
constexpr std::uint32_t kWrittenAt = 0x01020304;

// Entries whose every byte is recognisable, with flag 0 as the page keeps them.
EntryBytes standardEntry(int s) {
    StandardEntry e;
    e.flag = 0;
    e.name = "S" + std::to_string(s);
    e.gloss20 = 10.5f + float(s);
    e.gloss60 = 60.25f;
    e.gloss85 = 85.0f;
    e.tolerance = 2.0f;
    // Adding s keeps each standard's time distinct, so an entry landing in the wrong slot fails
    // the byte comparison.
    e.time = 1709208000u + std::uint32_t(s);
    e.tail = {0xA1, 0xA2, 0xA3, 0xA4};
    return e.encode();
}

// The name is the record's one-based position and the 60° value is s * 1000 + j, so every record
// in a list has its own bytes.
EntryBytes recordEntry(int s, int j) {
    RecordEntry e;
    e.flag = 0;
    e.name = std::to_string(j + 1);
    e.gloss20 = float(j);
    e.gloss60 = float(s * 1000 + j);
    e.gloss85 = -1.0f;
    e.time = 1709208000u + std::uint32_t(j);
    e.tail = {0xB1, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7, 0xB8};
    return e.encode();
}

// Appends one standard per count, then that many records to it; s comes from the list's current
// count, so filling a list that already holds standards numbers the new ones on from there.
void fill(StandardList& list, std::initializer_list<int> recordCounts) {
    for (int n : recordCounts) {
        const int s = list.count();
        list.append(standardEntry(s));
        for (int j = 0; j < n; ++j) list.appendRecord(s, recordEntry(s, j));
    }
}

TestFileSource source(const char* version, const char* model, Capacity capacity = {}) {
    return {version, model, capacity, kWrittenAt};
}

// EXPECT rather than ASSERT because GoogleTest's ASSERT macros only work in functions returning
// void; a failed encode still returns whatever bytes holds.
std::vector<std::uint8_t> encode(StandardList& list, const TestFileSource& src) {
    std::vector<std::uint8_t> bytes;
    EXPECT_TRUE(encodeTestFile(list, src, bytes).ok());
    return bytes;
}

// The writer sets byte 0 of each entry it writes to 1, so expected file entries are built through
// this.
EntryBytes flagged(EntryBytes e) {
    e[0] = 1;
    return e;
}

// V6/V7 slots hold only the first 28 bytes of an entry, so entries read back from that layout have
// bytes 28 to 31 zero.
EntryBytes cut28(EntryBytes e) {
    std::fill(e.begin() + 28, e.end(), 0);
    return e;
}

// The caller must keep offset + n within bytes.
std::vector<std::uint8_t> at(const std::vector<std::uint8_t>& bytes, std::size_t offset, std::size_t n) {
    return {bytes.begin() + std::ptrdiff_t(offset), bytes.begin() + std::ptrdiff_t(offset + n)};
}

std::vector<std::uint8_t> asVector(const EntryBytes& e, std::size_t n = 32) {
    return {e.begin(), e.begin() + std::ptrdiff_t(n)};
}

// Checks the half-open range [from, to).
bool allZero(const std::vector<std::uint8_t>& bytes, std::size_t from, std::size_t to) {
    return std::all_of(bytes.begin() + std::ptrdiff_t(from), bytes.begin() + std::ptrdiff_t(to),
                       [](std::uint8_t b) { return b == 0; });
}

// V8 worked numbers: after the 256-byte header each 256-byte block has eight 32-byte slots; a
// standard's first block spends slot 0 on a head (index and record count) and slot 1 on the
// standard, leaving six for records, so seven records need 2 + 7 = 9 slots, two blocks, 768 bytes
// with the header.
TEST(TestDataFileLayout, SevenRecordsInV8TakeThreeBlocks) {
    StandardList list;
    fill(list, {7});
    const auto bytes = encode(list, source("V8.01", "TR-380", {50, 127}));
    ASSERT_EQ(bytes.size(), 768u);

    // Expected V8 header: version at 0, write time at 16, the one-byte standard count at 23, the
    // two capacity values big-endian at 24 and 28, model at 44, zeros elsewhere.
    std::vector<std::uint8_t> header(256, 0);
    std::memcpy(header.data(), "V8.01", 5);
    writeU32le(header.data() + 16, kWrittenAt);
    header[23] = 1;
    writeU32be(header.data() + 24, 50);
    writeU32be(header.data() + 28, 127);
    std::memcpy(header.data() + 44, "TR-380", 6);
    EXPECT_EQ(at(bytes, 0, 256), header);

    EXPECT_EQ(readU32le(bytes.data() + 256), 0u);  // index in the file
    EXPECT_EQ(readU32be(bytes.data() + 260), 7u);  // n
    EXPECT_TRUE(allZero(bytes, 264, 288));
    EXPECT_EQ(at(bytes, 288, 32), asVector(flagged(standardEntry(0))));
    // Records 0 to 5 fill slots 2 to 7 of the first block, bytes 320 to 511.
    for (int j = 0; j < 6; ++j)
        EXPECT_EQ(at(bytes, 256 + 64 + 32 * std::size_t(j), 32), asVector(flagged(recordEntry(0, j)))) << j;
    // The seventh record opens the second block at 512, with no head slot before it.
    EXPECT_EQ(at(bytes, 512, 32), asVector(flagged(recordEntry(0, 6))));
    EXPECT_TRUE(allZero(bytes, 544, 768));  // seven zero slots
}

// V6/V7 worked numbers: a block is a 4-byte head and nine 28-byte slots, 4 + 9 * 28 = 256, so the
// standard and seven records use eight slots of one block; this header has no capacity and puts
// the model at 32.
TEST(TestDataFileLayout, SevenRecordsInV7TakeTwoBlocks) {
    StandardList list;
    fill(list, {7});
    const auto bytes = encode(list, source("V7.2", "TR-380"));
    ASSERT_EQ(bytes.size(), 512u);

    std::vector<std::uint8_t> header(256, 0);
    std::memcpy(header.data(), "V7.2", 4);
    writeU32le(header.data() + 16, kWrittenAt);
    header[23] = 1;
    std::memcpy(header.data() + 32, "TR-380", 6);
    EXPECT_EQ(at(bytes, 0, 256), header);

    // Byte 257 holds the record count, 7, and byte 258 the slots used, 8.
    EXPECT_EQ(at(bytes, 256, 4), (std::vector<std::uint8_t>{0, 7, 8, 0}));
    EXPECT_EQ(at(bytes, 260, 28), asVector(flagged(standardEntry(0)), 28));
    for (int j = 0; j < 7; ++j)
        EXPECT_EQ(at(bytes, 260 + 28 * std::size_t(j + 1), 28), asVector(flagged(recordEntry(0, j)), 28))
            << j;
    EXPECT_TRUE(allZero(bytes, 260 + 28 * 8, 512));  // one zero slot
}

// Only the first two characters count: V or v followed by 8 selects V8, followed by 6 or 7 selects
// V6/V7, and anything else, a leading "TR " or a lone "V" included, selects nothing.
TEST(TestDataFileLayout, VersionPrefixSelectsTheLayout) {
    const struct {
        const char* version;
        std::optional<TestFileLayout> layout;
    } cases[] = {
        {"V8.01", TestFileLayout::V8}, {"v8", TestFileLayout::V8},
        {"V6", TestFileLayout::V6V7},  {"v6.0", TestFileLayout::V6V7},
        {"V7x", TestFileLayout::V6V7}, {"v7", TestFileLayout::V6V7},
        {"TR V8", std::nullopt},       {"V9", std::nullopt},
        {"V", std::nullopt},           {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(testFileLayoutOf(c.version), c.layout) << c.version;

    // Before any instrument answered the version is "v6.0": the V6/V7 layout.
    StandardList list;
    fill(list, {1});
    // One standard with one record in V6/V7 makes the header plus one block, 512 bytes.
    const auto bytes = encode(list, TestFileSource{});
    EXPECT_EQ(bytes.size(), 512u);
    // Reading the version as a C string relies on the zero byte the header keeps after it.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data())), "v6.0");
}

// V7 keeps 100 of the 120 records, V8 with this capacity keeps all of them, and each file size
// follows from those slot counts.
TEST(TestDataFileLayout, RecordCapsCutLongStandards) {
    const struct {
        const char* version;
        std::size_t fileSize;
        int recordsBack;
    } cases[] = {
        {"V7", 256 * (1 + 12), 100},  // ceil(101 / 9) blocks
        {"V8", 256 * (1 + 16), 120},  // ceil(122 / 8) blocks
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        StandardList list;
        fill(list, {120});
        const auto bytes = encode(list, source(c.version, "TR-380", {10, 127}));
        EXPECT_EQ(bytes.size(), c.fileSize);
        StandardList back;
        ASSERT_TRUE(decodeTestFile(bytes, nullptr, back, nullptr).ok());
        ASSERT_EQ(back.count(), 1);
        EXPECT_EQ(back.recordCount(0), c.recordsBack);
        // Only the records that were written are marked as written.
        EXPECT_EQ(list.record(0, c.recordsBack - 1)[0], 1);
        // Only where records were left out must the first one left out still carry flag 0.
        if (c.recordsBack < 120) {
            EXPECT_EQ(list.record(0, c.recordsBack)[0], 0);
        }
    }
    // V8 keeps at most 1000 records.
    StandardList big;
    fill(big, {1001});
    const auto bytes = encode(big, source("V8", "TR-380"));
    EXPECT_EQ(readU32be(bytes.data() + 260), 1000u);
    EXPECT_EQ(bytes.size(), 256u * (1 + 126));
}

// The counts sit on both sides of block edges: 6 and 14 records fill whole V8 blocks (8 and 16
// slots), 8 fills one V6/V7 block (9 slots), and 0 gives a standard with no records.
TEST(TestDataFileRoundTrip, BothLayoutsGiveBackTheListInOrder) {
    for (const char* version : {"V8.01", "V6.3"}) {
        SCOPED_TRACE(version);
        // The second character of the version picks which layout's expected bytes apply.
        const bool v8 = version[1] == '8';
        StandardList list;
        fill(list, {0, 6, 7, 8, 9, 14, 1});
        const auto bytes = encode(list, source(version, "TR-380"));
        EXPECT_EQ(bytes.size() % 256, 0u);

        StandardList back;
        TestFileTotals totals;
        totals.frames = 5;  // the caller's running total is added to
        const TestFileResult r = decodeTestFile(bytes, nullptr, back, &totals);
        ASSERT_TRUE(r.ok());
        EXPECT_EQ(r.note, TestFileNote::None);
        EXPECT_EQ(r.code(), 1);
        EXPECT_EQ(totals.announcedStandards, 7u);
        // frames grows by one per standard and one per record: 5 + 7 + 45.
        EXPECT_EQ(totals.frames, 5u + 7 + (0 + 6 + 7 + 8 + 9 + 14 + 1));
        ASSERT_EQ(back.count(), list.count());
        for (int s = 0; s < list.count(); ++s) {
            const StandardItem& item = *back.item(s);
            // V6/V7 entries come back with their last four bytes zero.
            const EntryBytes expected = v8 ? flagged(standardEntry(s)) : cut28(flagged(standardEntry(s)));
            EXPECT_EQ(0, std::memcmp(item.entry, expected.data(), 32)) << s;
            EXPECT_EQ(item.kind, kKindDefault);
            ASSERT_EQ(back.recordCount(s), list.recordCount(s));
            for (int j = 0; j < back.recordCount(s); ++j) {
                const EntryBytes rec = v8 ? flagged(recordEntry(s, j)) : cut28(flagged(recordEntry(s, j)));
                EXPECT_EQ(0, std::memcmp(back.record(s, j), rec.data(), 32)) << s << "/" << j;
            }
            // The writer marked the source list too.
            EXPECT_EQ(list.item(s)->entry[0], 1);
        }
    }
}

// Decoding appends: the standard already in back stays at index 0 and the file's one, with its two
// records, lands at index 1.
TEST(TestDataFileRoundTrip, ReadingAppendsToWhatTheListHolds) {
    StandardList list;
    fill(list, {2});
    const auto bytes = encode(list, source("V8", ""));
    StandardList back;
    fill(back, {1});
    ASSERT_TRUE(decodeTestFile(bytes, nullptr, back, nullptr).ok());
    ASSERT_EQ(back.count(), 2);
    EXPECT_EQ(back.recordCount(1), 2);
}

// With a link, the file's version must agree with the instrument's: case counts, and a V6
// instrument is refused for a V7 file although both share one layout; a V8 file with another model
// is refused too. On any mismatch nothing is appended and frames stays 0; a successful read adds
// 4, one standard and three records.
TEST(TestDataFileChecks, LinkedInstrumentMustMatchGenerationAndModel) {
    StandardList v8list, v7list;
    fill(v8list, {3});
    fill(v7list, {3});
    const auto v8file = encode(v8list, source("V8.01", "TR-380"));
    const auto v7file = encode(v7list, source("V7.2", "tr300"));
    const LinkedInstrument v8{"V8.05", "TR-380", {100, 127}};
    const LinkedInstrument v8lower{"v8.05", "TR-380", {100, 127}};
    const LinkedInstrument v8other{"V8.05", "TR-300", {100, 127}};
    const LinkedInstrument v7{"V7.1", "tr300", {}};
    const LinkedInstrument v6{"V6.0", "tr300", {}};
    const struct {
        const char* what;
        const std::vector<std::uint8_t>* file;
        const LinkedInstrument* linked;
        TestFileStatus status;
    } cases[] = {
        {"V8 file, no link: its own version decides", &v8file, nullptr, TestFileStatus::Done},
        {"V8 file, V8 instrument", &v8file, &v8, TestFileStatus::Done},
        {"V8 file, V7 instrument", &v8file, &v7, TestFileStatus::GenerationMismatch},
        {"V8 file, v8 instrument (case counts)", &v8file, &v8lower, TestFileStatus::GenerationMismatch},
        {"V8 file, other model", &v8file, &v8other, TestFileStatus::ModelMismatch},
        {"V7 file, no link", &v7file, nullptr, TestFileStatus::Done},
        {"V7 file, V7 instrument", &v7file, &v7, TestFileStatus::Done},
        {"V7 file, V6 instrument", &v7file, &v6, TestFileStatus::GenerationMismatch},
        {"V7 file, V8 instrument", &v7file, &v8, TestFileStatus::GenerationMismatch},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        StandardList out;
        TestFileTotals totals;
        const TestFileResult r = decodeTestFile(*c.file, c.linked, out, &totals);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.isInstrumentMismatch(), c.status != TestFileStatus::Done);
        EXPECT_EQ(out.count(), r.ok() ? 1 : 0);
        EXPECT_EQ(totals.frames, r.ok() ? 4u : 0u);
    }
}

// Here the capacity's second value acts as the record cap: 50 is below the first standard's 60
// records, so nothing is taken and the read still succeeds with a note, while 60 lets both
// standards in.
TEST(TestDataFileChecks, FirstStandardOverTheRecordCapYieldsNothing) {
    StandardList list;
    fill(list, {60, 2});
    const auto v8file = encode(list, source("V8", "TR-380"));
    const LinkedInstrument small{"V8", "TR-380", {20, 50}};
    const LinkedInstrument enough{"V8", "TR-380", {20, 60}};
    for (const auto& [linked, count] : {std::pair{&small, 0}, std::pair{&enough, 2}}) {
        StandardList out;
        const TestFileResult r = decodeTestFile(v8file, linked, out, nullptr);
        EXPECT_TRUE(r.ok());
        EXPECT_EQ(out.count(), count);
        EXPECT_EQ(r.note, count ? TestFileNote::None : TestFileNote::RecordCapExceeded);
    }
    // With no link the cap is 10,000 records.
    auto patched = v8file;
    // Offset 260 is the first standard's record count in its V8 head, raised past the unlinked
    // cap.
    writeU32be(patched.data() + 260, 10001);
    StandardList out;
    EXPECT_TRUE(decodeTestFile(patched, nullptr, out, nullptr).ok());
    EXPECT_EQ(out.count(), 0);

    // V6/V7: a first standard claiming more than 100 records.
    StandardList v7list;
    fill(v7list, {3});
    auto v7file = encode(v7list, source("V7", ""));
    // Byte 257 is that count in a V6/V7 block head.
    v7file[257] = 101;
    // out is reused here; it is still empty from the read before.
    const TestFileResult r = decodeTestFile(v7file, nullptr, out, nullptr);
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(r.note, TestFileNote::RecordCapExceeded);
    EXPECT_EQ(out.count(), 0);
}

// A cut block is dropped whole. V8: standard 1 spans blocks 3 to 5 with 6, 8 and 6 records, so
// losing one byte of block 5 leaves 14 and a partial block 4 leaves 6. V7: standard 1 takes blocks
// 2 to 4 at nine slots each, so losing block 4 leaves 17 records and losing blocks 3 and 4 leaves
// 8. Every V8 case that loses bytes carries Incomplete; among the V7 cases only a standard whose
// head promises more records than arrive draws that note.
TEST(TestDataFileReader, IncompleteFilesGiveWhatTheyHold) {
    StandardList list;
    fill(list, {7, 20});
    const struct {
        const char* version;
        std::size_t keep;  // bytes kept of the file
        int standards;
        std::vector<int> records;
        TestFileNote note;
    } cases[] = {
        // V8: blocks 1-2 standard 0, 3-5 standard 1 (22 slots).
        {"V8", 256 * 6, 2, {7, 20}, TestFileNote::None},
        {"V8", 256 * 6 - 1, 2, {7, 14}, TestFileNote::Incomplete},
        {"V8", 256 * 4 + 100, 2, {7, 6}, TestFileNote::Incomplete},
        {"V8", 256 * 3, 1, {7}, TestFileNote::Incomplete},
        {"V8", 256 * 2 + 255, 1, {6}, TestFileNote::Incomplete},
        {"V8", 256, 0, {}, TestFileNote::Incomplete},
        // V7: block 1 standard 0, blocks 2-4 standard 1 (21 slots).
        {"V7", 256 * 5, 2, {7, 20}, TestFileNote::None},
        {"V7", 256 * 4, 2, {7, 17}, TestFileNote::Incomplete},
        {"V7", 256 * 3, 2, {7, 8}, TestFileNote::Incomplete},
        {"V7", 256 * 2 + 17, 1, {7}, TestFileNote::None},
        {"V7", 256, 0, {}, TestFileNote::None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.version) + " " + std::to_string(c.keep));
        auto bytes = encode(list, source(c.version, ""));
        bytes.resize(c.keep);
        StandardList out;
        const TestFileResult r = decodeTestFile(bytes, nullptr, out, nullptr);
        ASSERT_TRUE(r.ok());
        EXPECT_EQ(r.note, c.note);
        ASSERT_EQ(out.count(), c.standards);
        for (int s = 0; s < c.standards; ++s) EXPECT_EQ(out.recordCount(s), c.records[std::size_t(s)]);
    }
}

// Fewer than 256 bytes cannot hold a header.
TEST(TestDataFileReader, OddHeadersAreHandled) {
    StandardList out;
    EXPECT_EQ(decodeTestFile(std::vector<std::uint8_t>(255, 0), nullptr, out, nullptr).status,
              TestFileStatus::TooShort);

    // No layout: nothing read, but the read succeeds.
    std::vector<std::uint8_t> unknown(512, 0);
    std::memcpy(unknown.data(), "X1.0", 4);
    const TestFileResult r = decodeTestFile(unknown, nullptr, out, nullptr);
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(r.note, TestFileNote::NoLayout);

    // A V6/V7 header's count does not bound the reading; it is taken as BE
    // over bytes 20-23 for the totals.
    StandardList list;
    fill(list, {1, 2, 3});
    auto v6 = encode(list, source("V6", ""));
    // Bytes 20 to 23 become 0, 0, 1, 1, which read big-endian give 0x0101 = 257.
    v6[22] = 1;
    v6[23] = 1;
    TestFileTotals totals;
    ASSERT_TRUE(decodeTestFile(v6, nullptr, out, &totals).ok());
    EXPECT_EQ(out.count(), 3);
    EXPECT_EQ(totals.announcedStandards, 257u);
    // The head's record count bounds the records taken, whatever the
    // slots-used byte claims.
    StandardList one;
    fill(one, {7});
    auto v7 = encode(one, source("V7", ""));
    // The head's record count drops to 2 while all seven records stay in their slots.
    v7[257] = 2;
    StandardList fewer;
    ASSERT_TRUE(decodeTestFile(v7, nullptr, fewer, nullptr).ok());
    ASSERT_EQ(fewer.count(), 1);
    EXPECT_EQ(fewer.recordCount(0), 2);
    // A V8 header's count does.
    auto v8 = encode(list, source("V8", ""));
    // The one-byte standard count at 23 drops from 3 to 2.
    v8[23] = 2;
    StandardList two;
    ASSERT_TRUE(decodeTestFile(v8, nullptr, two, &totals).ok());
    EXPECT_EQ(two.count(), 2);
    // announcedStandards is set by each read rather than added to: it goes from the earlier 257 to
    // 2, unlike frames.
    EXPECT_EQ(totals.announcedStandards, 2u);
}

class TestDataFileOnDisk : public ::testing::Test {
protected:
    void SetUp() override {
        // A fresh private folder: a fixed name in the shared folder could be
        // one another user planted.
        std::string pattern = (fs::temp_directory_path() / "measure-test-XXXXXX").string();
        // mkdtemp replaces the XXXXXX in place, so pattern is handed over as writable data and
        // then holds the folder's name.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string path(const char* name) const { return (dir_ / name).string(); }
    std::vector<std::uint8_t> contents(const std::string& p) const {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // Counts the folder's entries so a test can see that no temporary file was left beside its
    // target.
    std::size_t filesInDir() const { return std::size_t(std::distance(fs::directory_iterator(dir_), {})); }

    fs::path dir_;
};

// The read succeeds with capacity {10, 10}, and frames 5 counts two standards and three records; a
// missing path and a folder both give CannotRead.
TEST_F(TestDataFileOnDisk, WriteThenReadAFile) {
    StandardList list;
    fill(list, {3, 0});
    const std::string file = path("data.vkg");
    ASSERT_EQ(writeTestFile(file, list, source("V8", "TR-380")).code(), 1);
    EXPECT_EQ(contents(file), encode(list, source("V8", "TR-380")));
    EXPECT_EQ(filesInDir(), 1u);  // no temporary file left beside it

    StandardList out;
    TestFileTotals totals;
    const LinkedInstrument linked{"V8", "TR-380", {10, 10}};
    ASSERT_EQ(readTestFile(file, &linked, out, &totals).code(), 1);
    EXPECT_EQ(out.count(), 2);
    EXPECT_EQ(totals.frames, 5u);
    EXPECT_EQ(readTestFile(path("missing.vkg"), nullptr, out, &totals).status, TestFileStatus::CannotRead);
    EXPECT_EQ(readTestFile(dir_.string(), nullptr, out, &totals).status, TestFileStatus::CannotRead);
}

// Each refused write must leave the file's earlier bytes and the list's flag bytes as they were,
// with code() 0.
TEST_F(TestDataFileOnDisk, RefusedOrFailedSavesKeepThePreviousFile) {
    StandardList first, small;
    fill(first, {1});
    fill(small, {1});
    const std::string file = path("data.vkg");
    ASSERT_TRUE(writeTestFile(file, first, source("V7", "")).ok());
    const auto before = contents(file);

    StandardList tooMany;
    // The header keeps the standard count in the one byte at 23, so 256 standards are refused
    // while 255 fit.
    for (int s = 0; s < 256; ++s) tooMany.append(standardEntry(s));
    StandardList exactly;
    for (int s = 0; s < 255; ++s) exactly.append(standardEntry(s));

    const struct {
        const char* what;
        StandardList* list;
        const char* version;
        TestFileStatus status;
    } cases[] = {
        {"a version that selects no layout", &small, "X1.0", TestFileStatus::NoLayout},
        {"an empty version", &small, "", TestFileStatus::NoLayout},
        {"256 standards", &tooMany, "V8", TestFileStatus::TooManyStandards},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const TestFileResult r = writeTestFile(file, *c.list, source(c.version, ""));
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.code(), 0);
        EXPECT_EQ(contents(file), before);
        EXPECT_EQ(c.list->item(0)->entry[0], 0);  // nothing was marked as written
    }
    // 255 standards fit the header's one byte.
    ASSERT_TRUE(writeTestFile(file, exactly, source("V8", "")).ok());
    EXPECT_EQ(contents(file)[23], 255);

    // A path whose folder does not exist, and a folder in the file's place.
    EXPECT_EQ(writeTestFile(path("no/such/dir.vkg"), small, source("V7", "")).status,
              TestFileStatus::CannotWrite);
    // A folder in the target's place makes the write fail and must still be a folder afterwards.
    fs::create_directory(path("folder.vkg"));
    EXPECT_EQ(writeTestFile(path("folder.vkg"), small, source("V7", "")).status, TestFileStatus::CannotWrite);
    EXPECT_TRUE(fs::is_directory(path("folder.vkg")));
    EXPECT_EQ(filesInDir(), 2u);  // data.vkg and the folder: no temporary files left
}

// The size limit is inclusive: the 300-byte file reads with limit 300 and is refused with 299,
// leaving bytes empty.
TEST_F(TestDataFileOnDisk, WholeFileReadsStopAtTheLimit) {
    const std::string file = path("big.vkg");
    const std::vector<std::uint8_t> bytes(300, 7);
    ASSERT_TRUE(replaceFileAtomically(file, bytes));
    EXPECT_EQ(readWholeFile(file, 300).bytes, bytes);
    const ReadFileResult refused = readWholeFile(file, 299);
    EXPECT_EQ(refused.error, ReadFileError::TooLarge);
    EXPECT_TRUE(refused.bytes.empty());
    // A shorter file replaces a longer one completely.
    ASSERT_TRUE(replaceFileAtomically(file, std::vector<std::uint8_t>(10, 1)));
    EXPECT_EQ(contents(file), std::vector<std::uint8_t>(10, 1));
}

// Permission bits including the set-id and sticky bits, or 0 when stat fails.
mode_t modeOf(const std::string& p) {
    struct stat info {};
    return ::stat(p.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// Each mode is set on the existing file before it is replaced, and the replacement must carry it
// over.
TEST_F(TestDataFileOnDisk, ReplacedFilesKeepTheirPermissions) {
    StandardList list;
    fill(list, {1});
    for (mode_t mode : {mode_t(0600), mode_t(0640), mode_t(0604), mode_t(0755)}) {
        SCOPED_TRACE(mode);
        const std::string file = path("kept.vkg");
        ASSERT_TRUE(writeTestFile(file, list, source("V7", "")).ok());
        ASSERT_EQ(::chmod(file.c_str(), mode), 0);
        ASSERT_TRUE(writeTestFile(file, list, source("V8", "")).ok());
        EXPECT_EQ(modeOf(file), mode);
        EXPECT_EQ(contents(file), encode(list, source("V8", "")));
    }
    // A new file gets what the umask leaves of 0666.
    const mode_t old = ::umask(027);
    const bool written = replaceFileAtomically(path("new.vkg"), std::vector<std::uint8_t>(3, 1));
    ::umask(old);
    ASSERT_TRUE(written);
    EXPECT_EQ(modeOf(path("new.vkg")), mode_t(0640));
}

// A FIFO would block the reader until someone writes to it; a device or a
// folder is no test data file either. All are refused at once.
TEST_F(TestDataFileOnDisk, OnlyRegularFilesAreRead) {
    const std::string fifo = path("pipe.vkg");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_directory(path("folder.vkg"));
    for (const std::string& p : {fifo, std::string("/dev/zero"), path("folder.vkg")}) {
        SCOPED_TRACE(p);
        // Each read runs on its own thread with a 20 s wait, so a reader stuck opening a FIFO
        // fails the test instead of hanging it.
        auto read = std::async(std::launch::async, [&] { return readWholeFile(p, 1000); });
        if (read.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            // Free the blocked reader before failing.
            const int writer = ::open(p.c_str(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0)
                ::close(writer);
            ADD_FAILURE() << "reading blocked";
        }
        // get() waits for the thread to finish.
        const ReadFileResult r = read.get();
        EXPECT_EQ(r.error, ReadFileError::CannotOpen);
        EXPECT_TRUE(r.bytes.empty());
    }
    StandardList out;
    // out is captured by reference and must stay empty: a refused FIFO appends nothing.
    auto open = std::async(std::launch::async, [&] { return readTestFile(fifo, nullptr, out, nullptr); });
    if (open.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0)
            ::close(writer);
        ADD_FAILURE() << "opening a FIFO as a test data file blocked";
    }
    EXPECT_EQ(open.get().status, TestFileStatus::CannotRead);
    EXPECT_EQ(out.count(), 0);
}

}  // namespace
}  // namespace gloss
