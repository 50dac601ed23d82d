#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "measure/local_time.h"

namespace gloss {
namespace {

struct CodecCase {
    CalendarTime time;
    LocalSeconds seconds;
};

// Leap days, the first second of months and years, and the range's ends.
const CodecCase kCodecCases[] = {
    {{1970, 1, 1, 0, 0, 0}, 0},
    {{1970, 12, 31, 23, 59, 59}, 31535999},
    {{1971, 1, 1, 0, 0, 0}, 31536000},
    {{1972, 2, 29, 0, 0, 0}, 68169600},
    {{1972, 2, 29, 23, 59, 59}, 68255999},
    {{1972, 3, 1, 0, 0, 0}, 68256000},
    {{1973, 1, 1, 0, 0, 0}, 94694400},
    {{1974, 1, 1, 0, 0, 0}, 126230400},  // one whole four-year period
    {{2000, 2, 29, 0, 0, 0}, 951782400},
    {{2023, 3, 1, 0, 0, 0}, 1677628800},
    {{2024, 2, 29, 12, 0, 0}, 1709208000},
    {{2024, 3, 1, 0, 0, 0}, 1709251200},
    {{2024, 12, 31, 23, 59, 59}, 1735689599},
    {{2099, 12, 31, 23, 59, 59}, kLastSupportedSeconds},
};

TEST(LocalTimeCodec, EncodesAndDecodesTheBoundaryCases) {
    for (const auto& c : kCodecCases) {
        SCOPED_TRACE(formatLocalSeconds(c.seconds));
        EXPECT_EQ(toLocalSeconds(c.time), c.seconds);
        EXPECT_EQ(fromLocalSeconds(c.seconds), c.time);
        EXPECT_EQ(toLocalSecondsChecked(c.time), c.seconds);
    }
}

// Within 1970-2099 the every-fourth-year rule is the Gregorian calendar, so
// libc's timegm checks the first and last second of every day in the range.
TEST(LocalTimeCodec, AgreesWithTheCivilCalendarOnEveryDayOfTheRange) {
    for (std::int64_t day = 0; day * 86400 <= std::int64_t(kLastSupportedSeconds); ++day) {
        for (std::int64_t s : {day * 86400, day * 86400 + 86399}) {
            const std::time_t t = std::time_t(s);
            std::tm tm{};
            ASSERT_TRUE(gmtime_r(&t, &tm));
            const CalendarTime civil{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                                     tm.tm_hour,        tm.tm_min,     tm.tm_sec};
            ASSERT_EQ(toLocalSeconds(civil), LocalSeconds(s)) << s;
            ASSERT_EQ(fromLocalSeconds(LocalSeconds(s)), civil) << s;
        }
    }
}

TEST(LocalTimeCodec, OutOfRangeFieldsClampWithoutOverflow) {
    const struct {
        CalendarTime time;
        LocalSeconds seconds;
    } cases[] = {
        {{1969, 12, 31, 23, 59, 59}, 0},
        {{-2147483647, 1, 1, 0, 0, 0}, 0},
        {{2100, 1, 1, 0, 0, 0}, kLastSupportedSeconds},
        {{2147483647, 1, 1, 0, 0, 0}, kLastSupportedSeconds},
        {{1970, 1, 0, 0, 0, 0}, 0},  // a day before the first: clamped, not wrapped
        {{2099, 12, 31, 23, 59, 60}, kLastSupportedSeconds},
        {{2099, 12, 31, 2147483647, 2147483647, 2147483647}, kLastSupportedSeconds},
        {{1980, 0, 1, 0, 0, 0}, toLocalSeconds(1980, 1, 1, 0, 0, 0)},
        {{1980, 13, 1, 0, 0, 0}, toLocalSeconds(1980, 12, 1, 0, 0, 0)},
        // The formula runs a day past the month's end into the next month.
        {{2023, 2, 29, 0, 0, 0}, toLocalSeconds(2023, 3, 1, 0, 0, 0)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(toLocalSeconds(c.time), c.seconds) << c.time.year << "-" << c.time.month;
}

TEST(LocalTimeCodec, CheckedEncodingRefusesFieldsThatNameNoInstant) {
    const CalendarTime refused[] = {
        {1969, 12, 31, 23, 59, 59}, {2100, 1, 1, 0, 0, 0},  {2023, 2, 29, 0, 0, 0}, {2024, 4, 31, 0, 0, 0},
        {2024, 1, 1, 24, 0, 0},     {2024, 1, 1, 0, 60, 0}, {2024, 1, 1, 0, 0, 60}, {2024, 0, 1, 0, 0, 0},
        {2024, 1, 0, 0, 0, 0},      {2024, 1, 1, -1, 0, 0},
    };
    for (const auto& t : refused)
        EXPECT_FALSE(toLocalSecondsChecked(t)) << t.year << "-" << t.month << "-" << t.day;
}

TEST(LocalTimeCodec, ValuesPastTheRangeDecodeOnTheSameCalendar) {
    EXPECT_EQ(fromLocalSeconds(kLastSupportedSeconds + 1), (CalendarTime{2100, 1, 1, 0, 0, 0}));
    // 2100 counts as a leap year here, so the last 32-bit value lands a day
    // before the civil 2106-02-07.
    EXPECT_EQ(fromLocalSeconds(0xFFFFFFFFu), (CalendarTime{2106, 2, 6, 6, 28, 15}));
    EXPECT_EQ(formatLocalSeconds(1709208000), "2024-02-29 12:00:00");
}

class FixedZone : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* tz = std::getenv("TZ"))
            saved_ = tz, hadZone_ = true;
        setenv("TZ", "CST-8", 1);  // UTC+8, no daylight saving
        tzset();
    }
    void TearDown() override {
        if (hadZone_)
            setenv("TZ", saved_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::string saved_;
    bool hadZone_ = false;
};

TEST_F(FixedZone, SystemClockCountsTakeTheLocalWallClock) {
    EXPECT_EQ(localSecondsFromSystemClock(0), 8u * 3600);
    EXPECT_EQ(localSecondsFromSystemClock(1709208000 - 8 * 3600), 1709208000u);
    // Before 1970 on the wall clock there is nothing to encode.
    EXPECT_EQ(localSecondsFromSystemClock(-9 * 3600), 0u);
}

}  // namespace
}  // namespace gloss
