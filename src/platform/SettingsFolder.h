#pragma once

// The one folder that holds every per-user file of the configurator (the port
// folder, the access code), after the desktop's convention:
//   $XDG_CONFIG_HOME/zet-configurator   when that variable is set and absolute,
//   $HOME/.config/zet-configurator      else, when HOME is set and absolute,
//   <home from the user database>/.config/zet-configurator   otherwise.
// On Windows it is %APPDATA%\zet-configurator (the roaming application data folder).
// The configurator and all its tools find their files through this one function.
// Paths are UTF-8 text on every platform.

#include <functional>
#include <optional>
#include <string>

namespace zet
{
// The rule itself, given the two variables (nothing when unset) and the account's home.
std::string settingsFolderFor (const std::optional<std::string>& xdgConfigHome, const std::optional<std::string>& home,
                               const std::function<std::string()>& accountHome);

// The folder of this process's user, from its environment and the user database.
std::string userSettingsFolder();

// The machine-wide folder, which only administrators may write:
// /etc/zet-configurator, on Windows %ProgramData%\zet-configurator.
std::string machineSettingsFolder();
} // namespace zet
