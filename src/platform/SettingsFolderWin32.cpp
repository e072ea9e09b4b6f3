#include "platform/SettingsFolder.h"

#ifdef _WIN32

#include "platform/Win32Support.h"

#include <shlobj.h>

// The settings folders of Windows: the user's roaming application data and the
// machine's program data, each with the configurator's own folder in it.

namespace zet
{
std::string knownFolderPath (REFKNOWNFOLDERID knownFolder)
{
    PWSTR base = nullptr;
    std::wstring folder;
    if (SUCCEEDED (SHGetKnownFolderPath (knownFolder, KF_FLAG_DEFAULT, nullptr, &base)))
        folder = base;
    CoTaskMemFree (base);
    return toUtf8 (folder);
}

namespace
{
// "<known folder>\zet-configurator"; empty when the system cannot name the known folder.
std::string configuratorFolderIn (REFKNOWNFOLDERID knownFolder)
{
    const std::string base = knownFolderPath (knownFolder);
    return base.empty() ? base : base + "\\zet-configurator";
}
} // namespace

std::string userSettingsFolder()
{
    return configuratorFolderIn (FOLDERID_RoamingAppData);
}

std::string machineSettingsFolder()
{
    return configuratorFolderIn (FOLDERID_ProgramData);
}
} // namespace zet

#endif
