#include "platform/AppendFile.h"
#include "platform/FileFaults.h"
#include "platform/Win32Support.h"

#include <algorithm>

namespace zet
{
namespace
{
// The lock is taken on a range past any data the file will hold: Windows' locks
// are mandatory, and one over the lines would make a reader fail while a line is
// added. Every appender locks the same range, so they take turns all the same.
constexpr DWORD lockOffsetHigh = 0x7FFFFFFF;
constexpr DWORD lockLength = 1;

// FILE_APPEND_DATA without FILE_WRITE_DATA: every write goes to the end of the file.
// FILE_READ_DATA: LockFileEx needs a right to the data; FILE_READ_ATTRIBUTES: what the name holds.
HANDLE openForAppending (const std::wstring& path)
{
    return CreateFileW (path.c_str(), FILE_APPEND_DATA | FILE_READ_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

// A plain disk file with no other name: no reparse point (a link, a junction), no
// folder, no pipe or device, no second hard link.
bool isPlainFile (HANDLE file)
{
    BY_HANDLE_FILE_INFORMATION information {};
    return GetFileType (file) == FILE_TYPE_DISK && GetFileInformationByHandle (file, &information)
        && (information.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) == 0
        && information.nNumberOfLinks == 1;
}

// The opened file checked, locked and appended to: the fault (none when the
// bytes are in), with the system's code in `code`.
FileFault appendThrough (HANDLE file, const std::string& bytes, DWORD& code)
{
    if (! isPlainFile (file))
        return FileFault::notAFile;
    OVERLAPPED range {};
    range.OffsetHigh = lockOffsetHigh;
    if (! LockFileEx (file, LOCKFILE_EXCLUSIVE_LOCK, 0, lockLength, 0, &range))
        return fileFaultOf (code = GetLastError());
    code = writeAllBytes (file, bytes.data(), bytes.size());
    UnlockFileEx (file, 0, lockLength, 0, &range);
    return code == 0 ? FileFault::none : fileFaultOf (code);
}
bool isFolder (const std::wstring& path)
{
    const DWORD attributes = GetFileAttributesW (path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::wstring parentOf (const std::wstring& path)
{
    const auto separator = path.find_last_of (L"\\/");
    return separator == std::wstring::npos ? std::wstring() : path.substr (0, separator);
}

bool makeFoldersWide (const std::wstring& folder, FileFault& fault, int& systemCode)
{
    if (folder.empty() || isFolder (folder) || (folder.size() == 2 && folder[1] == L':'))
        return true;
    const std::wstring parent = parentOf (folder);
    if (parent != folder && ! makeFoldersWide (parent, fault, systemCode))
        return false;
    if (CreateDirectoryW (folder.c_str(), nullptr) || (GetLastError() == ERROR_ALREADY_EXISTS && isFolder (folder)))
        return true;
    const DWORD code = GetLastError();
    systemCode = static_cast<int> (code);
    fault = code == ERROR_ALREADY_EXISTS ? FileFault::noFolder : fileFaultOf (code);
    return false;
}
} // namespace

bool appendToFile (const std::string& path, const std::string& bytes, FileFault& fault, int& systemCode)
{
    const std::wstring widePath = toWide (path);
    DWORD code = 0;
    const HANDLE file = openForAppending (widePath);
    if (file == INVALID_HANDLE_VALUE)
    {
        code = GetLastError();
        // A folder under the name refuses the open as "access denied".
        fault = isFolder (widePath) ? FileFault::notAFile : fileFaultOf (code);
    }
    else
    {
        fault = appendThrough (file, bytes, code);
        CloseHandle (file);
    }
    systemCode = static_cast<int> (code);
    return fault == FileFault::none;
}

bool makeFolders (const std::string& folder, FileFault& fault, int& systemCode)
{
    fault = FileFault::none;
    systemCode = 0;
    return makeFoldersWide (toWide (folder), fault, systemCode);
}
} // namespace zet
