// Prints the COM ports Windows knows, each with the device it names and the adapter's
// name as the Device Manager shows it, so a user can tell which COM is the adapter.
// The numbers are the system's own: the Device Manager shows and changes them.
//
//   zet-ports

#include "serial/PortMap.h"
#include "serial/PortNames.h"
#include "serial/xserial.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <string>
#include <vector>

#include <windows.h>

namespace
{
int numberOf (const std::string& comName)
{
    return std::atoi (comName.c_str() + comName.find ("COM") + 3);
}
} // namespace

int main (int argc, char** argv)
{
    if (argc == 2 && (std::strcmp (argv[1], "--help") == 0 || std::strcmp (argv[1], "-h") == 0))
    {
        std::printf ("usage: zet-ports\nLists the COM ports the system knows, with the device each names.\n");
        return 0;
    }
    if (argc > 1)
    {
        std::fprintf (stderr, "usage: zet-ports\n");
        return 2;
    }
    SetConsoleOutputCP (CP_UTF8); // adapter names come in the system's language
    std::vector<std::string> names;
    xserial::ComPort::getListSerialPorts (names);
    std::sort (names.begin(), names.end(), [] (const auto& a, const auto& b) { return numberOf (a) < numberOf (b); });
    if (names.empty())
        std::printf ("No serial ports found.\n");
    for (const auto& name : names)
    {
        const int number = numberOf (name);
        const auto adapter = xserial::adapterNameForPort (number);
        std::printf ("COM%-3d  %s%s%s\n", number, xserial::devicePathForPort (number).c_str(), adapter.empty() ? "" : "  ",
                     adapter.c_str());
    }
    return 0;
}
