/*
 * Builds the ascending list of COM numbers to offer, from names passed in or from those the serial
 * layer reports, and supplies the latency answer for systems other than Windows, which is nothing.
 */
#include "serial/PortNames.h"

#include "serial/xserial.h"

#include <algorithm>
#include <cstdlib>

namespace xserial
{
namespace
{
// Discovery keeps a port number in 8 bits, so numbers stop at 255.
constexpr int alwaysOffered = 16, highestPort = 255;
} // namespace

std::vector<int> portChoices (const std::vector<std::string>& presentNames)
{
    std::vector<int> numbers;
    for (int number = 1; number <= alwaysOffered; ++number)
        numbers.push_back (number);
    for (const auto& name : presentNames)
    {
        // The length test demands something after the prefix, so "COM" alone is skipped, as is
        // "COM5a".
        if (name.size() < 4 || name.compare (0, 3, "COM") != 0 || name.find_first_not_of ("0123456789", 3) != std::string::npos)
            continue;
        const int number = std::atoi (name.c_str() + 3);
        if (number > alwaysOffered && number <= highestPort)
            numbers.push_back (number);
    }
    std::sort (numbers.begin(), numbers.end());
    // unique drops only neighbouring repeats, so the sort must come first; "COM20" listed twice
    // leaves one 20.
    numbers.erase (std::unique (numbers.begin(), numbers.end()), numbers.end());
    return numbers;
}

#ifndef _WIN32
std::optional<unsigned> ftdiLatencyTimerMs (int)
{
    return std::nullopt;
}
#endif

std::vector<int> portChoicesOnThisSystem()
{
    std::vector<std::string> names;
    ComPort::getListSerialPorts (names);
    return portChoices (names);
}
} // namespace xserial
