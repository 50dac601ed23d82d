/*
 * Reads and writes the instrument's test data files: a header block, then blocks of standards and
 * their records in one of two layouts chosen by the version's first two characters. encodeTestFile
 * builds the whole image in memory, marking each entry and record valid in the list it is given,
 * and writeTestFile puts the image in place with one atomic replace. decodeTestFile checks the
 * header against a linked instrument, then decodeV8 or decodeV6V7 appends the standards to the
 * list, adds to the totals and reports through a note where reading stopped early.
 */
#include "measure/test_data_file.h"

#include <algorithm>
#include <cstring>
#include <ctime>

#include "measure/atomic_file.h"
#include "protocol/bytes.h"

namespace gloss {
namespace {

// Header fields.
constexpr std::size_t kVersionField = 16;
// The write time follows the 16-byte version text, little-endian.
constexpr std::size_t kWrittenAtAt = 16;
// The V6/V7 big-endian count word ends on byte 23, so the single V8 count byte at kCountAt is that
// word's lowest byte.
constexpr std::size_t kV6V7CountAt = 20;  // read as BE over bytes 20-23
constexpr std::size_t kCountAt = 23;
constexpr std::size_t kCapacityStandardsAt = 24;
constexpr std::size_t kCapacityRecordsAt = 28;
constexpr std::size_t kV6V7ModelAt = 32;
constexpr std::size_t kV8ModelAt = 44;
constexpr std::size_t kModelField = 8;

// V8 standards: 32-byte slots, 8 to a block.
constexpr std::size_t kV8Slot = 32;
constexpr std::size_t kV8SlotsPerBlock = kTestFileBlockSize / kV8Slot;
// In a V8 standard's first block, slot 0 holds the standard's index (little-endian) and record
// count (big-endian), slot 1 its entry, and slots 2 on its records, which continue into the
// following blocks.
constexpr std::size_t kV8IndexAt = 0;
constexpr std::size_t kV8CountAt = 4;
constexpr std::size_t kV8FirstRecordSlot = 2;

// V6/V7 standards: a 4-byte head and nine 28-byte slots per block.
constexpr std::size_t kV6V7Slot = 28;
constexpr std::size_t kV6V7SlotsPerBlock = 9;
constexpr std::size_t kV6V7HeadSize = 4;
constexpr std::size_t kV6V7HeadCountAt = 1;
constexpr std::size_t kV6V7HeadUsedAt = 2;

// Text stops at the first zero or after width bytes, so a field filled to its width has no
// terminator.
std::string textField(std::span<const std::uint8_t> bytes, std::size_t at, std::size_t width) {
    const std::uint8_t* p = bytes.data() + at;
    const std::size_t n = std::size_t(std::find(p, p + width, 0) - p);
    return std::string(reinterpret_cast<const char*>(p), n);
}

void putText(std::uint8_t* at, std::size_t width, std::string_view text) {
    // At most width bytes are copied and no zero is added; the zero-filled buffer ends any shorter
    // text.
    std::memcpy(at, text.data(), std::min(width, text.size()));
}

// Layouts are told apart by the first two characters only; a shorter version yields all it has.
std::string_view prefix(std::string_view version) {
    return version.substr(0, 2);
}

// Records of items handed in by hosts are reached through the item's own
// array, which is writable: the writer marks them as written.
std::uint8_t* writableRecord(StandardItem& item, int j) {
    return static_cast<std::uint8_t*>(item.records->elements[j]);
}

void encodeV8Standard(StandardItem& item, std::uint32_t index, std::vector<std::uint8_t>& out) {
    // Blocks hold the head, the entry and n records, rounded up to whole blocks: with eight slots
    // a block, 14 records need 16 slots and two blocks, 15 records need three blocks.
    const std::uint32_t n = std::min<std::uint32_t>(std::uint32_t(recordCountOf(item)), kV8FileRecordCap);
    const std::size_t slots = kV8FirstRecordSlot + n;
    const std::size_t blocks = (slots + kV8SlotsPerBlock - 1) / kV8SlotsPerBlock;
    const std::size_t base = out.size();
    out.resize(base + blocks * kTestFileBlockSize, 0);
    std::uint8_t* p = out.data() + base;
    writeU32le(p + kV8IndexAt, index);
    writeU32be(p + kV8CountAt, n);
    // The valid flag is written into the item itself, so encoding changes the list it is given.
    item.entry[0] = kValidFlag;
    std::memcpy(p + kV8Slot, item.entry, kV8Slot);
    for (std::uint32_t j = 0; j < n; ++j) {
        std::uint8_t* record = writableRecord(item, int(j));
        record[0] = kValidFlag;
        std::memcpy(p + (kV8FirstRecordSlot + j) * kV8Slot, record, kV8Slot);
    }
}

void encodeV6V7Standard(StandardItem& item, std::vector<std::uint8_t>& out) {
    // Slot 0 of the first block is the standard and the records follow it without gaps across
    // blocks: 20 records need 21 slots, three blocks using 9, 9 and 3 slots.
    const std::uint32_t n = std::min<std::uint32_t>(std::uint32_t(recordCountOf(item)), kV6V7FileRecordCap);
    const std::size_t slots = 1 + n;  // the standard, then its records
    const std::size_t blocks = (slots + kV6V7SlotsPerBlock - 1) / kV6V7SlotsPerBlock;
    const std::size_t base = out.size();
    out.resize(base + blocks * kTestFileBlockSize, 0);
    item.entry[0] = kValidFlag;
    for (std::size_t b = 0; b < blocks; ++b) {
        std::uint8_t* block = out.data() + base + b * kTestFileBlockSize;
        // Every block of a standard repeats its record count; only the used-slot byte differs from
        // block to block.
        block[kV6V7HeadCountAt] = std::uint8_t(n);
        block[kV6V7HeadUsedAt] = std::uint8_t(std::min(kV6V7SlotsPerBlock, slots - b * kV6V7SlotsPerBlock));
    }
    for (std::size_t k = 0; k < slots; ++k) {
        // Slot k lies in block k / 9 at position k % 9, after that block's 4-byte head.
        std::uint8_t* slot = out.data() + base + (k / kV6V7SlotsPerBlock) * kTestFileBlockSize +
                             kV6V7HeadSize + (k % kV6V7SlotsPerBlock) * kV6V7Slot;
        const std::uint8_t* entry = item.entry;
        if (k > 0) {
            std::uint8_t* record = writableRecord(item, int(k - 1));
            record[0] = kValidFlag;
            entry = record;
        }
        std::memcpy(slot, entry, kV6V7Slot);
    }
}

void addStandardTotals(TestFileTotals* totals, std::size_t records) {
    // One frame for the standard and one for each of its records.
    if (totals)
        totals->frames += std::uint32_t(1 + records);
}

// Reads V8 standards from block 1 on. Returns the note of a reading that stopped early.
TestFileNote decodeV8(std::span<const std::uint8_t> file, std::uint32_t recordCap, StandardList& out,
                      TestFileTotals* totals) {
    const std::size_t blocks = file.size() / kTestFileBlockSize;
    // The count is the single header byte; the index word at the start of each standard is never
    // read.
    const std::uint32_t announced = file[kCountAt];
    // The first standard's count decides whether the file is read at all.
    if (blocks >= 2 && readU32be(file.data() + kTestFileBlockSize + kV8CountAt) > recordCap)
        return TestFileNote::RecordCapExceeded;
    std::size_t block = 1;
    std::vector<EntryBytes> records;
    for (std::uint32_t s = 0; s < announced; ++s) {
        // The header announced more standards than the file has blocks for.
        if (block >= blocks)
            return TestFileNote::Incomplete;
        const std::uint8_t* head = file.data() + block * kTestFileBlockSize;
        const std::uint32_t n = readU32be(head + kV8CountAt);
        if (n > recordCap)
            return TestFileNote::RecordCapExceeded;
        const std::size_t slots = kV8FirstRecordSlot + std::size_t(n);
        const std::size_t span = (slots + kV8SlotsPerBlock - 1) / kV8SlotsPerBlock;
        // Only whole blocks are read: the records that lie in them.
        const std::size_t blocksThere = std::min(span, blocks - block);
        // In a cut file only whole blocks count: with eight slots a block, 14 records and one
        // block left give 8 - 2 = 6 records read, then Incomplete.
        const std::size_t recordsThere =
            std::min<std::size_t>(n, blocksThere * kV8SlotsPerBlock - kV8FirstRecordSlot);
        EntryBytes entry{};
        std::memcpy(entry.data(), head + kV8Slot, kV8Slot);
        const int index = out.count();
        // The standard and the records found are appended even when fewer than announced, so the
        // list keeps what could be read.
        out.append(entry);
        records.resize(recordsThere);
        for (std::size_t j = 0; j < recordsThere; ++j)
            std::memcpy(records[j].data(), head + (kV8FirstRecordSlot + j) * kV8Slot, kV8Slot);
        out.appendRecords(index, records);
        addStandardTotals(totals, recordsThere);
        if (recordsThere < n)
            return TestFileNote::Incomplete;
        block += span;
    }
    return TestFileNote::None;
}

// Reads V6/V7 standards from block 1 to the end of the file; the header's
// count does not bound them.
TestFileNote decodeV6V7(std::span<const std::uint8_t> file, StandardList& out, TestFileTotals* totals) {
    const std::size_t blocks = file.size() / kTestFileBlockSize;
    auto blockAt = [&](std::size_t b) { return file.data() + b * kTestFileBlockSize; };
    auto slotAt = [&](std::size_t b, std::size_t s) { return blockAt(b) + kV6V7HeadSize + s * kV6V7Slot; };
    auto usedSlots = [&](std::size_t b) {
        // The used-slot byte is clamped to nine so that no slot past the block's end is read.
        return std::min<std::size_t>(blockAt(b)[kV6V7HeadUsedAt], kV6V7SlotsPerBlock);
    };

    // Only the first standard's count can refuse the file; any later count over the cap is cut to
    // it.
    if (blocks >= 2 && blockAt(1)[kV6V7HeadCountAt] > kV6V7FileRecordCap)
        return TestFileNote::RecordCapExceeded;
    std::vector<EntryBytes> records;
    std::size_t block = 1;
    while (block < blocks) {
        const std::size_t n = std::min<std::size_t>(blockAt(block)[kV6V7HeadCountAt], kV6V7FileRecordCap);
        auto take = [&](std::size_t b, std::size_t first, std::size_t count) {
            for (std::size_t s = first; s < first + count; ++s) {
                EntryBytes record{};
                std::memcpy(record.data(), slotAt(b, s), kV6V7Slot);
                records.push_back(record);
            }
        };
        EntryBytes entry{};
        std::memcpy(entry.data(), slotAt(block, 0), kV6V7Slot);
        records.clear();
        const std::size_t used = usedSlots(block);
        // The first block's slot 0 is the standard, so it holds at most used - 1 records; a used
        // byte of 0 gives none.
        take(block, 1, std::min(used > 0 ? used - 1 : 0, n));
        ++block;
        bool incomplete = false;
        // Records continue in the next blocks until n are taken; a block whose used byte is 0 adds
        // nothing but is still passed.
        while (records.size() < n) {
            if (block >= blocks) {
                incomplete = true;
                break;
            }
            take(block, 0, std::min(usedSlots(block), n - records.size()));
            ++block;
        }
        const int index = out.count();
        out.append(entry);
        out.appendRecords(index, records);
        addStandardTotals(totals, records.size());
        if (incomplete)
            return TestFileNote::Incomplete;
    }
    return TestFileNote::None;
}

}  // namespace

std::optional<TestFileLayout> testFileLayoutOf(std::string_view version) {
    const std::string_view p = prefix(version);
    // Both letter cases are accepted; any other prefix has no layout.
    if (p == "V8" || p == "v8")
        return TestFileLayout::V8;
    if (p == "V6" || p == "v6" || p == "V7" || p == "v7")
        return TestFileLayout::V6V7;
    return std::nullopt;
}

TestFileResult encodeTestFile(StandardList& list, const TestFileSource& source,
                              std::vector<std::uint8_t>& out) {
    const auto layout = testFileLayoutOf(source.version);
    if (!layout)
        return {TestFileStatus::NoLayout};
    // The header keeps the standard count in a single byte.
    if (list.count() > kTestFileMaxStandards)
        return {TestFileStatus::TooManyStandards};

    out.assign(kTestFileBlockSize, 0);
    std::uint8_t* header = out.data();
    putText(header, kVersionField, source.version);
    // Without a given time, the current time from std::time is stored, cut to 32 bits.
    writeU32le(header + kWrittenAtAt,
               source.writtenAt ? *source.writtenAt : std::uint32_t(std::uint64_t(std::time(nullptr))));
    header[kCountAt] = std::uint8_t(list.count());
    if (*layout == TestFileLayout::V8) {
        writeU32be(header + kCapacityStandardsAt, source.capacity.standards);
        writeU32be(header + kCapacityRecordsAt, source.capacity.recordsPerStandard);
        putText(header + kV8ModelAt, kModelField, source.model);
    } else {
        // The V6/V7 header has no capacity words and keeps the model at another offset.
        putText(header + kV6V7ModelAt, kModelField, source.model);
    }
    for (int i = 0; i < list.count(); ++i) {
        StandardItem& item = *list.item(i);
        if (*layout == TestFileLayout::V8)
            encodeV8Standard(item, std::uint32_t(i), out);
        else
            encodeV6V7Standard(item, out);
    }
    return {};
}

TestFileResult writeTestFile(const std::string& path, StandardList& list, const TestFileSource& source) {
    std::vector<std::uint8_t> bytes;
    const TestFileResult encoded = encodeTestFile(list, source, bytes);
    if (!encoded.ok())
        return encoded;
    // The file is touched only once the whole image is built, so an encoding failure leaves it as
    // it was.
    if (!replaceFileAtomically(path, bytes))
        return {TestFileStatus::CannotWrite};
    return {};
}

TestFileResult decodeTestFile(std::span<const std::uint8_t> file, const LinkedInstrument* linked,
                              StandardList& out, TestFileTotals* totals, TestFileSource* source) {
    if (file.size() < kTestFileBlockSize)
        return {TestFileStatus::TooShort};
    const std::string fileVersion = textField(file, 0, kVersionField);
    // The source is filled from the file's own header before any check, so it is there even when
    // the file is then refused.
    if (source) {
        const bool v8 = testFileLayoutOf(fileVersion) == TestFileLayout::V8;
        source->version = fileVersion;
        source->model = textField(file, v8 ? kV8ModelAt : kV6V7ModelAt, kModelField);
        source->capacity = v8 ? Capacity{readU32be(file.data() + kCapacityStandardsAt),
                                         readU32be(file.data() + kCapacityRecordsAt)}
                              : Capacity{};
    }
    // A linked instrument's version decides the layout, not the file's.
    const std::string_view deciding =
        linked ? std::string_view(linked->version) : std::string_view(fileVersion);
    const auto layout = testFileLayoutOf(deciding);
    if (linked) {
        const std::size_t modelAt = layout == TestFileLayout::V8 ? kV8ModelAt : kV6V7ModelAt;
        // The two-character prefixes must match exactly, letter case included: a "v8" file is
        // refused by a "V8" instrument.
        if (prefix(fileVersion) != prefix(linked->version))
            return {TestFileStatus::GenerationMismatch};
        // The file keeps 8 characters of the model; a longer model compares by those.
        const std::string_view model = std::string_view(linked->model).substr(0, kModelField);
        if (textField(file, modelAt, kModelField) != model)
            return {TestFileStatus::ModelMismatch};
    }
    if (!layout) {
        // An unknown version is not an error: nothing is read and no standards are announced.
        if (totals)
            totals->announcedStandards = 0;
        return {TestFileStatus::Done, TestFileNote::NoLayout};
    }
    TestFileResult result;
    if (*layout == TestFileLayout::V8) {
        if (totals)
            totals->announcedStandards = file[kCountAt];
        // When linked, the instrument's records per standard are the cap; otherwise a fixed cap
        // applies.
        const std::uint32_t cap = linked ? linked->capacity.recordsPerStandard : kUnlinkedV8RecordCap;
        result.note = decodeV8(file, cap, out, totals);
    } else {
        if (totals)
            totals->announcedStandards = readU32be(file.data() + kV6V7CountAt);
        result.note = decodeV6V7(file, out, totals);
    }
    return result;
}

TestFileResult readTestFile(const std::string& path, const LinkedInstrument* linked, StandardList& out,
                            TestFileTotals* totals, TestFileSource* source) {
    ReadFileResult read = readWholeFile(path, kTestFileMaxBytes);
    // A file that is too large is told apart; every other read error becomes CannotRead.
    if (read.error)
        return {*read.error == ReadFileError::TooLarge ? TestFileStatus::TooLarge
                                                       : TestFileStatus::CannotRead};
    return decodeTestFile(read.bytes, linked, out, totals, source);
}

}  // namespace gloss
