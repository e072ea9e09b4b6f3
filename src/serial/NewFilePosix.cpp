#include "serial/NewFile.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace zet
{
namespace
{
// A write past the file-size limit (ulimit -f) raises SIGXFSZ, whose default
// ends the process. Ignored, the write fails with EFBIG instead and the save
// says so. Checked at every file (a child of a program may have been given the
// default back); a handler someone installed on purpose is left in place.
void letFileSizeLimitFailWrites()
{
    struct sigaction current {};
    if (sigaction (SIGXFSZ, nullptr, &current) == 0 && current.sa_handler == SIG_DFL)
    {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset (&ignore.sa_mask);
        sigaction (SIGXFSZ, &ignore, nullptr);
    }
}

FileFault faultOf (int code)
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
} // namespace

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
    struct stat created {};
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
    const char* bytes = static_cast<const char*> (data);
    while (size > 0)
    {
        const ssize_t written = ::write (static_cast<int> (handle), bytes, size);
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
            fail (written == 0 ? ENOSPC : errno);
            return false;
        }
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
    failure = faultOf (code);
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
    struct stat atName {};
    if (::lstat (filePath.c_str(), &atName) == 0 && atName.st_dev == fileDevice && atName.st_ino == fileIdentity)
        removed = ::unlink (filePath.c_str()) == 0;
    fileIdentity = 0;
}
} // namespace zet
