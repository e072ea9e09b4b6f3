// Prints the COM port numbers the configurator offers and the device behind each,
// so a user can tell which COM is the adapter, and whether this user may open it
// (if not, why and what to do). A symbolic link COM<n> in the port folder gives a
// device a number of its own choosing.
//
//   zet-ports [--port-folder DIR] [--sys-class-tty DIR] [--dev DIR]

#include "serial/PortAccess.h"
#include "serial/PortMap.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

namespace
{
// The device a path finally leads to, when it differs (links such as /dev/serial/by-id/...).
std::string resolvedSuffix (const std::string& device)
{
    std::error_code error;
    const auto resolved = std::filesystem::canonical (device, error);
    if (error || resolved == std::filesystem::path (device))
        return {};
    return " -> " + resolved.string();
}

int usage()
{
    std::fprintf (stderr, "usage: zet-ports [--port-folder DIR] [--sys-class-tty DIR] [--dev DIR]\n");
    return 2;
}
} // namespace

int main (int argc, char** argv)
{
    auto config = xserial::defaultPortMapConfig();
    for (int i = 1; i < argc; ++i)
    {
        if (i + 1 >= argc)
            return usage();
        const char* option = argv[i];
        const std::string value = argv[++i];
        if (std::strcmp (option, "--port-folder") == 0)
            config.portFolder = value;
        else if (std::strcmp (option, "--sys-class-tty") == 0)
            config.sysClassTty = value;
        else if (std::strcmp (option, "--dev") == 0)
            config.devDir = value;
        else
            return usage();
    }
    xserial::setPortMapConfig (config);

    std::printf ("Port links: %s/COM<n>\n", config.portFolder.c_str());
    const auto mapping = xserial::listPortMapping();
    if (mapping.empty())
        std::printf ("No serial ports found.\n");
    for (const auto& [number, device] : mapping)
    {
        std::printf ("COM%-3d %s%s\n", number, device.c_str(), resolvedSuffix (device).c_str());
        std::printf ("       %s\n", xserial::portAccessFor (device).explanation.c_str());
    }
    return 0;
}
