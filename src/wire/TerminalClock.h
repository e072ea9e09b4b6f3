#pragma once

#include "platform/Calendar.h"

#include <cstddef>
#include <cstdint>

// The terminal's calendar clock, as its image reports it and as every command
// block carries the computer's clock: eight bytes, seconds first, the year last
// (little-endian). Values are taken as they come, without range checks.
struct TerminalClock
{
    uint8_t seconds = 0;
    uint8_t minutes = 0;
    uint8_t hours = 0;
    uint8_t weekday = 0; // 1 = Monday … 7 = Sunday
    uint8_t day = 0;
    uint8_t month = 0; // 1..12
    uint16_t year = 0;
};

constexpr std::size_t terminalClockSize = 8;

TerminalClock clockFromBytes (const uint8_t* bytes8);
void clockToBytes (const TerminalClock& clock, uint8_t* bytes8);

// The clock as a count of seconds since 1970-01-01 00:00, its fields read in the
// civil calendar (platform/Calendar.h), without any time-zone shift, as the
// terminal's real-time clock runs (month and day held to 1..12 and 1..31), and
// back (the weekday filled in).
int64_t secondsFromCalendar (const TerminalClock& clock);
TerminalClock calendarFromSeconds (int64_t seconds);
