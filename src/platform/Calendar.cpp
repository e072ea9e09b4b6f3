/*
 * Turns day and second counts from 1970-01-01 into calendar fields and back with integer
 * arithmetic, and builds dated file stems from local time. civilTimeFromSeconds splits off whole
 * days, which civilFromDays and weekdayFromDays then read; secondsFromCivil goes back through
 * daysFromCivil. Both date conversions shift by the same 719468 days, the distance from 0000-03-01
 * to 1970-01-01.
 */
#include "platform/Calendar.h"

#include <cstdio>

namespace zet
{
bool isLeapYear (int64_t year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

unsigned daysInMonth (int64_t year, unsigned month)
{
    static constexpr unsigned days[12] { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    return month == 2 && isLeapYear (year) ? 29 : days[month - 1];
}

bool isCivilDate (int64_t year, int64_t month, int64_t day)
{
    // The month is tested first because daysInMonth indexes its table with month - 1 unchecked.
    return month >= 1 && month <= 12 && day >= 1 && day <= daysInMonth (year, static_cast<unsigned> (month));
}

// The years counted from March, so that a leap day is the last of its year, in
// eras of 400 years (146,097 days) that repeat exactly.
int64_t daysFromCivil (int64_t year, unsigned month, unsigned day)
{
    year -= month <= 2 ? 1 : 0;
    // Division truncates towards zero, so negative years are lowered first: -1 gives era -1 and
    // year 399 of it.
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const auto yearOfEra = static_cast<unsigned> (year - era * 400);
    // Days before the month, with March as 0: April gives (153 + 2) / 5 = 31, May 61.
    const unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + static_cast<int64_t> (dayOfEra) - 719468;
}

CivilDate civilFromDays (int64_t days)
{
    const int64_t z = days + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned> (z - era * 146097);
    // Takes the leap days out before dividing: day 1460, the leap day ending year 3, gives 1459 /
    // 365 = 3, not 4.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    return { static_cast<int64_t> (yoe) + era * 400 + (m <= 2 ? 1 : 0), m, d };
}

unsigned weekdayFromDays (int64_t days)
{
    // Adding 7 keeps the remainder positive: -1 gives 6, then 2, then 3, a Wednesday.
    return static_cast<unsigned> (((days % 7 + 7) % 7 + 3) % 7 + 1); // 1970-01-01 was a Thursday
}

CivilTime civilTimeFromSeconds (int64_t seconds)
{
    int64_t days = seconds / secondsPerDay;
    int64_t rest = seconds % secondsPerDay;
    // -1 second leaves day 0 and rest -1, which become day -1 and 86399, or 23:59:59.
    if (rest < 0)
    {
        rest += secondsPerDay;
        --days;
    }
    const CivilDate date = civilFromDays (days);
    return { date.year, date.month, date.day, static_cast<unsigned> (rest / 3600), static_cast<unsigned> (rest / 60 % 60),
             static_cast<unsigned> (rest % 60), weekdayFromDays (days) };
}

int64_t secondsFromCivil (int64_t year, unsigned month, unsigned day, unsigned hour, unsigned minute, unsigned second)
{
    return daysFromCivil (year, month, day) * secondsPerDay + static_cast<int64_t> (hour) * 3600
         + static_cast<int64_t> (minute) * 60 + static_cast<int64_t> (second);
}
std::string exportFileStem (const std::tm& t)
{
    char text[64];
    std::snprintf (text, sizeof (text), "%04d-%02d-%02d_%02d-%02d-%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour,
                   t.tm_min, t.tm_sec);
    return text;
}

std::tm localTimeNow()
{
    std::tm local {};
    localCalendar (std::time (nullptr), local);
    return local;
}
} // namespace zet
