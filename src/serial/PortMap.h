#pragma once

// COM port numbers on POSIX systems. A symbolic link COM<n> in the per-user port
// folder names the device of port n (like Wine's dosdevices/comN). The first time
// a serial device without a link is seen, it gets the lowest number that no link
// names, and the number is remembered as a new link to the device's persistent
// name (/dev/serial/by-id/... where it has one, else its device path), so a
// device keeps its number across unplugging and restarts. A link whose device is
// absent keeps its number reserved. Devices are taken in a stable order: UARTs
// that exist (ttyS* whose type is not 0), then ttyUSB*, then ttyACM* (on macOS the
// /dev/cu.* devices). Port numbers run from 1 to 255.

#include <map>
#include <string>
#include <vector>

namespace xserial
{
struct PortMapConfig
{
    std::string portFolder;   // symbolic links COM<n> -> device; default <settings folder>/ports
    std::string sysClassTty;  // default /sys/class/tty
    std::string devDir;       // default /dev
    std::string serialById;   // persistent device names; default /dev/serial/by-id
};

PortMapConfig defaultPortMapConfig();
void setPortMapConfig (const PortMapConfig& config); // process-wide; tests and tools
PortMapConfig getPortMapConfig();

struct PortAssignment
{
    int number;
    std::string target;  // what COM<n> names: a persistent name or a device path
    std::string device;  // the device that target leads to now; "" while it is absent
    bool remembered;     // false when the link could not be written: the number holds for this scan only
};

// Every assigned number, ascending; devices seen for the first time are assigned first.
std::vector<PortAssignment> listPortAssignments();
// Port number -> device path (as the link names it) of every device present, ascending by number.
std::map<int, std::string> listPortMapping();
// Device path of port `number`; "" when there is none or its device is absent.
// On Windows (the system's own COM numbers, no port folder): the device that
// COM<number> names, \Device\Serial0 for example.
std::string devicePathForPort (int number);
// Removes the assignment of port `number`; false with a reason when there is none.
bool forgetPort (int number, std::string& error);
} // namespace xserial
