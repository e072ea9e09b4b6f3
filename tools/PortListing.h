#pragma once

// The COM ports as the console tools list them (zet-ports, zet-cli ports): the
// number, whether its device is present, what the number names and the device it
// leads to, the adapter's name as the system gives it.

#include <string>
#include <vector>

namespace zet::tools
{
struct ListedPort
{
    int number = 0;
    bool present = false;
    std::string target;     // what COM<n> names (POSIX: the link's target; Windows: the device)
    std::string device;     // the device it leads to now; "" while it is absent
    std::string adapter;    // the adapter's name ("" when the system gives none)
    bool remembered = true; // false when the number holds for this scan only (the port folder cannot be written)
};

// Every port, ascending by number (POSIX: the port map's assignments, devices
// seen for the first time numbered first; Windows: the COM ports the system knows).
std::vector<ListedPort> listedPorts();

// One line of the listing: "COM3   present  /dev/serial/by-id/usb-X -> /dev/ttyUSB0".
std::string portLine (const ListedPort& port);
} // namespace zet::tools
