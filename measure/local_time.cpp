/*
 * Converts between calendar fields and LocalSeconds using the instrument's every-fourth-year leap
 * rule, and reads this machine's local clock. Encoding counts the whole days before the date and
 * multiplies them by 86400, then adds the time of day. Decoding splits off four-year periods of
 * 1461 days, then finds the year and the month by scanning start tables downward. toLocalSeconds
 * clamps out-of-range input, toLocalSecondsChecked rejects it, and the system-clock path goes
 * through localtime_r before encoding.
 */
#include "measure/local_time.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>

namespace gloss {
namespace {

constexpr std::int64_t kDay = 86400;
constexpr std::int64_t kPeriodSeconds = 1461 * kDay;  // four years, one of them leap

constexpr std::array<int, 12> kDaysBeforeCommon = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
constexpr std::array<int, 12> kDaysBeforeLeap = {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335};
// Year starts within a four-year period from 1970; the third year is leap.
constexpr std::array<std::int64_t, 4> kYearStarts = {0, 365 * kDay, 730 * kDay, 1096 * kDay};

// Divisibility by 4 alone, so 2000 is leap and the rule is exact within 1970-2099.
constexpr bool isLeap(int year) {
    return year % 4 == 0;
}

constexpr const std::array<int, 12>& daysBefore(int year) {
    return isLeap(year) ? kDaysBeforeLeap : kDaysBeforeCommon;
}

// December uses the year length as its end; e.g. February 2000 gives 60 - 31 = 29.
int daysInMonth(int year, int month) {
    const auto& table = daysBefore(year);
    const int next = month == 12 ? (isLeap(year) ? 366 : 365) : table[std::size_t(month)];
    return next - table[std::size_t(month - 1)];
}

// The formula in 64 bits with the month clamped; the year range is limited
// before so that the products stay small.
std::int64_t encode(int year, int month, int day, int hour, int minute, int second) {
    const int m = std::clamp(month, 1, 12);
    // Leap years from 1970 through year-1; for 2000 it is 1999/4 - 1969/4 = 499 - 492 = 7.
    const std::int64_t leapYearsBefore = (std::int64_t(year) - 1) / 4 - (kFirstYear - 1) / 4;
    // e.g. 2000-03-01 gives 365*30 + 7 + 60 + 0 = 11017 days, i.e. 951868800 seconds.
    const std::int64_t days = 365 * (std::int64_t(year) - kFirstYear) + leapYearsBefore +
                              daysBefore(year)[std::size_t(m - 1)] + std::int64_t(day) - 1;
    return kDay * days + 3600 * std::int64_t(hour) + 60 * std::int64_t(minute) + std::int64_t(second);
}

}  // namespace

LocalSeconds toLocalSeconds(int year, int month, int day, int hour, int minute, int second) {
    // Years outside the range never reach encode, which keeps its products small.
    if (year < kFirstYear)
        return 0;
    if (year > kLastYear)
        return kLastSupportedSeconds;
    const std::int64_t s = encode(year, month, day, hour, minute, second);
    // The clamp catches day and time fields that push the sum past either end, e.g. day 0 of
    // January 1970 is negative and gives 0.
    return LocalSeconds(std::clamp<std::int64_t>(s, 0, kLastSupportedSeconds));
}

LocalSeconds toLocalSeconds(const CalendarTime& t) {
    return toLocalSeconds(t.year, t.month, t.day, t.hour, t.minute, t.second);
}

std::optional<LocalSeconds> toLocalSecondsChecked(const CalendarTime& t) {
    if (t.year < kFirstYear || t.year > kLastYear || t.month < 1 || t.month > 12)
        return std::nullopt;
    if (t.day < 1 || t.day > daysInMonth(t.year, t.month))
        return std::nullopt;
    if (t.hour < 0 || t.hour > 23 || t.minute < 0 || t.minute > 59 || t.second < 0 || t.second > 59)
        return std::nullopt;
    // Validated fields always land between 0 and kLastSupportedSeconds, so no clamp is needed.
    return LocalSeconds(encode(t.year, t.month, t.day, t.hour, t.minute, t.second));
}

CalendarTime fromLocalSeconds(LocalSeconds seconds) {
    std::int64_t rest = seconds;
    // e.g. 951868800 is 7 periods with 790 days left; 730 <= 790 < 1096 picks the third year,
    // 2000, leaving 60 days, which the leap table turns into March 1.
    const std::int64_t periods = rest / kPeriodSeconds;
    rest -= periods * kPeriodSeconds;
    int yearInPeriod = 3;
    while (kYearStarts[std::size_t(yearInPeriod)] > rest) --yearInPeriod;
    rest -= kYearStarts[std::size_t(yearInPeriod)];

    CalendarTime t;
    t.year = kFirstYear + 4 * int(periods) + yearInPeriod;
    const auto& table = daysBefore(t.year);
    const int dayOfYear = int(rest / kDay);
    int month = 12;
    while (table[std::size_t(month - 1)] > dayOfYear) --month;
    t.month = month;
    t.day = dayOfYear - table[std::size_t(month - 1)] + 1;
    rest -= std::int64_t(dayOfYear) * kDay;
    // rest is now under one day, so the hour stays within 0-23.
    t.hour = int(rest / 3600);
    t.minute = int(rest / 60 % 60);
    t.second = int(rest % 60);
    return t;
}

std::string formatLocalSeconds(LocalSeconds seconds) {
    const CalendarTime t = fromLocalSeconds(seconds);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour,
                  t.minute, t.second);
    return text;
}

LocalSeconds localSecondsFromSystemClock(std::int64_t systemSeconds) {
    const std::time_t clock = std::time_t(systemSeconds);
    std::tm local{};
    // If localtime_r fails, the result is 0, i.e. 1970-01-01 00:00:00.
    if (!localtime_r(&clock, &local))
        return 0;
    return toLocalSeconds(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                          std::min(local.tm_sec, 59));
}

LocalSeconds stampNow() {
    return localSecondsFromSystemClock(std::int64_t(std::time(nullptr)));
}

}  // namespace gloss
