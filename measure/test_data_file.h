#pragma once
// The program's own test data file (".vkg", single-angle ".vks"): standards
// with their test records in 256-byte blocks, laid out after the instrument
// generation that wrote it.
//
// Header block (all layouts; multi-byte integers little-endian unless BE):
//    0  16  instrument version string, NUL-padded; its first two characters
//           select the layout: "V8"/"v8", or "V6"/"v6"/"V7"/"v7"
//   16   4  time of writing, system clock, low 32 bits (not used when read)
//   23   1  number of standards (0-255); V6/V7 readers take bytes 20-23 as BE
//   24   4  V8: BE capacity, maximum number of standards
//   28   4  V8: BE capacity, maximum records per standard
//   32   8  V6/V7: instrument model string, NUL-terminated when shorter
//   44   8  V8: instrument model string
// V8 standard: ceil((n + 2) / 8) blocks of 32-byte slots: slot 0 holds the
// standard's index in the file (LE, bytes 0-3) and n (BE, bytes 4-7), slot 1
// the StandardEntry, slots 2.. the n RecordEntry; zero slots pad the last block.
// V6/V7 standard: ceil((n + 1) / 9) blocks, each a 4-byte head (0, n, slots
// used, 0) and nine 28-byte slots; the first slot of the first block is the
// StandardEntry, every other used slot a RecordEntry, both cut to 28 bytes.
//
// Both calls return 1 done / 0 failed through TestFileResult::code(), with
// the reason in status. They never throw.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/geometry.h"
#include "protocol/standard_list.h"

namespace gloss {

enum class TestFileLayout { V6V7, V8 };

inline constexpr std::size_t kTestFileBlockSize = 256;
inline constexpr std::uint32_t kV8FileRecordCap = 1000;       // records written per standard, V8
inline constexpr std::uint32_t kV6V7FileRecordCap = 100;      // records written and read per standard, V6/V7
inline constexpr std::uint32_t kUnlinkedV8RecordCap = 10000;  // V8 records read per standard with no link
inline constexpr int kTestFileMaxStandards = 255;             // the header counts standards in one byte
// Far above any file the formats can describe (255 standards of 10,000
// records is about 82 MB); larger files are refused rather than loaded.
inline constexpr std::size_t kTestFileMaxBytes = std::size_t(128) << 20;

// By the first two characters of an instrument version string; none for any
// other prefix. (The instrument memory geometry searches the whole string;
// files look at its start only.)
std::optional<TestFileLayout> testFileLayoutOf(std::string_view version);

enum class TestFileStatus {
    Done,
    // writeTestFile; the target file is left untouched in every case.
    NoLayout,          // the version string selects no layout
    TooManyStandards,  // more than 255 standards
    CannotWrite,       // the file could not be created or replaced
    // readTestFile
    CannotRead,          // missing, not a regular file, or unreadable
    TooLarge,            // over kTestFileMaxBytes
    TooShort,            // no complete header block
    GenerationMismatch,  // the linked instrument is of another generation (show message 192)
    ModelMismatch,       // the linked instrument is of another model (show message 192)
};

// What a successful read left out, for callers that want to say so.
enum class TestFileNote {
    None,
    NoLayout,           // the deciding version selects no layout: no standards
    RecordCapExceeded,  // a standard claims more records than allowed: reading stopped there
    Incomplete,         // the file ends inside a standard: reading stopped there
};

struct TestFileResult {
    TestFileStatus status = TestFileStatus::Done;
    TestFileNote note = TestFileNote::None;

    bool ok() const { return status == TestFileStatus::Done; }
    int code() const { return ok() ? 1 : 0; }
    // The caller shows string 192 "此文件由于机型不匹配,所以不能被打开和下载!".
    bool isInstrumentMismatch() const {
        return status == TestFileStatus::GenerationMismatch || status == TestFileStatus::ModelMismatch;
    }
};

// What the header records about the instrument at the time of writing.
struct TestFileSource {
    std::string version = "v6.0";            // the instrument version string; "v6.0" before any answer
    std::string model;                       // the instrument model string (at most 8 characters are kept)
    Capacity capacity;                       // V8 only
    std::optional<std::uint32_t> writtenAt;  // system clock seconds; now when not given
};

// The instrument a read is checked against.
struct LinkedInstrument {
    std::string version;
    std::string model;
    Capacity capacity;  // V8: its recordsPerStandard bounds the first standard's records
};

// Totals for the upload progress. A read sets announcedStandards (the header's
// count: byte 23 in V8 files, bytes 20-23 BE in V6/V7 files) and adds
// 1 + records to frames for each standard it appends; the caller resets frames.
struct TestFileTotals {
    std::uint32_t announcedStandards = 0;
    std::uint32_t frames = 0;
};

// Writes list to path in the layout the version selects, replacing the file
// atomically. Standards over the layout's record cap are written with their
// first records and the capped count. Sets the flag byte of every entry that
// is written to 1 in list as well.
TestFileResult writeTestFile(const std::string& path, StandardList& list, const TestFileSource& source);

// The same, into memory (out is replaced); used by writeTestFile.
TestFileResult encodeTestFile(StandardList& list, const TestFileSource& source,
                              std::vector<std::uint8_t>& out);

// Appends the file's standards with their records to out (items of kind 3).
// linked: the instrument to check against, nullptr when none is linked; then
// the file's own version decides the layout and the checks pass. A failed
// read appends nothing; a successful read may append nothing or stop early
// (see note), keeping what it took. totals may be nullptr.
// source, when given, receives the version, model and capacity the header
// records of the instrument the file was written with (also when the checks
// refuse the file).
TestFileResult readTestFile(const std::string& path, const LinkedInstrument* linked, StandardList& out,
                            TestFileTotals* totals, TestFileSource* source = nullptr);

// The same, from bytes in memory.
TestFileResult decodeTestFile(std::span<const std::uint8_t> file, const LinkedInstrument* linked,
                              StandardList& out, TestFileTotals* totals, TestFileSource* source = nullptr);

}  // namespace gloss
