#pragma once

// What the Windows code of this layer shares: UTF-8 text to and from the UTF-16
// of Windows' own calls, the system's known folders, and who this process runs as.

#ifdef _WIN32

#include <cstddef>
#include <string>
#include <vector>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <knownfolders.h>
#include <shtypes.h>

namespace zet
{
inline std::string toUtf8 (const std::wstring& text)
{
    if (text.empty())
        return {};
    const int size = WideCharToMultiByte (CP_UTF8, 0, text.data(), static_cast<int> (text.size()), nullptr, 0, nullptr, nullptr);
    std::string converted (static_cast<size_t> (size), '\0');
    WideCharToMultiByte (CP_UTF8, 0, text.data(), static_cast<int> (text.size()), converted.data(), size, nullptr, nullptr);
    return converted;
}

inline std::wstring toWide (const std::string& text)
{
    if (text.empty())
        return {};
    const int size = MultiByteToWideChar (CP_UTF8, 0, text.data(), static_cast<int> (text.size()), nullptr, 0);
    std::wstring converted (static_cast<size_t> (size), L'\0');
    MultiByteToWideChar (CP_UTF8, 0, text.data(), static_cast<int> (text.size()), converted.data(), size);
    return converted;
}

// The path of a known folder of this user or machine (FOLDERID_Documents, …);
// empty when the system names none.
std::string knownFolderPath (REFKNOWNFOLDERID folder);

// The SID of the user this process runs as, and the SID its token makes the owner
// of what it creates (empty when it cannot be read).
std::vector<BYTE> currentUserSid();
std::vector<BYTE> currentDefaultOwnerSid();
} // namespace zet

#endif
