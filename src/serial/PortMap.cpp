#include "serial/PortMap.h"

#include "serial/PortNames.h"
#include "platform/SettingsFolder.h"

#ifndef _WIN32

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <set>
#include <system_error>
#include <utility>
#include <vector>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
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

// The link COM<number> of the port folder, when there is one (dangling or not).
std::optional<Link> portLink (const std::string& folder, int number)
{
    std::error_code error;
    auto target = fs::read_symlink (fs::path (folder) / ("COM" + std::to_string (number)), error);
    if (error)
        return std::nullopt;
    if (target.is_relative())
        target = fs::path (folder) / target;
    return Link { number, target };
}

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
        if (const auto link = portLink (folder, static_cast<int> (*number)))
            links.push_back (*link);
    }
    return links;
}

bool processIsRunning (long pid)
{
    // EPERM: the process exists but belongs to another user.
    return pid > 0 && (::kill (static_cast<pid_t> (pid), 0) == 0 || errno == EPERM);
}

bool isPseudoTerminal (const fs::path& device)
{
    return device.lexically_normal().string().rfind ("/dev/pts/", 0) == 0;
}

// A pseudo-terminal published with an owner record whose process has gone (a simulator
// killed without cleaning up): its number may since have been given to another program's
// terminal, which must not be opened, written and left raw. A link without a record was
// made by hand and stays as it is.
bool isAbandonedTerminal (const std::string& folder, const Link& link)
{
    if (! isPseudoTerminal (link.device))
        return false;
    const auto record = ownerFileForPort (folder, link.number);
    struct stat info
    {};
    if (::lstat (record.c_str(), &info) != 0)
        return false;
    return ! processIsRunning (recordedProcess (record));
}

