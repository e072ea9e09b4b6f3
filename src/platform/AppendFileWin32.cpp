#include "platform/AppendFile.h"
#include "platform/FileFaults.h"
#include "platform/Win32Support.h"

#include <aclapi.h>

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

// FILE_WRITE_DATA with FILE_APPEND_DATA: a write goes where the file pointer is,
// which is put at the end under the lock (every appender takes it), and a line
// written in part can be cut off again. FILE_READ_DATA: LockFileEx needs a right
// to the data, and the last byte tells whether the last line was ended;
// FILE_READ_ATTRIBUTES: what the name holds; READ_CONTROL: whose file it is.
HANDLE openForAppending (const std::wstring& path)
{
    return CreateFileW (path.c_str(), FILE_APPEND_DATA | FILE_WRITE_DATA | FILE_READ_DATA | FILE_READ_ATTRIBUTES | READ_CONTROL | SYNCHRONIZE,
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

// The token's user, or the owner it gives what it creates (which an administrator's
// policy may make the Administrators group): a file of this account either way.
bool isThisAccount (PSID owner)
{
    if (owner == nullptr)
        return false;
    for (auto sid : { currentUserSid(), currentDefaultOwnerSid() })
        if (! sid.empty() && EqualSid (owner, sid.data()) != FALSE)
            return true;
    return false;
}

// A volume without access lists (FAT on a USB stick) keeps no owners: there is no
// other account's file on it to refuse.
bool volumeKeepsOwners (HANDLE file)
{
    DWORD flags = 0;
    return GetVolumeInformationByHandleW (file, nullptr, 0, nullptr, nullptr, &flags, nullptr, 0) == FALSE
        || (flags & FILE_PERSISTENT_ACLS) != 0;
}

// As on POSIX: a file another account owns is not written to (its owner could
// read what this user's lines say, or have put it there to mislead them).
bool ownedByThisAccount (HANDLE file)
{
    if (! volumeKeepsOwners (file))
        return true;
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo (file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr, &descriptor)
        != ERROR_SUCCESS)
        return false;
    const bool ours = isThisAccount (owner);
    LocalFree (descriptor);
    return ours;
}

// Whether the file's last byte ends a line (an empty file needs no line break). 0 or the error.
DWORD endsUnfinished (HANDLE file, LARGE_INTEGER size, bool& unfinished)
{
    unfinished = false;
    if (size.QuadPart == 0)
        return 0;
    OVERLAPPED at {};
    const auto last = static_cast<ULONGLONG> (size.QuadPart - 1);
    at.Offset = static_cast<DWORD> (last);
    at.OffsetHigh = static_cast<DWORD> (last >> 32);
    char byte = 0;
    DWORD got = 0;
    if (! ReadFile (file, &byte, 1, &got, &at))
        return GetLastError();
    unfinished = got == 1 && byte != '\n';
    return 0;
}

// Under the lock: the bytes at the end of the file, or the file as it was (a line
// written in part is cut off again). A file whose last line was cut off (a power
// cut during another program's write) gets a line break first, so that the
// fragment stays a damaged line of its own. 0 or the error.
DWORD appendLocked (HANDLE file, const std::string& bytes)
{
    LARGE_INTEGER size {};
    if (! GetFileSizeEx (file, &size))
        return GetLastError();
    bool unfinished = false;
    if (const DWORD code = endsUnfinished (file, size, unfinished); code != 0)
        return code;
    if (! SetFilePointerEx (file, size, nullptr, FILE_BEGIN))
        return GetLastError();
    const std::string withBreak = unfinished ? "\n" + bytes : std::string();
    const std::string& whole = unfinished ? withBreak : bytes;
    const DWORD code = writeAllBytes (file, whole.data(), whole.size());
    if (code != 0 && SetFilePointerEx (file, size, nullptr, FILE_BEGIN))
        SetEndOfFile (file);
    return code;
}

// The opened file checked, locked and appended to: the fault (none when the
// bytes are in), with the system's code in `code`.
FileFault appendThrough (HANDLE file, const std::string& bytes, DWORD& code)
{
    if (! isPlainFile (file))
        return FileFault::notAFile;
    if (! ownedByThisAccount (file))
        return FileFault::noAccess;
    OVERLAPPED range {};
    range.OffsetHigh = lockOffsetHigh;
    if (! LockFileEx (file, LOCKFILE_EXCLUSIVE_LOCK, 0, lockLength, 0, &range))
        return fileFaultOf (code = GetLastError());
    code = appendLocked (file, bytes);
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
