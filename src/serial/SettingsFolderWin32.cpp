#include "serial/SettingsFolder.h"

#ifdef _WIN32

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

// The settings folders of Windows: the user's roaming application data and the
// machine's program data, each with the configurator's own folder in it.

namespace zet
{
namespace
{
const wchar_t* const folderName = L"zet-configurator";

std::string toUtf8 (const std::wstring& text)
{
    if (text.empty())
        return {};
    const int size = WideCharToMultiByte (CP_UTF8, 0, text.data(), static_cast<int> (text.size()), nullptr, 0, nullptr, nullptr);
    std::string converted (static_cast<size_t> (size), '\0');
    WideCharToMultiByte (CP_UTF8, 0, text.data(), static_cast<int> (text.size()), converted.data(), size, nullptr, nullptr);
    return converted;
}

// "<known folder>\zet-configurator"; empty when the system cannot name the known folder.
std::string configuratorFolderIn (REFKNOWNFOLDERID knownFolder)
{
    PWSTR base = nullptr;
    std::wstring folder;
    if (SUCCEEDED (SHGetKnownFolderPath (knownFolder, KF_FLAG_DEFAULT, nullptr, &base)))
        folder = std::wstring (base) + L"\\" + folderName;
    CoTaskMemFree (base);
    return toUtf8 (folder);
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
