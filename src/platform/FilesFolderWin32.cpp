#include "platform/FilesFolder.h"

#ifdef _WIN32

#include "platform/Win32Support.h"

// The facts of the folder choice on Windows, asked of the system at each save.

namespace zet
{
namespace
{
std::wstring workingFolder()
{
    std::wstring folder (GetCurrentDirectoryW (0, nullptr), L'\0');
    folder.resize (GetCurrentDirectoryW (static_cast<DWORD> (folder.size()), folder.data()));
    return folder;
}

std::wstring programFolder()
{
    std::wstring path (MAX_PATH, L'\0');
    DWORD length = 0;
    while ((length = GetModuleFileNameW (nullptr, path.data(), static_cast<DWORD> (path.size()))) == path.size())
        path.resize (path.size() * 2);
    path.resize (length);
    return path.substr (0, path.find_last_of (L"\\/"));
}

// The path with its long names (a shortcut or a console may give 8.3 short ones),
// so that the same folder compares the same.
std::wstring longForm (const std::wstring& path)
{
    std::wstring full (GetLongPathNameW (path.c_str(), nullptr, 0), L'\0');
    if (full.empty())
        return path;
    full.resize (GetLongPathNameW (path.c_str(), full.data(), static_cast<DWORD> (full.size())));
    return full.empty() ? path : full;
}

// Whether this user may create files in the folder, tried for real: access lists,
// read-only disks and redirected folders all answer the same way. The trial file
// goes when it is closed.
bool canCreateFilesIn (const std::wstring& folder)
{
    for (int attempt = 0; attempt < 8; ++attempt)
    {
        const std::wstring trial = folder + L"\\.zet-write-test-" + std::to_wstring (GetCurrentProcessId()) + L"-"
                                 + std::to_wstring (attempt) + L".tmp";
        const HANDLE file = CreateFileW (trial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                         FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (file != INVALID_HANDLE_VALUE)
        {
            CloseHandle (file);
            return true;
        }
        if (GetLastError() != ERROR_FILE_EXISTS)
            return false;
    }
    return false;
}
} // namespace

std::string userFilesFolder()
{
    const std::wstring working = longForm (workingFolder());
    const FilesFolderChoice choice = chooseFilesFolder ({ toUtf8 (working), toUtf8 (longForm (programFolder())),
                                                          canCreateFilesIn (working), knownFolderPath (FOLDERID_Documents) });
    if (choice.inDocuments)
        CreateDirectoryW (toWide (choice.folder).c_str(), nullptr); // there already: nothing to do
    return choice.folder;
}
} // namespace zet

#endif
