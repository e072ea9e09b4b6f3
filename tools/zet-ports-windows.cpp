// Prints the COM ports Windows knows, each with the device it names and the adapter's
// name as the Device Manager shows it, so a user can tell which COM is the adapter.
// The numbers are the system's own: the Device Manager shows and changes them.
//
//   zet-ports

#include "PortListing.h"

#include <cstdio>
#include <cstring>

#include <windows.h>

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
    const auto ports = zet::tools::listedPorts();
    if (ports.empty())
        std::printf ("No serial ports found.\n");
    for (const auto& port : ports)
        std::printf ("COM%-3d  %s%s%s\n", port.number, port.device.c_str(), port.adapter.empty() ? "" : "  ", port.adapter.c_str());
    return 0;
}
