#pragma once

// Fixtures of the tests of files the program writes by itself: what can already
// be under the name it is about to take, and what can stop a write half-way (a
// full disk, the file-size limit). POSIX; no framework.

#include "support/ScratchFolder.h"

#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace zet::test
{
namespace fs = std::filesystem;

// A tmpfs of `kib` KiB mounted on a fresh folder for the object's life: a disk
// that fills up. Mounting needs the right to (root); mounted() says whether it worked.
class TinyFilesystem
{
public:
    explicit TinyFilesystem (int kib) : scratch ("zet-tiny-fs")
    {
        const std::string options = "size=" + std::to_string (kib) + "k";
        isMounted = ::mount ("tmpfs", scratch.path.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
    }
    ~TinyFilesystem()
    {
        if (isMounted)
            ::umount2 (scratch.path.c_str(), MNT_DETACH);
    }

    bool mounted() const { return isMounted; }
    const fs::path& path() const { return scratch.path; }

private:
    ScratchFolder scratch;
    bool isMounted = false;
};

// Files this process writes may grow to `bytes` for the object's life (ulimit -f).
class FileSizeLimit
{
public:
    explicit FileSizeLimit (rlim_t bytes)
    {
        ::getrlimit (RLIMIT_FSIZE, &previous);
        rlimit lowered = previous;
        lowered.rlim_cur = bytes;
        ::setrlimit (RLIMIT_FSIZE, &lowered);
    }
    ~FileSizeLimit() { ::setrlimit (RLIMIT_FSIZE, &previous); }
    FileSizeLimit (const FileSizeLimit&) = delete;
    FileSizeLimit& operator= (const FileSizeLimit&) = delete;

private:
    rlimit previous {};
};

inline std::string fileBytes (const fs::path& file)
{
    std::ifstream in (file, std::ios::binary);
    return std::string (std::istreambuf_iterator<char> (in), {});
}

// What a test puts under the name the program will take first.
enum class Planted
{
    nothing,
    regularFile,       // a file with the text "earlier"
    danglingLink,      // a link to `elsewhere`, which does not exist
    linkToAnotherFile, // a link to `elsewhere`, a file with the text "elsewhere"
    folder,
    fifo
};

inline const char* plantedName (Planted planted)
{
    switch (planted)
    {
        case Planted::nothing: return "nothing";
        case Planted::regularFile: return "a file";
        case Planted::danglingLink: return "a dangling link";
        case Planted::linkToAnotherFile: return "a link to another file";
        case Planted::folder: return "a folder";
        case Planted::fifo: return "a FIFO";
    }
    return "";
}

inline void plant (Planted planted, const fs::path& at, const fs::path& elsewhere)
{
    switch (planted)
    {
        case Planted::nothing: break;
        case Planted::regularFile: std::ofstream (at) << "earlier"; break;
        case Planted::danglingLink: fs::create_symlink (elsewhere, at); break;
        case Planted::linkToAnotherFile:
            std::ofstream (elsewhere) << "elsewhere";
            fs::create_symlink (elsewhere, at);
            break;
        case Planted::folder: fs::create_directory (at); break;
        case Planted::fifo: ::mkfifo (at.c_str(), 0600); break;
    }
}

// What a plant looks like afterwards: "" when it is exactly as planted.
inline std::string plantChanged (Planted planted, const fs::path& at, const fs::path& elsewhere)
{
    const auto status = fs::symlink_status (at);
    switch (planted)
    {
        case Planted::nothing: return "";
        case Planted::regularFile: return fs::is_regular_file (status) && fileBytes (at) == "earlier" ? "" : "the file changed";
        case Planted::danglingLink:
            return fs::is_symlink (status) && ! fs::exists (fs::symlink_status (elsewhere)) ? "" : "the link's target was created";
        case Planted::linkToAnotherFile:
            return fs::is_symlink (status) && fileBytes (elsewhere) == "elsewhere" ? "" : "the linked file changed";
        case Planted::folder: return fs::is_directory (status) && fs::is_empty (at) ? "" : "the folder changed";
        case Planted::fifo: return fs::is_fifo (status) ? "" : "the FIFO is gone";
    }
    return "";
}
} // namespace zet::test
