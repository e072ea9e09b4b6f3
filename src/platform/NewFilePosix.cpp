#include "platform/NewFile.h"
#include "platform/FileFaults.h"
#include "platform/SmallFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace zet
{
NewFile::Creation NewFile::createAtPath()
{
    letFileSizeLimitFailWrites();
    int fd = -1;
    do
        fd = ::open (filePath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
    {
        if (errno == EEXIST) // anything at all under the name, a dangling link too
            return Creation::nameTaken;
        fail (errno);
        return Creation::failed;
    }
    struct stat created
    {};
    ::fstat (fd, &created);
    handle = fd;
    fileDevice = created.st_dev;
    fileIdentity = created.st_ino;
    return Creation::created;
}

bool NewFile::write (const void* data, std::size_t size)
{
    if (! isOpen())
        return false;
    if (const int code = writeAllBytes (static_cast<int> (handle), static_cast<const char*> (data), size); code != 0)
    {
        fail (code);
        return false;
    }
    return true;
}

bool NewFile::finish()
{
    if (! isOpen())
        return false;
    int result = 0;
    do
        result = ::fsync (static_cast<int> (handle));
    while (result != 0 && errno == EINTR);
    if (result != 0)
    {
        fail (errno);
        return false;
    }
    // Closed once whatever close reports: a repeated close could close another thread's file.
    if (::close (static_cast<int> (std::exchange (handle, noHandle))) != 0 && errno != EINTR)
    {
        fail (errno);
        return false;
    }
    return true;
}

void NewFile::fail (int code)
{
    failure = fileFaultOf (code);
    failureCode = code;
    if (fileIdentity != 0) // a file was created (also one whose close failed)
        removeFile();
}

void NewFile::closeHandle()
{
    if (isOpen())
        ::close (static_cast<int> (std::exchange (handle, noHandle)));
}

void NewFile::removeFile()
{
    closeHandle();
    // Only the file this object made: a name that meanwhile leads elsewhere is left alone.
    struct stat atName
    {};
    if (::lstat (filePath.c_str(), &atName) == 0 && atName.st_dev == fileDevice && atName.st_ino == fileIdentity)
        removed = ::unlink (filePath.c_str()) == 0;
    fileIdentity = 0;
}
std::optional<std::string> readSmallFile (const std::string& path, std::size_t limit, Links links)
{
    // Looked at before it is opened, so that no device is ever opened; looked at again
    // through the descriptor, since the name may have changed in between. Opened without
    // waiting: a FIFO put in place of the file gives nothing instead of a frozen window.
    const bool follow = links == Links::followed;
    struct stat named
    {};
    if ((follow ? ::stat (path.c_str(), &named) : ::lstat (path.c_str(), &named)) != 0 || ! S_ISREG (named.st_mode))
        return std::nullopt;
    const int fd = ::open (path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW));
    if (fd < 0)
        return std::nullopt;
    struct stat opened
    {};
    std::string text;
    bool ok = ::fstat (fd, &opened) == 0 && S_ISREG (opened.st_mode) && opened.st_size >= 0
           && static_cast<std::size_t> (opened.st_size) <= limit;
    if (ok)
    {
        // One byte more than allowed: a file that grew since fstat shows up as too long.
        text.resize (limit + 1);
        std::size_t got = 0;
        while (ok && got < text.size())
        {
            const ssize_t n = ::read (fd, text.data() + got, text.size() - got);
            if (n == 0)
                break;
            if (n < 0 && errno != EINTR)
                ok = false;
            got += n > 0 ? static_cast<std::size_t> (n) : 0;
        }
        ok = ok && got <= limit;
        text.resize (got);
    }
    ::close (fd);
    return ok ? std::optional<std::string> (std::move (text)) : std::nullopt;
}
} // namespace zet
