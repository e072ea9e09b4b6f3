#pragma once

// The process's local time for the object's life: Moscow's rule (UTC+3, no
// daylight saving), spelled so that it needs no time zone database.
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace zet::test
{
class MoscowTime
{
public:
    MoscowTime()
    {
        if (const char* tz = std::getenv ("TZ"))
            previous = tz;
        ::setenv ("TZ", "MSK-3", 1);
        ::tzset();
    }
    ~MoscowTime()
    {
        if (previous)
            ::setenv ("TZ", previous->c_str(), 1);
        else
            ::unsetenv ("TZ");
        ::tzset();
    }
    MoscowTime (const MoscowTime&) = delete;
    MoscowTime& operator= (const MoscowTime&) = delete;

private:
    std::optional<std::string> previous;
};
} // namespace zet::test
