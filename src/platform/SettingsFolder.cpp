/*
 * Works out the configurator's folders on systems other than Windows, as text only: nothing here
 * creates a folder or checks that it exists. settingsFolderFor applies the rule to values handed
 * in, and userSettingsFolder hands it this process's environment and the user database lookup. The
 * machine-wide folder is fixed and depends on neither.
 */
#include "platform/SettingsFolder.h"

#ifndef _WIN32

#include <cstdlib>
#include <vector>

#include <pwd.h>
#include <unistd.h>

namespace zet
{
namespace
{
const char* const folderName = "zet-configurator";

// A relative or empty value would make the folder depend on the working directory: it does not count.
bool isAbsolute (const std::optional<std::string>& path)
{
    return path.has_value() && ! path->empty() && path->front() == '/';
}

std::optional<std::string> environmentValue (const char* name)
{
    const char* value = std::getenv (name);
    return value != nullptr ? std::optional<std::string> (value) : std::nullopt;
}

std::string accountHomeFromUserDatabase()
{
    // getpwuid_r puts the strings of entry into this buffer, so pw_dir is copied into the returned
    // string before the buffer goes.
    std::vector<char> buffer (16384);
    passwd entry {};
    passwd* found = nullptr;
    if (getpwuid_r (getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr && found->pw_dir != nullptr)
        return found->pw_dir;
    return "/";
}

// "/" gives "", so that the root as home gives "/.config/...".
std::string withoutTrailingSlash (std::string path)
{
    while (! path.empty() && path.back() == '/')
        path.pop_back();
    return path;
}
} // namespace

std::string settingsFolderFor (const std::optional<std::string>& xdgConfigHome, const std::optional<std::string>& home,
                               const std::function<std::string()>& accountHome)
{
    if (isAbsolute (xdgConfigHome))
        return withoutTrailingSlash (*xdgConfigHome) + "/" + folderName;
    // accountHome is called only when HOME does not count. A HOME of /home/user/ gives
    // /home/user/.config/zet-configurator.
    const auto base = isAbsolute (home) ? *home : accountHome();
    return withoutTrailingSlash (base) + "/.config/" + folderName;
}

std::string userSettingsFolder()
{
    return settingsFolderFor (environmentValue ("XDG_CONFIG_HOME"), environmentValue ("HOME"), accountHomeFromUserDatabase);
}

std::string machineSettingsFolder()
{
    return std::string ("/etc/") + folderName;
}
} // namespace zet

#endif