PortAssignment assignmentOf (const std::string& folder, const Link& link)
{
    const bool present = isPresent (link.device) && ! isAbandonedTerminal (folder, link);
    return { link.number, link.device.lexically_normal().string(), present ? identity (link.device) : std::string(), true };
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

// Whether udev has finished with the device `name`: its record c<major>:<minor> is written
// after the device's persistent names are made. Without udev (no record folder) or without
// the device's numbers there is nothing to wait for.
bool udevHasFinished (const PortMapConfig& config, const std::string& name)
{
    std::error_code error;
    if (config.udevData.empty() || ! fs::is_directory (config.udevData, error))
        return true;
    const auto numbers = firstLine (fs::path (config.sysClassTty) / name / "dev");
    return numbers.empty() || isPresent (fs::path (config.udevData) / ("c" + numbers));
}

// Serial devices present, in the order they receive free numbers.
std::vector<fs::path> presentDevices (const PortMapConfig& config)
{
    std::vector<fs::path> devices;
    const auto addIfPresent = [&] (const std::string& name) {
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
            if (udevHasFinished (config, name))
                addIfPresent (name);
#endif
    return devices;
}

// Persistent name of each device that has one: resolved device -> name in the by-id folder
// (the first name in sorted order, should a device have several).
std::map<std::string, std::string> persistentNamesIn (const std::string& folder)
{
    auto names = folderEntries (folder);
    std::sort (names.begin(), names.end());
    std::map<std::string, std::string> byDevice;
    for (const auto& name : names)
    {
        const auto path = fs::path (folder) / name;
        if (isPresent (path))
            byDevice.emplace (identity (path), path.string());
    }
    return byDevice;
}

// The number whose link names the device `id`, the folder read afresh: another process
// may have numbered the device since this scan began. Every link read is noted in `assigned`.
std::optional<int> numberInFolder (const std::string& folder, const std::string& id, std::map<int, PortAssignment>& assigned)
{
    std::optional<int> found;
    for (const auto& link : portLinks (folder))
    {
        assigned[link.number] = assignmentOf (folder, link);
        if (! found && assigned[link.number].device == id)
            found = link.number;
    }
    return found;
}

std::optional<int> lowestFreeNumber (const std::map<int, PortAssignment>& assigned, const std::set<int>& occupied)
{
    for (int number = 1; number <= highestPort; ++number)
        if (assigned.count (number) == 0 && occupied.count (number) == 0)
            return number;
    return std::nullopt;
}

// Gives the device `id` (to be named by `target`) its number: the one a link already gives
// it, else the lowest free one, remembered as the link COM<n>. Making the link commits the
// number; when another process has made that link first, the folder is read again. When
// the link cannot be written at all, the number still holds for this scan. Nothing when
// every number is taken.
std::optional<int> assignNumber (const std::string& folder, const std::string& target, const std::string& id,
                                 std::map<int, PortAssignment>& assigned)
{
    std::error_code error;
    fs::create_directories (folder, error);
    std::set<int> occupied; // names in the folder that are not links
    // Every clash is a name that was not there before, so the attempts are bounded by the numbers.
    for (int attempt = 0; attempt <= highestPort; ++attempt)
    {
        if (const auto number = numberInFolder (folder, id, assigned))
            return number;
        const auto number = lowestFreeNumber (assigned, occupied);
        if (! number)
            return std::nullopt;
        const auto link = fs::path (folder) / ("COM" + std::to_string (*number));
        fs::create_symlink (target, link, error);
        if (error == std::errc::file_exists)
        {
            if (! portLink (folder, *number))
                occupied.insert (*number);
            continue;
        }
        assigned[*number] = { *number, target, id, ! error };
        return number;
    }
    return std::nullopt;
}
} // namespace

PortMapConfig defaultPortMapConfig()
{
    return { zet::userSettingsFolder() + "/ports", "/sys/class/tty", "/dev", "/dev/serial/by-id", "/run/udev/data" };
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

std::vector<PortAssignment> listPortAssignments()
{
    const auto config = getPortMapConfig();
    std::map<int, PortAssignment> assigned;
    std::set<std::string> linkedDevices;
    for (const auto& link : portLinks (config.portFolder))
    {
        assigned[link.number] = assignmentOf (config.portFolder, link);
        if (! assigned[link.number].device.empty())
            linkedDevices.insert (assigned[link.number].device);
    }

    std::optional<std::map<std::string, std::string>> persistentNames; // read only when a new device needs one
    for (const auto& device : presentDevices (config))
    {
        const auto id = identity (device);
        if (linkedDevices.count (id) != 0)
            continue;
        if (! persistentNames)
            persistentNames = persistentNamesIn (config.serialById);
        const auto named = persistentNames->find (id);
        const auto target = named != persistentNames->end() ? named->second : device.string();
        const auto number = assignNumber (config.portFolder, target, id, assigned);
        if (! number)
            break;
        linkedDevices.insert (id);
    }

    std::vector<PortAssignment> ports;
    for (auto& entry : assigned)
        ports.push_back (std::move (entry.second));
    return ports;
}

std::map<int, std::string> listPortMapping()
{
    std::map<int, std::string> mapping;
    for (const auto& port : listPortAssignments())
        if (! port.device.empty())
            mapping[port.number] = port.target;
    return mapping;
}

std::string devicePathForPort (int number)
{
    const auto mapping = listPortMapping();
    const auto found = mapping.find (number);
    return found == mapping.end() ? std::string() : found->second;
}

bool forgetPort (int number, std::string& error)
{
    const auto link = fs::path (getPortMapConfig().portFolder) / ("COM" + std::to_string (number));
    std::error_code status;
    if (! fs::is_symlink (fs::symlink_status (link, status)))
    {
        error = "COM" + std::to_string (number) + " is not assigned (no link " + link.string() + ")";
        return false;
    }
    if (! fs::remove (link, status))
    {
        error = "cannot remove " + link.string() + ": " + status.message();
        return false;
    }
    fs::remove (ownerFileForPort (getPortMapConfig().portFolder, number), status);
    return true;
}

// Read from the port's link alone: no scan, so nothing is numbered on the way.
std::string adapterNameForPort (int number)
{
    const auto config = getPortMapConfig();
    const auto link = portLink (config.portFolder, number);
    const auto target = link ? link->device.lexically_normal() : fs::path();
    return target.parent_path() == fs::path (config.serialById).lexically_normal() ? target.filename().string() : std::string();
}

long recordedProcess (const std::string& file)
{
    const int fd = ::open (file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return 0;
    struct stat info
    {};
    char text[24] {};
    const bool regular = ::fstat (fd, &info) == 0 && S_ISREG (info.st_mode);
    const auto got = regular ? ::read (fd, text, sizeof (text) - 1) : -1;
    ::close (fd);
    if (got <= 0)
        return 0;
    char* end = nullptr;
    const long pid = std::strtol (text, &end, 10);
    return end != text && pid > 0 ? pid : 0;
}

std::string ownerFileForPort (const std::string& portFolder, int number)
{
    return (fs::path (portFolder) / ("COM" + std::to_string (number) + ".pid")).string();
}
} // namespace xserial

#endif
