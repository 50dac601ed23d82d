#pragma once
// LocalSeconds: the instrument's time stamp, a count of seconds from
// 1970-01-01 00:00:00 to a date and time read on the local wall clock (no time
// zone or daylight-saving shift). The calendar is the instrument's: every year
// divisible by 4 is a leap year, which is exact for 1970-2099.
#include <cstdint>
#include <optional>
#include <string>

namespace gloss {

using LocalSeconds = std::uint32_t;

struct CalendarTime {
    int year = 1970;
    int month = 1;  // 1-12
    int day = 1;    // 1-31
    int hour = 0;
    int minute = 0;
    int second = 0;
    friend bool operator==(const CalendarTime&, const CalendarTime&) = default;
};

inline constexpr int kFirstYear = 1970;
inline constexpr int kLastYear = 2099;
// 2099-12-31 23:59:59, the last instant the calendar above is exact for.
inline constexpr LocalSeconds kLastSupportedSeconds = 4102444799u;

// Encodes calendar fields. The day, hour, minute and second enter the sum as
// given (a 31st of February runs into March, as the instrument computes it).
// Out of range: a month outside 1-12 is taken as the nearest month; a result
// before 1970 gives 0 and one after kLastSupportedSeconds gives
// kLastSupportedSeconds. Never overflows.
LocalSeconds toLocalSeconds(int year, int month, int day, int hour, int minute, int second);
LocalSeconds toLocalSeconds(const CalendarTime& t);

// The same, but only for fields that name a real instant of 1970-2099 (day
// within its month, hour 0-23, minute and second 0-59); nullopt otherwise.
std::optional<LocalSeconds> toLocalSecondsChecked(const CalendarTime& t);

// Decodes any 32-bit value. Values after kLastSupportedSeconds (up to early
// 2106) continue the same calendar, so 2100 counts as a leap year there.
CalendarTime fromLocalSeconds(LocalSeconds seconds);

// "%04d-%02d-%02d %02d:%02d:%02d", the form every page shows.
std::string formatLocalSeconds(LocalSeconds seconds);

// A system-clock count (seconds since 1970-01-01 00:00 UTC) turned into the
// local date and time of this machine's zone, encoded as LocalSeconds.
LocalSeconds localSecondsFromSystemClock(std::int64_t systemSeconds);

// The current local date and time.
LocalSeconds stampNow();

}  // namespace gloss
