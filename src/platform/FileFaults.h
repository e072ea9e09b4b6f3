#pragma once

// What the units that write files (NewFile, appendToFile) share: the system's
// error codes as FileFault, and on POSIX the file-size limit made to fail a write
// instead of ending the process. Internal to this layer.

#include "platform/NewFile.h"

#include <algorithm>
#include <cstddef>

#ifdef _WIN32

#include "platform/Win32Support.h"

namespace zet
{
inline FileFault fileFaultOf (DWORD code)
{
    switch (code)
    {
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL: return FileFault::noSpace;
        case ERROR_FILE_TOO_LARGE: return FileFault::tooLarge;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION: return FileFault::noAccess;
        case ERROR_WRITE_PROTECT: return FileFault::readOnly;
        case ERROR_PATH_NOT_FOUND:
        case ERROR_FILE_NOT_FOUND:
        case ERROR_DIRECTORY:
        case ERROR_INVALID_NAME: return FileFault::noFolder;
        case ERROR_CRC:
        case ERROR_IO_DEVICE:
        case ERROR_NOT_READY: return FileFault::ioError;
        default: return FileFault::other;
    }
}

// Writes every byte: 0, or the error of the write that failed.
inline DWORD writeAllBytes (HANDLE file, const char* bytes, std::size_t size)
{
    while (size > 0)
    {
        const DWORD chunk = static_cast<DWORD> (std::min<std::size_t> (size, 1u << 30));
        DWORD written = 0;
        if (! WriteFile (file, bytes, chunk, &written, nullptr))
            return GetLastError();
        if (written == 0) // took nothing and named no error: the disk took no more
            return ERROR_DISK_FULL;
        bytes += written;
        size -= written;
    }
    return 0;
}
} // namespace zet

#else

#include <cerrno>
#include <csignal>
#include <unistd.h>

namespace zet
{
inline FileFault fileFaultOf (int code)
{
    switch (code)
    {
        case ENOSPC:
        case EDQUOT: return FileFault::noSpace;
        case EFBIG: return FileFault::tooLarge;
        case EACCES:
        case EPERM: return FileFault::noAccess;
        case EROFS: return FileFault::readOnly;
        case ENOENT:
        case ENOTDIR: return FileFault::noFolder;
        case EIO: return FileFault::ioError;
        default: return FileFault::other;
    }
}

// Writes every byte (interrupted and partial writes are continued): 0, or the
// errno of the write that failed.
inline int writeAllBytes (int fd, const char* bytes, std::size_t size)
{
    while (size > 0)
    {
        const ssize_t written = ::write (fd, bytes, size);
        if (written > 0)
        {
            bytes += written;
            size -= static_cast<std::size_t> (written);
        }
        else if (written < 0 && errno == EINTR)
        {
            continue;
        }
        else
        {
            // A write that takes nothing and names no error: the disk took no more.
            return written == 0 ? ENOSPC : errno;
        }
    }
    return 0;
}

// A write past the file-size limit (ulimit -f) raises SIGXFSZ, whose default
// ends the process. Ignored, the write fails with EFBIG instead and the caller
// says so. Checked at every file (a child of a program may have been given the
// default back); a handler someone installed on purpose is left in place.
inline void letFileSizeLimitFailWrites()
{
    struct sigaction current
    {};
    if (sigaction (SIGXFSZ, nullptr, &current) == 0 && current.sa_handler == SIG_DFL)
    {
        struct sigaction ignore
        {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset (&ignore.sa_mask);
        sigaction (SIGXFSZ, &ignore, nullptr);
    }
}
} // namespace zet

#endif
