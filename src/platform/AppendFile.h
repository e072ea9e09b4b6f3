#pragma once

// A line added to a file that several programs add lines to (the history's month
// files), so that every line arrives whole or not at all:
//   - the file is opened for appending, made when missing (POSIX mode 0600), never
//     through a link (a dangling one neither); anything but a regular file of this
//     user under the name (a link, a folder, a FIFO, a device, a second hard link)
//     is refused and left untouched;
//   - the bytes go in under an exclusive lock of the whole file, so two programs
//     appending at once never interleave their lines, whatever their length;
//   - every byte is checked (interrupted and partial writes are continued); when a
//     write fails part-way (a full disk, the file-size limit) the file is cut back
//     to where it ended before, still under the lock, so no partial line stays
//     (on Windows as well);
//   - a file whose last line was left without its line break (a write cut off by
//     a power cut) gets one before the bytes, so the fragment never joins them.
// POSIX: open(2) with O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW, flock(2); Windows:
// CreateFileW with FILE_APPEND_DATA, OPEN_ALWAYS on the name itself (a reparse
// point is not followed), LockFileEx; a file owned by another account is refused
// there too. Paths are UTF-8 text. No framework.

#include "platform/NewFile.h"

#include <string>

namespace zet
{
// Appends `bytes` to the file at `path`. false when they could not be added whole:
// `fault` says why and `systemCode` is the system's own code (errno, GetLastError()).
bool appendToFile (const std::string& path, const std::string& bytes, FileFault& fault, int& systemCode);

// Makes the folder and the folders above it that are missing, for this user only
// (POSIX mode 0700). true when it is there afterwards (links to folders are
// followed: the settings folder may be kept elsewhere).
bool makeFolders (const std::string& folder, FileFault& fault, int& systemCode);
} // namespace zet
