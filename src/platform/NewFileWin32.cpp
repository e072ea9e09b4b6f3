#include "platform/NewFile.h"
#include "platform/FileFaults.h"
#include "platform/SmallFile.h"
#include "platform/Win32Support.h"

#include <algorithm>
#include <utility>

namespace zet
{
namespace
{
HANDLE asHandle (std::intptr_t handle)
{
    return reinterpret_cast<HANDLE> (handle);
}

// Something has the name: a file, a folder, a link (followed or not). A folder
// under the name refuses CREATE_NEW as "access denied" on some systems.
bool nameIsTaken (DWORD error, const std::wstring& path)
{
    return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS
        || (error == ERROR_ACCESS_DENIED && GetFileAttributesW (path.c_str()) != INVALID_FILE_ATTRIBUTES);
}
} // namespace

NewFile::Creation NewFile::createAtPath()
{
    const std::wstring path = toWide (filePath);
    // DELETE: a failed save removes its file through this handle, never by name.
    const HANDLE created = CreateFileW (path.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (created == INVALID_HANDLE_VALUE)
    {
        const DWORD error = GetLastError();
        if (nameIsTaken (error, path))
            return Creation::nameTaken;
        fail (static_cast<int> (error));
        return Creation::failed;
    }
    handle = reinterpret_cast<std::intptr_t> (created);
    return Creation::created;
}

bool NewFile::write (const void* data, std::size_t size)
{
    if (! isOpen())
        return false;
    if (const DWORD code = writeAllBytes (asHandle (handle), static_cast<const char*> (data), size); code != 0)
    {
        fail (static_cast<int> (code));
        return false;
    }
    return true;
}

bool NewFile::finish()
{
    if (! isOpen())
        return false;
    if (! FlushFileBuffers (asHandle (handle)))
    {
        fail (static_cast<int> (GetLastError()));
        return false;
    }
    closeHandle();
    return true;
}

void NewFile::fail (int code)
{
    failure = fileFaultOf (static_cast<DWORD> (code));
    failureCode = code;
    if (isOpen())
        removeFile();
}

void NewFile::closeHandle()
{
    if (isOpen())
        CloseHandle (asHandle (std::exchange (handle, noHandle)));
}

void NewFile::removeFile()
{
    FILE_DISPOSITION_INFO disposition {};
    disposition.DeleteFile = TRUE;
    removed = SetFileInformationByHandle (asHandle (handle), FileDispositionInfo, &disposition, sizeof disposition) != 0;
    closeHandle();
}
std::optional<std::string> readSmallFile (const std::string& path, std::size_t limit, Links links)
{
    // A folder cannot be opened this way; a pipe or a device is not a disk file. Not
    // followed, a reparse point (a link, a junction) is opened itself and refused.
    const DWORD flags = FILE_ATTRIBUTE_NORMAL | (links == Links::followed ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    const HANDLE file = CreateFileW (toWide (path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, flags, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return std::nullopt;
    BY_HANDLE_FILE_INFORMATION information {};
    LARGE_INTEGER size {};
    std::string text;
    bool ok = GetFileType (file) == FILE_TYPE_DISK && GetFileInformationByHandle (file, &information) != FALSE
           && (information.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) == 0
           && GetFileSizeEx (file, &size) != FALSE && size.QuadPart >= 0 && static_cast<unsigned long long> (size.QuadPart) <= limit;
    if (ok)
    {
        // One byte more than allowed: a file that grew since its size was read shows up as too long.
        text.resize (limit + 1);
        DWORD got = 0;
        ok = ReadFile (file, text.data(), static_cast<DWORD> (text.size()), &got, nullptr) != FALSE && got <= limit;
        text.resize (got);
    }
    CloseHandle (file);
    return ok ? std::optional<std::string> (std::move (text)) : std::nullopt;
}
} // namespace zet
