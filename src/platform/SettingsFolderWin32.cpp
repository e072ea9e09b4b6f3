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
// A SID the process's token holds: its user (TokenUser) or its default owner (TokenOwner).
std::vector<BYTE> tokenSid (TOKEN_INFORMATION_CLASS kind)
{
    std::vector<BYTE> sid;
    HANDLE token = nullptr;
    if (OpenProcessToken (GetCurrentProcess(), TOKEN_QUERY, &token) == FALSE)
        return sid;
    DWORD size = 0;
    GetTokenInformation (token, kind, nullptr, 0, &size);
    std::vector<BYTE> buffer (size);
    if (size > 0 && GetTokenInformation (token, kind, buffer.data(), size, &size) != FALSE)
    {
        const PSID found = kind == TokenUser ? reinterpret_cast<TOKEN_USER*> (buffer.data())->User.Sid
                                             : reinterpret_cast<TOKEN_OWNER*> (buffer.data())->Owner;
        sid.assign (static_cast<BYTE*> (found), static_cast<BYTE*> (found) + GetLengthSid (found));
    }
    CloseHandle (token);
    return sid;
}

// "<known folder>\zet-configurator"; empty when the system cannot name the known folder.
std::string configuratorFolderIn (REFKNOWNFOLDERID knownFolder)
{
    const std::string base = knownFolderPath (knownFolder);
    return base.empty() ? base : base + "\\zet-configurator";
}
} // namespace

std::vector<BYTE> currentUserSid()
{
    return tokenSid (TokenUser);
}

std::vector<BYTE> currentDefaultOwnerSid()
{
    return tokenSid (TokenOwner);
}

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
