#pragma once

// The one temporary folder of the tests: a fresh folder under the system's
// temporary folder, named after the test's tag, the process and a count (so that
// parallel runs and several folders of one test never meet), removed with all it
// holds when the object goes. No framework; Windows too.

#include <filesystem>
#include <string>
#include <system_error>

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

namespace zet::test
{
class ScratchFolder
{
public:
    explicit ScratchFolder (const std::string& tag)
        : path (std::filesystem::temp_directory_path() / (tag + "-" + std::to_string (processId()) + "-" + std::to_string (nextNumber())))
    {
        std::filesystem::remove_all (path);
        std::filesystem::create_directories (path);
    }
    ~ScratchFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all (path, ignored);
    }
    ScratchFolder (const ScratchFolder&) = delete;
    ScratchFolder& operator= (const ScratchFolder&) = delete;

    // The path of `name` in the folder.
    std::string file (const std::string& name) const { return (path / name).string(); }

    const std::filesystem::path path;

private:
    static long processId()
    {
#ifdef _WIN32
        return static_cast<long> (::_getpid());
#else
        return static_cast<long> (::getpid());
#endif
    }
    static int nextNumber()
    {
        static int number = 0;
        return ++number;
    }
};
} // namespace zet::test
