/*
 * Builds a temporary serial-device tree out of plain files and links, and points the process-wide
 * port mapping at it until the sandbox is destroyed. Plugging has two steps, first the device with
 * its sys entry, then udev's link and record, so a test can stop between them; addDevice and plug
 * run both. Because the whole process shares the mapping, sandboxes that overlap must end in
 * reverse order.
 */
#include "SerialTestSupport.h"

#include "support/ComPortBehaviour.h"

#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

#include <cstdlib>
#include <ctime>

namespace fs = std::filesystem;

namespace zet::test
{
PortMapSandbox::PortMapSandbox()
    : previous (xserial::getPortMapConfig())
{
    for (const auto& folder : { portFolder(), sysFolder(), devFolder(), byIdFolder(), udevFolder() })
        fs::create_directories (folder);
    xserial::setPortMapConfig ({ portFolder(), sysFolder(), devFolder(), byIdFolder(), udevFolder() });
}

PortMapSandbox::~PortMapSandbox()
{
    xserial::setPortMapConfig (previous);
}

void PortMapSandbox::linkPort (int number, const std::string& device) const
{
    const auto link = fs::path (portFolder()) / ("COM" + std::to_string (number));
    std::error_code ignored;
    fs::remove (link, ignored);
    fs::create_symlink (device, link);
}

namespace
{
// "major:minor" of a tty as the kernel numbers it: ttyUSB3 is 188:3, ttyACM0 166:0, ttyS1 4:65.
std::string deviceNumbers (const std::string& name)
{
    // ttyUSB3 splits into kind ttyUSB and index 3, giving 188:3. A name without digits gets index
    // 0, and an unknown kind is numbered like ttyS.
    const auto digits = name.find_first_of ("0123456789");
    const int index = digits == std::string::npos ? 0 : std::stoi (name.substr (digits));
    const auto kind = name.substr (0, digits);
    if (kind == "ttyUSB")
        return "188:" + std::to_string (index);
    if (kind == "ttyACM")
        return "166:" + std::to_string (index);
    return "4:" + std::to_string (64 + index);
}
} // namespace

void PortMapSandbox::plugBeforeUdev (const std::string& name) const
{
    std::ofstream (fs::path (devFolder()) / name).put ('\0');
    const auto sysEntry = fs::path (sysFolder()) / name;
    fs::create_directories (sysEntry);
    std::ofstream (sysEntry / "dev") << deviceNumbers (name) << "\n";
}

void PortMapSandbox::udevFinishes (const std::string& name, const std::string& persistentName) const
{
    // udev makes the persistent names before it writes its record of the device.
    if (! persistentName.empty())
        fs::create_symlink ("../dev/" + name, fs::path (byIdFolder()) / persistentName);
    std::ofstream (fs::path (udevFolder()) / ("c" + deviceNumbers (name))) << "I:1\n";
}

void PortMapSandbox::addDevice (const std::string& name, const std::string& uartType) const
{
    plugBeforeUdev (name);
    if (! uartType.empty())
        std::ofstream (fs::path (sysFolder()) / name / "type") << uartType << "\n";
    udevFinishes (name, "");
}

void PortMapSandbox::plug (const std::string& name, const std::string& persistentName) const
{
    plugBeforeUdev (name);
    udevFinishes (name, persistentName);
}

void PortMapSandbox::unplug (const std::string& name) const
{
    const auto device = fs::path (devFolder()) / name;
    // Paths are gathered before anything is removed, since a directory iterator may or may not
    // show changes made during its walk.
    std::vector<fs::path> names;
    for (const auto& entry : fs::directory_iterator (byIdFolder()))
        names.push_back (entry.path());
    std::error_code ignored;
    // equivalent() follows each link to its target, so this has to run while the device file still
    // exists.
    for (const auto& persistent : names)
        if (fs::equivalent (persistent, device, ignored))
            fs::remove (persistent);
    fs::remove (device);
    fs::remove (fs::path (udevFolder()) / ("c" + deviceNumbers (name)));
    fs::remove_all (fs::path (sysFolder()) / name);
}

double currentThreadCpuSeconds()
{
    // This clock counts the calling thread's CPU time, so sleeping adds next to nothing; -1 marks
    // a failed reading.
    timespec used {};
    if (clock_gettime (CLOCK_THREAD_CPUTIME_ID, &used) != 0)
        return -1;
    return static_cast<double> (used.tv_sec) + static_cast<double> (used.tv_nsec) / 1e9;
}
} // namespace zet::test
