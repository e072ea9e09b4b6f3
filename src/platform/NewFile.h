#pragma once

// A file the program writes by itself (the journal export, the link page's saves,
// and every export to come), written so that nothing can make it write anywhere
// else and nothing cut short is left behind as if it were whole:
//   - it is always a new file: created exclusively, never through a link (also
//     not through one that leads nowhere), never opening what is already there —
//     a file, a link, a folder or a FIFO under the name just moves it on to the
//     next free name, so two saves within the same second (of this program or of
//     two) get a file each;
//   - every write is checked to the last byte (interrupted and partial writes are
//     continued; a full disk or the file-size limit is a failure, and the signal
//     that limit raises on POSIX does not end the process);
//   - a failed write removes the file, so what stays on the disk is either a
//     whole save or a file whose writer was stopped before it finished (an
//     interrupted journal read keeps the records it wrote).
// POSIX: open(2) with O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC; Windows:
// CreateFileW with CREATE_NEW on the name itself (a reparse point is not followed).
// Paths are UTF-8 text on every platform. No framework. Faults are codes only: their
// texts for the user are core/FaultTexts.h's.

#include <cstddef>
#include <cstdint>
#include <string>

namespace zet
{
// Why a file could not be created or written (core/FaultTexts.h says it to the user).
enum class FileFault
{
    none,
    noSpace,    // the disk (or the user's quota on it) is full
    tooLarge,   // the file would outgrow the size a file may have here
    noAccess,   // this user may not create or write files in the folder
    readOnly,   // the disk is mounted read-only
    noFolder,   // the folder does not exist or is not a folder
    noFreeName, // every name tried is taken
    nameTaken,  // the one name asked for already has something under it
    notAFile,   // a link, a folder, a FIFO or a device is under the name
    ioError,    // the device failed
    other
};

// "<stem><extension>" for the first attempt, then "<stem>_2<extension>", "<stem>_3<extension>", …
std::string numberedFileName (const std::string& stem, const std::string& extension, int attempt);

// The folder and the name joined with the platform's separator (none doubled).
std::string pathInFolder (const std::string& folder, const std::string& name);

class NewFile
{
public:
    // A new file in `folder` named by numberedFileName (stem, extension, n) with the
    // first n whose name nothing has. isOpen() tells whether it was created; path()
    // is then its full path, else the name it failed on.
    static NewFile create (const std::string& folder, const std::string& stem, const std::string& extension);
    // A new file under exactly `path` (a name the user gave): the same rules, but a
    // name already taken is a failure (nameTaken), never a move to another name.
    static NewFile createNamed (const std::string& path);

    NewFile (NewFile&& other) noexcept;
    NewFile& operator= (NewFile&& other) noexcept;
    NewFile (const NewFile&) = delete;
    NewFile& operator= (const NewFile&) = delete;
    // Closes a file that was neither finished nor failed: it stays as written so far.
    ~NewFile();

    bool isOpen() const { return handle != noHandle; }
    const std::string& path() const { return filePath; }

    // Writes every byte. false when that fails: the file is closed and removed,
    // fault() says why, and later writes do nothing.
    bool write (const void* data, std::size_t size);
    bool write (const std::string& bytes) { return write (bytes.data(), bytes.size()); }

    // Puts everything written on the disk and closes the file; false (the file
    // removed) when the system reports that it could not.
    bool finish();

    // Closes and removes a file that came to hold nothing worth keeping (a journal
    // read that found the journal begun again before its first record). Only the
    // file this object made is removed; fileRemoved() tells whether it was.
    void discard();

    // Why it failed, with the system's own code (errno, GetLastError()), and
    // whether a file it had created was removed.
    FileFault fault() const { return failure; }
    int systemCode() const { return failureCode; }
    bool fileRemoved() const { return removed; }

private:
    NewFile() = default;
    // One attempt at creating filePath exclusively, without following a link.
    enum class Creation
    {
        created,
        nameTaken,
        failed
    };
    Creation createAtPath();
    void fail (int code);
    void closeHandle();
    void removeFile();

    // A file descriptor on POSIX, a HANDLE on Windows; -1 (INVALID_HANDLE_VALUE) when none.
    static constexpr std::intptr_t noHandle = -1;
    std::intptr_t handle = noHandle;
    std::string filePath;
    std::uint64_t fileDevice = 0, fileIdentity = 0; // POSIX: what the name must still lead to when it is removed
    FileFault failure = FileFault::none;
    int failureCode = 0;
    bool removed = false;
};
} // namespace zet
