#pragma once
// The two kinds of rows the test page keeps: its one standard (a 36-byte
// record whose first 32 bytes are the instrument's StandardEntry) and its test
// samples (32-byte records in the RecordEntry layout). Both are kept as raw
// bytes because they are copied byte for byte into files and the instrument;
// the accessors read and write the fields in place.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <variant>

#include "measure/local_time.h"
#include "protocol/frame.h"
#include "protocol/records.h"

namespace gloss {

inline constexpr std::size_t kStandardRecordSize = 36;
inline constexpr std::size_t kTestRecordSize = 32;
inline constexpr float kPageStandardTolerance = 2.0f;
inline constexpr const char* kPageStandardName = "std";

// The entry's fields as protocol/records.h lays them out; byte 0, the flag, is
// 0 while collected on the page and 1 once read from or written to a file or
// the instrument; bytes 28-35 are carried unchanged (zero when collected).
struct StandardRecord {
    std::array<std::uint8_t, kStandardRecordSize> bytes{};

    std::uint8_t flag() const { return bytes[entry_at::kFlag]; }
    void setFlag(std::uint8_t flag) { bytes[entry_at::kFlag] = flag; }
    std::string name() const;
    void setName(const std::string& name);  // cut to 6 characters
    Reading reading() const;
    void setReading(const Reading& reading);
    float tolerance() const;
    void setTolerance(float tolerance);
    LocalSeconds time() const;
    void setTime(LocalSeconds time);

    // The first 32 bytes, as a list item's StandardEntry.
    EntryBytes entry() const;
    // From a 32-byte StandardEntry (or a longer record); missing bytes stay zero.
    static StandardRecord fromEntry(std::span<const std::uint8_t> bytes);
    // The same through the decoded standard: the name is carried as read, bytes 32-35 are zero.
    StandardEntry standardEntry() const { return StandardEntry::decode(bytes); }
    static StandardRecord of(const StandardEntry& standard) {
        return fromEntry(standard.encode(NameWrite::Carried));
    }
    friend bool operator==(const StandardRecord&, const StandardRecord&) = default;
};

// A record entry; its flag is 0 for a fresh reading and 1 once read from or
// written to a file or the instrument, its name empty for a fresh reading and
// the row number once the page is saved.
struct TestRecord {
    std::array<std::uint8_t, kTestRecordSize> bytes{};

    std::uint8_t flag() const { return bytes[entry_at::kFlag]; }
    void setFlag(std::uint8_t flag) { bytes[entry_at::kFlag] = flag; }
    std::string name() const;
    void setName(const std::string& name);
    Reading reading() const;
    void setReading(const Reading& reading);
    LocalSeconds time() const;
    void setTime(LocalSeconds time);

    EntryBytes entry() const { return bytes; }
    static TestRecord fromEntry(std::span<const std::uint8_t> bytes);
    RecordEntry recordEntry() const { return RecordEntry::decode(bytes); }
    static TestRecord of(const RecordEntry& record) { return fromEntry(record.encode(NameWrite::Carried)); }
    friend bool operator==(const TestRecord&, const TestRecord&) = default;
};

// A standard as the page collects it: all zero, then name "std", the reading,
// tolerance 2.0 and the given time (stampNow() unless told).
StandardRecord makeStandard(const Reading& reading);
StandardRecord makeStandard(const Reading& reading, LocalSeconds time);
// A fresh test sample: all zero, then the reading and the time.
TestRecord makeTest(const Reading& reading);
TestRecord makeTest(const Reading& reading, LocalSeconds time);

// One row of the test page: the standard (row 0 only) or a test sample.
using TestSample = std::variant<StandardRecord, TestRecord>;
Reading readingOf(const TestSample& row);
LocalSeconds timeOf(const TestSample& row);

// The number a test row shows in the first column: its index when a standard
// holds row 0 (test rows count 1, 2, ...), its index + 1 otherwise.
int rowNumber(int rowIndex, bool hasStandard);

}  // namespace gloss
