#pragma once

// The program's one calendar, in two kinds:
//   - the civil calendar: the proleptic Gregorian calendar counted from
//     1970-01-01 00:00 without any time-zone shift, as the terminal's clock and
//     journal run and as dates are written in texts and file names. Plain
//     arithmetic (H. Hinnant's days_from_civil and civil_from_days), the same on
//     every platform and for any count: no library call that applies a time zone
//     (mktime) or that Windows lacks (timegm);
//   - the platform's thread-safe conversions of a count of seconds since 1970
//     into UTC and into the computer's local time.
// No framework.

#include <cstdint>
#include <ctime>
#include <string>

namespace zet
{
constexpr int64_t secondsPerDay = 86400;

bool isLeapYear (int64_t year);

// The days of the month (1..12) in the year.
unsigned daysInMonth (int64_t year, unsigned month);

// Whether the month is 1..12 and the day one of that month's.
bool isCivilDate (int64_t year, int64_t month, int64_t day);

// Days from 1970-01-01 to the day (month 1..12, day from 1; days before 1970 are
// negative). A day past the month's end counts on into the next month.
int64_t daysFromCivil (int64_t year, unsigned month, unsigned day);

struct CivilDate
{
    int64_t year;
    unsigned month; // 1..12
    unsigned day;   // 1..31
};

// The day that many days after 1970-01-01 (before it when negative).
CivilDate civilFromDays (int64_t days);

// The weekday of the day that many days after 1970-01-01: 1 = Monday … 7 = Sunday.
unsigned weekdayFromDays (int64_t days);

struct CivilTime
{
    int64_t year;
    unsigned month, day; // 1..12, 1..31
    unsigned hour, minute, second;
    unsigned weekday; // 1 = Monday … 7 = Sunday
};

// Seconds since 1970-01-01 00:00 as the date and time they are (a negative count
// goes back from 1970: -1 is 1969-12-31 23:59:59), and back.
CivilTime civilTimeFromSeconds (int64_t seconds);
int64_t secondsFromCivil (int64_t year, unsigned month, unsigned day, unsigned hour, unsigned minute, unsigned second);

// "YYYY-MM-DD_hh-mm-ss" of the given local time: the name of every dated file the
// program writes (a journal export, a save, a proposed .wp file) without its
// extension (the file unit numbers it on when the name is taken, so that every
// read and every save gets a file of its own).
std::string exportFileStem (const std::tm& localTime);
// The local date and time now, as the dated file names take it.
std::tm localTimeNow();

inline bool utcCalendar (std::time_t seconds, std::tm& calendar)
{
#ifdef _WIN32
    return gmtime_s (&calendar, &seconds) == 0;
#else
    return gmtime_r (&seconds, &calendar) != nullptr;
#endif
}

inline bool localCalendar (std::time_t seconds, std::tm& calendar)
{
#ifdef _WIN32
    return localtime_s (&calendar, &seconds) == 0;
#else
    return localtime_r (&seconds, &calendar) != nullptr;
#endif
}
} // namespace zet
