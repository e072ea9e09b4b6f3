/*
 * Builds the port list for the console tools and formats its lines. On Windows the numbers come
 * from the system's port names, elsewhere from the port map's assignments; both branches fill the
 * same structure, and the adapter names are then added in one shared pass.
 */
#include "PortListing.h"

#include "ToolTexts.h"
#include "serial/PortMap.h"
#include "serial/PortNames.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#ifdef _WIN32
#include "serial/xserial.h"
#endif

namespace zet::tools
{
std::vector<ListedPort> listedPorts()
{
    std::vector<ListedPort> listed;
#ifdef _WIN32
    std::vector<std::string> names;
    xserial::ComPort::getListSerialPorts (names);
    for (const auto& name : names)
    {
        ListedPort port;
        // Takes the digits behind "COM", so "COM12" gives 12.
        port.number = std::atoi (name.c_str() + name.find ("COM") + 3);
        port.target = port.device = xserial::devicePathForPort (port.number);
        port.present = true;
        listed.push_back (std::move (port));
    }
    // Sorting by number puts COM9 before COM10, which sorting the names as text would not.
    std::sort (listed.begin(), listed.end(), [] (const auto& a, const auto& b) { return a.number < b.number; });
#else
    for (const auto& assignment : xserial::listPortAssignments())
    {
        ListedPort port;
        port.number = assignment.number;
        // An assignment outlives its device: an empty device path marks a number whose device is
        // absent.
        port.present = ! assignment.device.empty();
        port.target = assignment.target;
        port.device = assignment.device;
        port.remembered = assignment.remembered;
        listed.push_back (std::move (port));
    }
#endif
    for (auto& port : listed)
        if (port.present)
            port.adapter = xserial::adapterNameForPort (port.number);
    return listed;
}

std::string portLine (const ListedPort& port)
{
    // Sixteen bytes hold even the longest int: "COM", 11 characters, a space and the final zero.
    char number[16];
    std::snprintf (number, sizeof (number), "COM%-3d ", port.number);
    std::string line = number;
    line += port.present ? tr ("present  ") : tr ("absent   ");
    line += port.target;
    // On Windows both paths are the same, so no arrow appears there.
    if (port.present && port.device != port.target)
        line += " -> " + port.device;
    if (! port.remembered)
        line += tr ("  (not remembered: the port folder cannot be written)");
    return line;
}
} // namespace zet::tools
