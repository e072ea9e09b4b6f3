#include "platform/AppendFile.h"
#include "platform/FileFaults.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zet
{
namespace
{
// Without waiting: a FIFO under the name would block a plain open until a reader
// came (with no reader it refuses at once, with ENXIO). O_NOCTTY: a terminal
// device under the name never becomes this process's terminal. Read as well as
// written: the file's last byte tells whether its last line was ended.
int openForAppending (const std::string& path)
{
    int fd = -1;
    do
        fd = ::open (path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0600);
    while (fd < 0 && errno == EINTR);
    return fd;
}

// What open(2) refuses with when the name holds a link (ELOOP), a folder (EISDIR),
// a FIFO without a reader or a device without its hardware (ENXIO).
bool namesSomethingElse (int code)
{
    return code == ELOOP || code == EISDIR || code == ENXIO;
}

// A regular file of this user, with no other name (a hard link from elsewhere
// would be a way to write to another file).
FileFault refusalOf (const struct stat& file)
{
    if (! S_ISREG (file.st_mode) || file.st_nlink != 1)
        return FileFault::notAFile;
    if (file.st_uid != ::geteuid())
        return FileFault::noAccess;
    return FileFault::none;
}

int lockExclusively (int fd)
{
    int result = 0;
    do
        result = ::flock (fd, LOCK_EX);
    while (result != 0 && errno == EINTR);
    return result;
}

// Whether the file's last byte ends a line (an empty file ends none and needs none). 0 or the errno.
int endsUnfinished (int fd, off_t size, bool& unfinished)
{
    unfinished = false;
    if (size == 0)
        return 0;
    char last = 0;
    ssize_t got = -1;
    do
        got = ::pread (fd, &last, 1, size - 1);
    while (got < 0 && errno == EINTR);
    if (got < 0)
        return errno;
    unfinished = got == 1 && last != '\n';
    return 0;
}

// Under the lock: the bytes at the end of the file, or the file as it was. 0 or
// the errno. A file whose last line was cut off (a power cut during a write of
// another program) gets a line break first, so that the fragment stays a damaged
// line of its own instead of swallowing the line added now.
int appendLocked (int fd, const std::string& bytes)
{
    struct stat before
    {};
    if (::fstat (fd, &before) != 0)
        return errno;
    bool unfinished = false;
    if (const int code = endsUnfinished (fd, before.st_size, unfinished); code != 0)
        return code;
    const std::string withBreak = unfinished ? "\n" + bytes : std::string();
    const std::string& whole = unfinished ? withBreak : bytes;
    const int code = writeAllBytes (fd, whole.data(), whole.size());
    if (code != 0)
        while (::ftruncate (fd, before.st_size) != 0 && errno == EINTR) {}
    return code;
}
// The opened file checked, made blocking again, locked and appended to: the
// fault (none when the bytes are in), with the system's code in `code`.
FileFault appendThrough (int fd, const std::string& bytes, int& code)
{
    struct stat opened
    {};
    if (::fstat (fd, &opened) != 0)
        return fileFaultOf (code = errno);
    if (const FileFault refusal = refusalOf (opened); refusal != FileFault::none)
        return refusal;
    const int flags = ::fcntl (fd, F_GETFL);
    if (flags < 0 || ::fcntl (fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
        return fileFaultOf (code = errno);
    if (lockExclusively (fd) != 0)
        return fileFaultOf (code = errno);
    code = appendLocked (fd, bytes);
    return code == 0 ? FileFault::none : fileFaultOf (code);
}
bool isFolder (const std::string& path)
{
    struct stat status
    {};
    return ::stat (path.c_str(), &status) == 0 && S_ISDIR (status.st_mode);
}

std::string parentOf (const std::string& path)
{
    const auto slash = path.find_last_not_of ('/', path.find_last_of ('/'));
    return path.find ('/') == std::string::npos ? std::string() : path.substr (0, slash == std::string::npos ? 1 : slash + 1);
}
} // namespace

bool appendToFile (const std::string& path, const std::string& bytes, FileFault& fault, int& systemCode)
{
    letFileSizeLimitFailWrites();
    systemCode = 0;
    const int fd = openForAppending (path);
    if (fd < 0)
    {
        systemCode = errno;
        fault = namesSomethingElse (systemCode) ? FileFault::notAFile : fileFaultOf (systemCode);
        return false;
    }
    fault = appendThrough (fd, bytes, systemCode);
    // Closing lets the lock go. Closed once whatever close reports: a repeated
    // close could close another thread's file.
    if (::close (fd) != 0 && errno != EINTR && fault == FileFault::none)
        fault = fileFaultOf (systemCode = errno);
    return fault == FileFault::none;
}

bool makeFolders (const std::string& folder, FileFault& fault, int& systemCode)
{
    fault = FileFault::none;
    systemCode = 0;
    if (folder.empty() || isFolder (folder))
        return true;
    const std::string parent = parentOf (folder);
    if (parent != folder && ! makeFolders (parent, fault, systemCode))
        return false;
    if (::mkdir (folder.c_str(), 0700) == 0 || (errno == EEXIST && isFolder (folder)))
        return true;
    systemCode = errno;
    fault = systemCode == EEXIST ? FileFault::noFolder : fileFaultOf (systemCode);
    return false;
}
} // namespace zet
