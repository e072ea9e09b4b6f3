#pragma once

// COM port numbers on POSIX systems. A symbolic link COM<n> in the per-user port
// folder names the device of port n explicitly (like Wine's dosdevices/comN);
// every serial device present that no link names gets the lowest free number, in
// a stable order: UARTs that exist (ttyS* whose type is not 0), then ttyUSB*,
// then ttyACM* (on macOS the /dev/cu.* devices). Port numbers run from 1 to 255.

#include <map>
#include <string>

namespace xserial
{
struct PortMapConfig
{
    std::string portFolder;   // symbolic links COM<n> -> device; default ~/.config/zet-configurator/ports
    std::string sysClassTty;  // default /sys/class/tty
    std::string devDir;       // default /dev
};

PortMapConfig defaultPortMapConfig();
void setPortMapConfig (const PortMapConfig& config); // process-wide; tests and tools
PortMapConfig getPortMapConfig();

// Port number -> device path of every device present, ascending by number.
std::map<int, std::string> listPortMapping();
// Device path of port `number`; "" when there is none.
std::string devicePathForPort (int number);
} // namespace xserial
