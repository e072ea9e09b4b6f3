#include "SerialTestSupport.h"

#include "support/ComPortBehaviour.h"

#include <filesystem>
#include <fstream>
#include <vector>

#include <cstdlib>
#include <ctime>

namespace fs = std::filesystem;

namespace zet::test
{
PortMapSandbox::PortMapSandbox()
    : previous (xserial::getPortMapConfig())
{
    char pattern[] = "/tmp/zet-serial-XXXXXX";
    const char* made = mkdtemp (pattern);
    EXPECT_NE (made, nullptr);
    rootFolder = made != nullptr ? made : "/nonexistent-zet-serial";
    for (const auto& folder : { portFolder(), sysFolder(), devFolder(), byIdFolder() })
        fs::create_directories (folder);
    xserial::setPortMapConfig ({ portFolder(), sysFolder(), devFolder(), byIdFolder() });
}

PortMapSandbox::~PortMapSandbox()
{
    xserial::setPortMapConfig (previous);
    std::error_code ignored;
    fs::remove_all (rootFolder, ignored);
}

void PortMapSandbox::linkPort (int number, const std::string& device) const
{
    const auto link = fs::path (portFolder()) / ("COM" + std::to_string (number));
    std::error_code ignored;
    fs::remove (link, ignored);
    fs::create_symlink (device, link);
}

void PortMapSandbox::addDevice (const std::string& name, const std::string& uartType) const
{
    std::ofstream (fs::path (devFolder()) / name).put ('\0');
    const auto sysEntry = fs::path (sysFolder()) / name;
    fs::create_directories (sysEntry);
    if (! uartType.empty())
        std::ofstream (sysEntry / "type") << uartType << "\n";
}

void PortMapSandbox::plug (const std::string& name, const std::string& persistentName) const
{
    addDevice (name);
    if (! persistentName.empty())
        fs::create_symlink ("../dev/" + name, fs::path (byIdFolder()) / persistentName);
}

void PortMapSandbox::unplug (const std::string& name) const
{
    const auto device = fs::path (devFolder()) / name;
    std::vector<fs::path> names;
    for (const auto& entry : fs::directory_iterator (byIdFolder()))
        names.push_back (entry.path());
    std::error_code ignored;
    for (const auto& persistent : names)
        if (fs::equivalent (persistent, device, ignored))
            fs::remove (persistent);
    fs::remove (device);
    fs::remove_all (fs::path (sysFolder()) / name);
}

double currentThreadCpuSeconds()
{
    timespec used {};
    if (clock_gettime (CLOCK_THREAD_CPUTIME_ID, &used) != 0)
        return -1;
    return static_cast<double> (used.tv_sec) + static_cast<double> (used.tv_nsec) / 1e9;
}
} // namespace zet::test
