// The civil calendar: known days with their day counts and weekdays (leap days,
// the century years that are and are not leap years, 1970 and the days around
// it), the times within a day, and a sweep of four centuries against the
// system's own UTC conversion.
#include "platform/Calendar.h"

#include <gtest/gtest.h>

#include <string>

using namespace zet;

namespace
{
std::string dateText (const CivilDate& d)
{
    return std::to_string (d.year) + "-" + std::to_string (d.month) + "-" + std::to_string (d.day);
}
} // namespace

TEST (Calendar, KnownDaysCountAndWeekdays)
{
    const struct
    {
        int64_t year;
        unsigned month, day;
        int64_t days;
        unsigned weekday;
    } cases[] {
        { 1970, 1, 1, 0, 4 }, // a Thursday
        { 1969, 12, 31, -1, 3 },
        { 1900, 2, 28, -25509, 3 }, // 1900 has no leap day
        { 1900, 3, 1, -25508, 4 },
        { 1600, 2, 29, -135081, 2 }, // 1600 and 2000: divisible by 400, leap years
        { 2000, 2, 28, 11015, 1 },
        { 2000, 2, 29, 11016, 2 },
        { 2000, 3, 1, 11017, 3 },
        { 2024, 2, 29, 19782, 4 },
        { 2038, 1, 19, 24855, 2 }, // the last day of a signed 32-bit count of seconds
        { 2099, 12, 31, 47481, 4 },
        { 2100, 2, 28, 47540, 7 }, // 2100 has no leap day
        { 2100, 3, 1, 47541, 1 },
        { 2106, 2, 7, 49710, 7 }, // the last day of an unsigned 32-bit count (the journal's)
        { 2400, 2, 29, 157113, 2 },
    };
    for (const auto& c : cases)
    {
        const std::string date = dateText ({ c.year, c.month, c.day });
        EXPECT_EQ (daysFromCivil (c.year, c.month, c.day), c.days) << date;
        EXPECT_EQ (dateText (civilFromDays (c.days)), date);
        EXPECT_EQ (weekdayFromDays (c.days), c.weekday) << date;
        EXPECT_TRUE (isCivilDate (c.year, c.month, c.day)) << date;
    }
}

TEST (Calendar, LeapYearsAndMonthLengths)
{
    const struct
    {
        int64_t year;
        bool leap;
    } years[] {
        { 1970, false },
        { 1972, true },
        { 1900, false },
        { 2000, true },
        { 2024, true },
        { 2099, false },
        { 2100, false },
        { 2400, true },
    };
    for (const auto& y : years)
    {
        EXPECT_EQ (isLeapYear (y.year), y.leap) << y.year;
        EXPECT_EQ (daysInMonth (y.year, 2), y.leap ? 29u : 28u) << y.year;
        EXPECT_EQ (isCivilDate (y.year, 2, 29), y.leap) << y.year;
    }
    const unsigned lengths[12] { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    for (unsigned month = 1; month <= 12; ++month)
    {
        EXPECT_EQ (daysInMonth (2027, month), lengths[month - 1]) << month;
        EXPECT_TRUE (isCivilDate (2027, month, lengths[month - 1])) << month;
        EXPECT_FALSE (isCivilDate (2027, month, lengths[month - 1] + 1)) << month;
        EXPECT_FALSE (isCivilDate (2027, month, 0)) << month;
    }
    EXPECT_FALSE (isCivilDate (2027, 0, 1));
    EXPECT_FALSE (isCivilDate (2027, 13, 1));
}

TEST (Calendar, SecondsAreTheTimeOfTheirDay)
{
    const struct
    {
        int64_t seconds;
        CivilTime time;
    } cases[] {
        { 0, { 1970, 1, 1, 0, 0, 0, 4 } },
        { -1, { 1969, 12, 31, 23, 59, 59, 3 } }, // before 1970: back from midnight, not towards it
        { -86400, { 1969, 12, 31, 0, 0, 0, 3 } },
        { 951'782'400, { 2000, 2, 29, 0, 0, 0, 2 } },
        { 2'147'483'647, { 2038, 1, 19, 3, 14, 7, 2 } },
        { 4'107'542'399, { 2100, 2, 28, 23, 59, 59, 7 } },
        { 4'107'542'400, { 2100, 3, 1, 0, 0, 0, 1 } },
        { 4'294'967'295, { 2106, 2, 7, 6, 28, 15, 7 } },
    };
    for (const auto& c : cases)
    {
        const CivilTime t = civilTimeFromSeconds (c.seconds);
        const CivilTime& e = c.time;
        EXPECT_EQ (t.year, e.year) << c.seconds;
        EXPECT_EQ (t.month, e.month) << c.seconds;
        EXPECT_EQ (t.day, e.day) << c.seconds;
        EXPECT_EQ (t.hour, e.hour) << c.seconds;
        EXPECT_EQ (t.minute, e.minute) << c.seconds;
        EXPECT_EQ (t.second, e.second) << c.seconds;
        EXPECT_EQ (t.weekday, e.weekday) << c.seconds;
        EXPECT_EQ (secondsFromCivil (e.year, e.month, e.day, e.hour, e.minute, e.second), c.seconds);
    }
    // A day past the month's end counts on into the next month (the terminal's clock holds the day to 1..31 only).
    EXPECT_EQ (daysFromCivil (2027, 2, 31), daysFromCivil (2027, 3, 3));
}

// Every day from 1800 to 2200, each at one second before its end, against gmtime:
// the same date, weekday and day of the month, and back to the same count.
TEST (Calendar, FourCenturiesAgreeWithTheSystemsUtc)
{
    const int64_t first = daysFromCivil (1800, 1, 1), last = daysFromCivil (2200, 1, 1);
    int64_t mismatches = 0;
    for (int64_t days = first; days < last; ++days)
    {
        const int64_t seconds = days * secondsPerDay + secondsPerDay - 1;
        std::tm utc {};
        ASSERT_TRUE (utcCalendar (static_cast<std::time_t> (seconds), utc));
        const CivilTime t = civilTimeFromSeconds (seconds);
        const bool same = t.year == utc.tm_year + 1900 && t.month == static_cast<unsigned> (utc.tm_mon + 1)
                       && t.day == static_cast<unsigned> (utc.tm_mday) && t.hour == 23 && t.minute == 59 && t.second == 59
                       && t.weekday == static_cast<unsigned> (utc.tm_wday == 0 ? 7 : utc.tm_wday)
                       && daysInMonth (t.year, t.month) >= t.day
                       && secondsFromCivil (t.year, t.month, t.day, t.hour, t.minute, t.second) == seconds;
        if (! same && ++mismatches <= 5)
            ADD_FAILURE() << "day " << days << ": " << t.year << "-" << t.month << "-" << t.day << " against "
                          << utc.tm_year + 1900 << "-" << utc.tm_mon + 1 << "-" << utc.tm_mday;
    }
    EXPECT_EQ (mismatches, 0);
    EXPECT_EQ (last - first, 146097) << "400 years are 146,097 days";
}
