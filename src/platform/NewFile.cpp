/*
 * Names new files, creates them and hands over ownership of the open handle. create walks through
 * numbered names until createAtPath reports something other than a taken name, while createNamed
 * tries one name only. At most one object holds a given handle, and the destructor closes whatever
 * is still held without removing the file.
 */
#include "platform/NewFile.h"

#include <utility>

namespace zet
{
std::string numberedFileName (const std::string& stem, const std::string& extension, int attempt)
{
    // Attempt 1 gives "stem.txt", attempt 2 "stem_2.txt".
    return attempt <= 1 ? stem + extension : stem + "_" + std::to_string (attempt) + extension;
}

std::string pathInFolder (const std::string& folder, const std::string& name)
{
#ifdef _WIN32
    const bool endsWithSeparator = ! folder.empty() && (folder.back() == '\\' || folder.back() == '/');
    return endsWithSeparator ? folder + name : folder + "\\" + name;
#else
    const bool endsWithSeparator = ! folder.empty() && folder.back() == '/';
    return endsWithSeparator ? folder + name : folder + "/" + name;
#endif
}

NewFile NewFile::create (const std::string& folder, const std::string& stem, const std::string& extension)
{
    // Far more names than saves within one second.
    constexpr int maxAttempts = 1000;
    NewFile file;
    for (int attempt = 1; attempt <= maxAttempts; ++attempt)
    {
        file.filePath = pathInFolder (folder, numberedFileName (stem, extension, attempt));
        // Only a taken name is worth another number; any other failure is returned at once, with
        // the path it happened on.
        if (file.createAtPath() != Creation::nameTaken)
            return file;
    }
    // Reports the plain name rather than the last one tried, "_1000".
    file.filePath = pathInFolder (folder, numberedFileName (stem, extension, 1));
    file.failure = FileFault::noFreeName;
    return file;
}

NewFile NewFile::createNamed (const std::string& path)
{
    NewFile file;
    file.filePath = path;
    if (file.createAtPath() == Creation::nameTaken)
        file.failure = FileFault::nameTaken;
    return file;
}

// The source is left with noHandle, so its destructor cannot close the handle that now belongs
// here.
NewFile::NewFile (NewFile&& other) noexcept
    : handle (std::exchange (other.handle, noHandle)),
      filePath (std::move (other.filePath)),
      fileDevice (other.fileDevice),
      fileIdentity (other.fileIdentity),
      failure (other.failure),
      failureCode (other.failureCode),
      removed (other.removed)
{
}

NewFile& NewFile::operator= (NewFile&& other) noexcept
{
    if (this != &other)
    {
        // The handle held so far must be closed before it is overwritten, or it would leak.
        closeHandle();
        handle = std::exchange (other.handle, noHandle);
        filePath = std::move (other.filePath);
        fileDevice = other.fileDevice;
        fileIdentity = other.fileIdentity;
        failure = other.failure;
        failureCode = other.failureCode;
        removed = other.removed;
    }
    return *this;
}

NewFile::~NewFile()
{
    closeHandle();
}

void NewFile::discard()
{
    // Without an open handle nothing is removed, so a file already finished stays.
    if (isOpen())
        removeFile();
}
} // namespace zet
