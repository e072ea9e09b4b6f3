// Prints the COM port numbers the configurator offers: for each, whether its device
// is present and the name its link gives (with the device that name leads to), so a
// user can tell which COM is the adapter. A device seen for the first time is given
// the lowest free number here as in the configurator; --forget removes an assignment.
// Under each present port: whether this user may open it, and if not, why and what to do.
//
//   zet-ports [--forget N] [--port-folder DIR] [--sys-class-tty DIR] [--dev DIR] [--serial-by-id DIR] [--udev-data DIR]

#include "PortListing.h"
#include "ToolTexts.h"
#include "serial/PortAccess.h"
#include "serial/PortMap.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

using zet::tools::tr;

namespace
{
const char* const usageLine =
    "usage: zet-ports [--forget N] [--port-folder DIR] [--sys-class-tty DIR] [--dev DIR] [--serial-by-id DIR] [--udev-data DIR]\n";

int usage()
{
    std::fprintf (stderr, "%s", tr (usageLine));
    return 2;
}

int help()
{
    std::printf ("%s%s", tr (usageLine),
                 tr ("Lists the COM numbers the configurator offers, the device behind each, and\n"
                     "whether you may open it.\n"
                     "  --forget N          forget the number N (remove its link COM<N> from the port folder)\n"
                     "  --port-folder DIR   the folder of the COM links (default: <settings folder>/ports)\n"
                     "  --sys-class-tty DIR where the kernel lists the serial lines (default: /sys/class/tty)\n"
                     "  --dev DIR           the device folder (default: /dev)\n"
                     "  --serial-by-id DIR  the persistent device names (default: /dev/serial/by-id)\n"
                     "  --udev-data DIR     udev's records of the devices (default: /run/udev/data)\n"
                     "  --help              this help\n"));
    return 0;
}

std::optional<int> portNumber (const std::string& text)
{
    char* end = nullptr;
    const long number = std::strtol (text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || number < 1 || number > 255)
        return std::nullopt;
    return static_cast<int> (number);
}

int forget (int number)
{
    std::string error;
    if (! xserial::forgetPort (number, error))
    {
        std::fprintf (stderr, "zet-ports: %s\n", error.c_str());
        return 1;
    }
    std::printf (tr ("COM%d forgotten.\n"), number);
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    zet::tools::startTexts();
    auto config = xserial::defaultPortMapConfig();
    std::optional<int> forgetNumber;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp (argv[i], "--help") == 0 || std::strcmp (argv[i], "-h") == 0)
            return help();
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
        else if (std::strcmp (option, "--serial-by-id") == 0)
            config.serialById = value;
        else if (std::strcmp (option, "--udev-data") == 0)
            config.udevData = value;
        else if (std::strcmp (option, "--forget") == 0 && (forgetNumber = portNumber (value)))
            continue;
        else
            return usage();
    }
    xserial::setPortMapConfig (config);
    if (forgetNumber)
        return forget (*forgetNumber);

    std::printf (tr ("Port folder: %s\n"), config.portFolder.c_str());
    const auto ports = zet::tools::listedPorts();
    if (ports.empty())
        std::printf ("%s", tr ("No serial ports found.\n"));
    for (const auto& port : ports)
    {
        std::printf ("%s\n", zet::tools::portLine (port).c_str());
        if (port.present)
            std::printf ("       %s\n", xserial::portAccessFor (port.device).explanation.c_str());
    }
    return 0;
}
