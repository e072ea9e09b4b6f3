#include "platform/NewFile.h"
#include "platform/FileFaults.h"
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
} // namespace zet
