/*
 * Converts the clock between its eight wire bytes, the struct and a count of seconds. The byte
 * conversions copy values unchecked; only the way to seconds bounds the month and day.
 */
#include "wire/TerminalClock.h"

#include "wire/ByteOrder.h"

#include <algorithm>

TerminalClock clockFromBytes (const uint8_t* b)
{
    return { b[0], b[1], b[2], b[3], b[4], b[5], le::get16 (b + 6) };
}

void clockToBytes (const TerminalClock& clock, uint8_t* b)
{
    b[0] = clock.seconds;
    b[1] = clock.minutes;
    b[2] = clock.hours;
    b[3] = clock.weekday;
    b[4] = clock.day;
    b[5] = clock.month;
    le::put16 (b + 6, clock.year);
}

TerminalClock calendarFromSeconds (int64_t seconds)
{
    const zet::CivilTime c = zet::civilTimeFromSeconds (seconds);
    TerminalClock t;
    t.seconds = static_cast<uint8_t> (c.second);
    t.minutes = static_cast<uint8_t> (c.minute);
    t.hours = static_cast<uint8_t> (c.hour);
    // secondsFromCalendar ignores the weekday, so a round trip replaces a wrong one.
    t.weekday = static_cast<uint8_t> (c.weekday);
    t.day = static_cast<uint8_t> (c.day);
    t.month = static_cast<uint8_t> (c.month);
    t.year = static_cast<uint16_t> (c.year);
    return t;
}

int64_t secondsFromCalendar (const TerminalClock& t)
{
    // An all-zero clock is thus read as 1 January of year 0.
    const unsigned month = std::clamp<unsigned> (t.month, 1, 12);
    const unsigned day = std::clamp<unsigned> (t.day, 1, 31);
    return zet::secondsFromCivil (t.year, month, day, t.hours, t.minutes, t.seconds);
}
