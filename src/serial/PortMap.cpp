#include "serial/PortMap.h"

#ifndef _WIN32

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include <pwd.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace xserial
{
namespace
{
// Discovery keeps a port number in 8 bits, so numbers stop at 255.
constexpr int highestPort = 255;

std::mutex configLock;
std::optional<PortMapConfig> configuredMap;

std::string homeFolder()
{
    // The account's home from the user database, so the folder does not depend on the environment.
    std::vector<char> buffer (16384);
    passwd entry {};
    passwd* found = nullptr;
    if (getpwuid_r (getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr)
        return found->pw_dir;
    return "/";
}

// The decimal number after `prefix` in `name`: "ttyUSB12" with "ttyUSB" gives 12.
std::optional<long> numberAfter (const std::string& name, const std::string& prefix)
{
    if (name.size() <= prefix.size() || name.compare (0, prefix.size(), prefix) != 0)
        return std::nullopt;
    const auto digits = name.substr (prefix.size());
    if (digits.size() > 9 || ! std::all_of (digits.begin(), digits.end(), [] (unsigned char c) { return std::isdigit (c); }))
        return std::nullopt;
    return std::stol (digits);
}

std::vector<std::string> folderEntries (const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    for (fs::directory_iterator it (folder, error), end; ! error && it != end; it.increment (error))
        names.push_back (it->path().filename().string());
    return names;
}

bool isPresent (const fs::path& path)
{
    std::error_code error;
    return fs::exists (path, error);
}

// The same device reached by different names compares equal after resolving every link.
std::string identity (const fs::path& path)
{
    std::error_code error;
    const auto resolved = fs::canonical (path, error);
    return error ? path.lexically_normal().string() : resolved.string();
}

struct Link
{
    int number;
    fs::path device;
};

// The COM<n> links of the port folder, dangling ones included: a link keeps its number
// reserved even while its device is unplugged.
std::vector<Link> portLinks (const std::string& folder)
{
    std::vector<Link> links;
    for (const auto& name : folderEntries (folder))
    {
        const auto number = numberAfter (name, "COM");
        if (! number || *number < 1 || *number > highestPort || name[3] == '0')
            continue;
        const fs::path linkPath = fs::path (folder) / name;
        std::error_code error;
        auto target = fs::read_symlink (linkPath, error);
        if (error)
            continue;
        if (target.is_relative())
            target = fs::path (folder) / target;
        links.push_back ({ static_cast<int> (*number), target });
    }
    return links;
}

// Names in `names` that start with `prefix` and a number, ordered by that number.
std::vector<std::string> numberedNames (const std::vector<std::string>& names, const std::string& prefix)
{
    std::vector<std::pair<long, std::string>> numbered;
    for (const auto& name : names)
        if (const auto number = numberAfter (name, prefix))
            numbered.emplace_back (*number, name);
    std::sort (numbered.begin(), numbered.end());
    std::vector<std::string> sorted;
    for (const auto& entry : numbered)
        sorted.push_back (entry.second);
    return sorted;
}

std::string firstLine (const fs::path& file)
{
    std::ifstream stream (file);
    std::string line;
    std::getline (stream, line);
    return line;
}

// Serial devices present, in the order they receive free numbers.
std::vector<fs::path> presentDevices (const PortMapConfig& config)
{
    std::vector<fs::path> devices;
    const auto addIfPresent = [&] (const std::string& name)
    {
        const auto device = fs::path (config.devDir) / name;
        if (isPresent (device))
            devices.push_back (device);
    };
#ifdef __APPLE__
    auto names = folderEntries (config.devDir);
    std::sort (names.begin(), names.end());
    for (const auto& name : names)
        if (name.compare (0, 3, "cu.") == 0)
            addIfPresent (name);
#else
    const auto ttys = folderEntries (config.sysClassTty);
    // Every ttyS line exists in the kernel; only those with a UART behind them (type not 0) are ports.
    for (const auto& name : numberedNames (ttys, "ttyS"))
    {
        const auto type = firstLine (fs::path (config.sysClassTty) / name / "type");
        if (! type.empty() && type != "0")
            addIfPresent (name);
    }
    for (const auto* prefix : { "ttyUSB", "ttyACM" })
        for (const auto& name : numberedNames (ttys, prefix))
            addIfPresent (name);
#endif
    return devices;
}
} // namespace

PortMapConfig defaultPortMapConfig()
{
    return { homeFolder() + "/.config/zet-configurator/ports", "/sys/class/tty", "/dev" };
}

void setPortMapConfig (const PortMapConfig& config)
{
    const std::lock_guard<std::mutex> lock (configLock);
    configuredMap = config;
}

PortMapConfig getPortMapConfig()
{
    const std::lock_guard<std::mutex> lock (configLock);
    if (! configuredMap)
        configuredMap = defaultPortMapConfig();
    return *configuredMap;
}

std::map<int, std::string> listPortMapping()
{
    const auto config = getPortMapConfig();
    std::map<int, std::string> mapping;
    std::set<int> reserved;
    std::set<std::string> linkedDevices;

    for (const auto& link : portLinks (config.portFolder))
    {
        reserved.insert (link.number);
        if (isPresent (link.device))
        {
            mapping[link.number] = link.device.lexically_normal().string();
            linkedDevices.insert (identity (link.device));
        }
    }

    int next = 1;
    for (const auto& device : presentDevices (config))
    {
        if (linkedDevices.count (identity (device)) != 0)
            continue;
        while (reserved.count (next) != 0)
            ++next;
        if (next > highestPort)
            break;
        reserved.insert (next);
        mapping[next] = device.string();
    }
    return mapping;
}

std::string devicePathForPort (int number)
{
    const auto mapping = listPortMapping();
    const auto found = mapping.find (number);
    return found == mapping.end() ? std::string() : found->second;
}
} // namespace xserial

#endif
