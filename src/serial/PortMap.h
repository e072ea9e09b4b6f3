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
//
// Several processes may scan at once (two configurators, or one and zet-ports):
// creating the link is what commits a number, and before each attempt the folder
// is read again, so a device another process has just numbered keeps that number.
// A USB adapter gets a number only once udev has finished with it (its by-id name
// exists then): just after a replug its device is there before its persistent name,
// and numbering it in that gap would give the returning adapter a second number.
//
// A program that publishes a pseudo-terminal as COM<n> (the terminal simulator)
// records its process id in COM<n>.pid beside the link. Pseudo-terminal numbers
// are reused, so a link whose recorded process has gone leads to some other
// program's terminal: such a link counts as a port whose device is absent.

#include <map>
#include <string>
#include <vector>

namespace xserial
{
struct PortMapConfig
{
    std::string portFolder;  // symbolic links COM<n> -> device; default <settings folder>/ports
    std::string sysClassTty; // default /sys/class/tty
    std::string devDir;      // default /dev
    std::string serialById;  // persistent device names; default /dev/serial/by-id
    std::string udevData;    // udev's device records (c<major>:<minor>); default /run/udev/data;
                             // "" or a missing folder: no udev, devices are numbered as they appear
};

PortMapConfig defaultPortMapConfig();
void setPortMapConfig (const PortMapConfig& config); // process-wide; tests and tools
PortMapConfig getPortMapConfig();

struct PortAssignment
{
    int number;
    std::string target; // what COM<n> names: a persistent name or a device path
    std::string device; // the device that target leads to now; "" while it is absent
    bool remembered;    // false when the link could not be written: the number holds for this scan only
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

// The file beside the link COM<number> in which the program behind a published
// pseudo-terminal records its process id.
std::string ownerFileForPort (const std::string& portFolder, int number);
// The process id recorded in such a file, read without following a link, without
// blocking and without reading more than a number's worth; 0 when there is no
// readable record.
long recordedProcess (const std::string& ownerFile);
} // namespace xserial
