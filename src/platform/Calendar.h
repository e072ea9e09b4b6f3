#pragma once

// The platform's thread-safe calendar conversions of a count of seconds since
// 1970: in UTC and in the computer's local time. No framework.

#include <ctime>

namespace zet
{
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
