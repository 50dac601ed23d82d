/*
 * Checks the byte layout of the standard and test records built for the page, how row numbers,
 * readings and times are read back from them, and how row times are moved onto the local wall
 * clock. Layout checks compare whole arrays, so every byte outside the written offsets must stay
 * zero.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <ctime>

#include "measure/row_origin.h"
#include "measure/samples.h"
#include "protocol/bytes.h"

namespace gloss {
namespace {

// A standard record is 36 bytes: the name starts at byte 1, the three readings sit at 8, 12 and
// 16, the tolerance of 2.0 at 20 and the time at 24, all little-endian.
TEST(PageRecords, StandardCollectedOnThePageHasTheFixedLayout) {
    const StandardRecord s = makeStandard({12.5f, 45.0f, 90.25f}, 1709208000);
    std::array<std::uint8_t, 36> expected{};
    expected[1] = 's', expected[2] = 't', expected[3] = 'd';
    writeF32le(expected.data() + 8, 12.5f);
    writeF32le(expected.data() + 12, 45.0f);
    writeF32le(expected.data() + 16, 90.25f);
    writeF32le(expected.data() + 20, 2.0f);
    writeU32le(expected.data() + 24, 1709208000);
    EXPECT_EQ(s.bytes, expected);

    // The first 32 bytes are the instrument's StandardEntry.
    const StandardEntry e = StandardEntry::decode(s.entry());
    EXPECT_EQ(e.name, "std");
    EXPECT_EQ(e.tolerance, 2.0f);
    EXPECT_EQ(e.time, 1709208000u);
}

// A fresh test record is 32 bytes and has no tolerance, so its time sits at 20 rather than 24; it
// decodes with flag 0 and an empty name.
TEST(PageRecords, FreshTestSampleHasTheRecordLayout) {
    const TestRecord t = makeTest({1.0f, -1.0f, 160.0f}, 77);
    std::array<std::uint8_t, 32> expected{};
    writeF32le(expected.data() + 8, 1.0f);
    writeF32le(expected.data() + 12, -1.0f);
    writeF32le(expected.data() + 16, 160.0f);
    writeU32le(expected.data() + 20, 77);
    EXPECT_EQ(t.bytes, expected);
    const RecordEntry e = RecordEntry::decode(t.entry());
    EXPECT_EQ(e.flag, 0);
    EXPECT_EQ(e.name, "");
    EXPECT_EQ(e.time, 77u);
}

// Byte 7 stays zero, so a six-character name still ends in a NUL before the first reading at byte
// 8.
TEST(PageRecords, NamesAreCutToSixCharactersAndKeepTheirNul) {
    TestRecord t;
    t.setName("1234567890");
    EXPECT_EQ(t.name(), "123456");
    EXPECT_EQ(t.bytes[7], 0);
    EXPECT_EQ(t.bytes[8], 0);  // the 20° value is untouched
}

TEST(PageRecords, EntriesReadFromElsewhereKeepTheirUninterpretedBytes) {
    EntryBytes entry{};
    // Filling the entry with 1 to 32 makes any dropped or shifted byte show up in the round trip.
    for (std::size_t k = 0; k < entry.size(); ++k) entry[k] = std::uint8_t(k + 1);
    const StandardRecord s = StandardRecord::fromEntry(entry);
    EXPECT_EQ(s.entry(), entry);
    EXPECT_EQ(s.bytes[32], 0);  // beyond the entry: zero
    EXPECT_EQ(TestRecord::fromEntry(entry).entry(), entry);
}

// With a standard at index 0, a test's index is already its row number; without one, index 0 is
// row 1.
TEST(PageRows, RowNumbersCountFromOneWithOrWithoutAStandard) {
    EXPECT_EQ(rowNumber(1, true), 1);
    EXPECT_EQ(rowNumber(3, true), 3);
    EXPECT_EQ(rowNumber(0, false), 1);
    EXPECT_EQ(rowNumber(3, false), 4);
    const TestSample rows[] = {makeStandard({1, 2, 3}, 5), makeTest({4, 5, 6}, 9)};
    EXPECT_EQ(readingOf(rows[0]), (Reading{1, 2, 3}));
    EXPECT_EQ(timeOf(rows[1]), 9u);
}

TEST(PageRecords, StampNowIsTheLocalWallClock) {
    const std::time_t before = std::time(nullptr);
    const LocalSeconds now = stampNow();
    std::tm local{};
    localtime_r(&before, &local);
    const LocalSeconds expected = toLocalSeconds(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                                                 local.tm_hour, local.tm_min, local.tm_sec);
    // The clock is read before stampNow, so the stamp can only be equal or later. The 60-second
    // margin allows for a slow run but still catches an offset the size of a time zone.
    EXPECT_GE(now, expected);
    EXPECT_LE(now - expected, 60u);  // generous: only the zone offset matters here
}

// Under UTC+8, a fresh reading and any library standard gain 28800 seconds, so 1000 becomes 29800.
// Stored and idle rows that are not library standards keep 1000. TZ is put back at the end.
TEST(RowOrigin, OnlySystemClockRowsAreConverted) {
    const char* saved = std::getenv("TZ");
    const std::string savedZone = saved ? saved : "";
    setenv("TZ", "CST-8", 1);
    tzset();
    const struct {
        RowOrigin origin;
        bool library;
        LocalSeconds stored;
    } cases[] = {
        {RowOrigin::FreshReading, false, 1000 + 8 * 3600},
        {RowOrigin::Stored, false, 1000},
        {RowOrigin::Idle, false, 1000},
        {RowOrigin::Stored, true, 1000 + 8 * 3600},  // a library standard carries a system-clock count
        {RowOrigin::Idle, true, 1000 + 8 * 3600},
    };
    for (const auto& c : cases) EXPECT_EQ(rowInsertionTime(c.origin, c.library, 1000), c.stored);
    if (saved)
        setenv("TZ", savedZone.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

}  // namespace
}  // namespace gloss
