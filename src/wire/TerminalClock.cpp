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

namespace
{
constexpr int64_t secondsPerDay = 86400;
} // namespace

int64_t daysFromCivil (int64_t year, unsigned month, unsigned day)
{
    year -= month <= 2 ? 1 : 0;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const auto yearOfEra = static_cast<unsigned> (year - era * 400);
    const unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + static_cast<int64_t> (dayOfEra) - 719468;
}

TerminalClock calendarFromSeconds (int64_t seconds)
{
    int64_t days = seconds / secondsPerDay;
    int64_t rest = seconds % secondsPerDay;
    if (rest < 0)
    {
        rest += secondsPerDay;
        --days;
    }
    // Inverse of daysFromCivil.
    const int64_t z = days + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned> (z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    const int64_t y = static_cast<int64_t> (yoe) + era * 400 + (m <= 2 ? 1 : 0);

    TerminalClock t;
    t.seconds = static_cast<uint8_t> (rest % 60);
    t.minutes = static_cast<uint8_t> ((rest / 60) % 60);
    t.hours = static_cast<uint8_t> (rest / 3600);
    t.weekday = static_cast<uint8_t> (((days % 7 + 7) % 7 + 3) % 7 + 1); // 1970-01-01 was a Thursday
    t.day = static_cast<uint8_t> (d);
    t.month = static_cast<uint8_t> (m);
    t.year = static_cast<uint16_t> (y);
    return t;
}

int64_t secondsFromCalendar (const TerminalClock& t)
{
    const unsigned month = std::clamp<unsigned> (t.month, 1, 12);
    const unsigned day = std::clamp<unsigned> (t.day, 1, 31);
    return daysFromCivil (t.year, month, day) * secondsPerDay + t.hours * 3600 + t.minutes * 60 + t.seconds;
}
