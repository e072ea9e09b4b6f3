/*
 * Copies the six one-byte clock fields in wire order and the little-endian year after them,
 * leaving odd values unchanged.
 */
#include "wire/TerminalClock.h"

#include "wire/ByteOrder.h"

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
