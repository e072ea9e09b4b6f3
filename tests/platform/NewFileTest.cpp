// The unit every file the program writes by itself goes through: what is under
// the name it takes first (nothing, a file, a dangling link, a link to another
// file, a folder, a FIFO), two programs saving in the same second, and writes
// stopped half-way by a full disk or the file-size limit. Each case prints its
// row: what was there, the file made, its bytes on disk, the fault with the
// system's code (their texts are core/FaultTexts' and tested there).
#include "platform/NewFile.h"
#include "support/FileTraps.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <fstream>
#include <iostream>
#include <set>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

using namespace zet;
using namespace zet::test;

namespace
{
const std::string stem = "2026-12-16_10-00-00";
const std::string payload = "frame 1\r\nframe 2\r\n";

void printRow (const std::string& situation, const std::string& file, std::size_t bytes, const std::string& reason)
{
    std::cout << "| " << situation << " | " << file << " | " << bytes << " bytes | " << reason << " |\n";
}

std::string reasonOf (const NewFile& file)
{
    static const char* const names[] { "none", "noSpace", "tooLarge", "noAccess", "readOnly",
                                       "noFolder", "noFreeName", "nameTaken", "notAFile", "ioError", "other" };
    return std::string (names[static_cast<int> (file.fault())]) + " (system code " + std::to_string (file.systemCode()) + ")"
         + (file.fileRemoved() ? ", file removed" : "");
}

std::set<std::string> namesIn (const fs::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator (folder))
        names.insert (entry.path().filename().string());
    return names;
}
} // namespace

TEST (NewFile, NamesAndPaths)
{
    EXPECT_EQ (numberedFileName (stem, ".log", 1), stem + ".log");
    EXPECT_EQ (numberedFileName (stem, ".log", 2), stem + "_2.log");
    EXPECT_EQ (numberedFileName (stem, ".csv", 17), stem + "_17.csv");
    EXPECT_EQ (pathInFolder ("/home/u", "a.log"), "/home/u/a.log");
    EXPECT_EQ (pathInFolder ("/", "a.log"), "/a.log");
}

// Whatever is under the name, it is left exactly as it was, nothing is written
// through it, and the save goes to the next free name with every byte.
TEST (NewFile, TakesTheNextFreeNameAndNeverOpensWhatIsThere)
{
    for (Planted planted : { Planted::nothing, Planted::regularFile, Planted::danglingLink, Planted::linkToAnotherFile,
                             Planted::folder, Planted::fifo })
    {
        SCOPED_TRACE (plantedName (planted));
        ScratchFolder folder ("zet-newfile");
        ScratchFolder outside ("zet-newfile-outside");
        const fs::path elsewhere = outside.path / "target.log";
        plant (planted, folder.path / (stem + ".log"), elsewhere);

        auto file = NewFile::create (folder.path.string(), stem, ".log");
        ASSERT_TRUE (file.isOpen()) << reasonOf (file);
        const std::string expectedName = numberedFileName (stem, ".log", planted == Planted::nothing ? 1 : 2);
        EXPECT_EQ (file.path(), (folder.path / expectedName).string());
        ASSERT_TRUE (file.write (payload));
        ASSERT_TRUE (file.finish());

        EXPECT_EQ (fileBytes (folder.path / expectedName), payload);
        EXPECT_TRUE (fs::is_regular_file (fs::symlink_status (file.path())));
        EXPECT_EQ (plantChanged (planted, folder.path / (stem + ".log"), elsewhere), "");
        printRow (plantedName (planted), expectedName, fs::file_size (file.path()), reasonOf (file));
    }
}

// A name the user gave is that file or none: whatever is under it stays as it
// was, and the file is not made under another name.
TEST (NewFile, ANamedFileIsMadeUnderItsNameOnly)
{
    for (Planted planted : { Planted::nothing, Planted::regularFile, Planted::danglingLink, Planted::linkToAnotherFile,
                             Planted::folder, Planted::fifo })
    {
        SCOPED_TRACE (plantedName (planted));
        ScratchFolder folder ("zet-newfile");
        ScratchFolder outside ("zet-newfile-outside");
        const fs::path elsewhere = outside.path / "target.log";
        const fs::path named = folder.path / "chosen.log";
        plant (planted, named, elsewhere);
        const auto before = namesIn (folder.path);

        auto file = NewFile::createNamed (named.string());
        EXPECT_EQ (file.path(), named.string());
        if (planted == Planted::nothing)
        {
            ASSERT_TRUE (file.isOpen()) << reasonOf (file);
            ASSERT_TRUE (file.write (payload));
            ASSERT_TRUE (file.finish());
            EXPECT_EQ (fileBytes (named), payload);
        }
        else
        {
            EXPECT_FALSE (file.isOpen());
            EXPECT_EQ (file.fault(), FileFault::nameTaken) << reasonOf (file);
            EXPECT_EQ (namesIn (folder.path), before);
            EXPECT_EQ (plantChanged (planted, named, elsewhere), "");
        }
        printRow (plantedName (planted), "chosen.log", planted == Planted::nothing ? payload.size() : 0, reasonOf (file));
    }
}

// A discarded file is gone; one whose name meanwhile leads to another file leaves that file alone.
TEST (NewFile, ADiscardedFileIsRemovedButNothingElse)
{
    ScratchFolder folder ("zet-newfile");
    auto file = NewFile::create (folder.path.string(), stem, ".log");
    ASSERT_TRUE (file.isOpen()) << reasonOf (file);
    ASSERT_TRUE (file.write (payload));
    file.discard();
    EXPECT_FALSE (file.isOpen());
    EXPECT_TRUE (file.fileRemoved());
    EXPECT_TRUE (namesIn (folder.path).empty());

    auto moved = NewFile::create (folder.path.string(), stem, ".log");
    ASSERT_TRUE (moved.isOpen()) << reasonOf (moved);
    fs::rename (moved.path(), folder.path / "kept.log");
    std::ofstream (moved.path()) << "another program's file";
    moved.discard();
    EXPECT_FALSE (moved.fileRemoved());
    EXPECT_EQ (namesIn (folder.path), (std::set<std::string> { stem + ".log", "kept.log" }));
    EXPECT_EQ (fileBytes (folder.path / (stem + ".log")), "another program's file");
}

// Two programs that save within the same second (the same dated name) race for
// it: each gets a file of its own holding only its own bytes.
TEST (NewFile, TwoProgramsSavingInTheSameSecondGetAFileEach)
{
    ScratchFolder folder ("zet-newfile-race");
    int start[2];
    ASSERT_EQ (::pipe (start), 0);
    constexpr int programs = 4;
    const std::size_t size = 256 * 1024;
    pid_t children[programs];
    for (int i = 0; i < programs; ++i)
    {
        children[i] = ::fork();
        ASSERT_GE (children[i], 0);
        if (children[i] == 0)
        {
            char go = 0;
            ::close (start[1]);
            if (::read (start[0], &go, 1) != 0) // all start when the pipe closes
                ::_exit (3);
            auto file = NewFile::create (folder.path.string(), stem, ".log");
            const std::string piece (4096, static_cast<char> ('a' + i));
            bool ok = file.isOpen();
            for (std::size_t written = 0; ok && written < size; written += piece.size())
                ok = file.write (piece);
            ::_exit (ok && file.finish() ? 0 : 1);
        }
    }
    ::close (start[0]);
    ::close (start[1]);
    for (pid_t child : children)
    {
        int status = 0;
        ASSERT_EQ (::waitpid (child, &status, 0), child);
        EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0) << status;
    }

    std::set<char> writers;
    const auto names = namesIn (folder.path);
    EXPECT_EQ (names.size(), std::size_t (programs));
    for (int attempt = 1; attempt <= programs; ++attempt)
    {
        const auto name = numberedFileName (stem, ".log", attempt);
        ASSERT_EQ (names.count (name), 1u) << name;
        const auto bytes = fileBytes (folder.path / name);
        ASSERT_EQ (bytes.size(), size) << name;
        EXPECT_EQ (bytes.find_first_not_of (bytes[0]), std::string::npos) << name << " holds the bytes of two programs";
        writers.insert (bytes[0]);
        printRow ("program " + std::string (1, bytes[0]) + ", same second", name, bytes.size(), "");
    }
    EXPECT_EQ (writers.size(), std::size_t (programs));
}

const std::string big (64 * 1024, 'x');

// A save stopped half-way by the file-size limit, in a child whose SIGXFSZ has
// its default, deadly action: the process lives on, the unit says why, and no
// part of the file stays.
TEST (NewFile, AWriteStoppedByTheFileSizeLimitRemovesTheFileAndSaysWhy)
{
    ScratchFolder folder ("zet-newfile-limit");
    const pid_t child = ::fork();
    ASSERT_GE (child, 0);
    if (child == 0)
    {
        std::signal (SIGXFSZ, SIG_DFL);
        FileSizeLimit limit (10000);
        auto file = NewFile::create (folder.path.string(), stem, ".log");
        const bool written = file.isOpen() && file.write (big);
        const bool expected = ! written && file.fault() == FileFault::tooLarge && file.systemCode() == EFBIG && file.fileRemoved();
        ::_exit (expected ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ (::waitpid (child, &status, 0), child);
    ASSERT_TRUE (WIFEXITED (status)) << "ended by signal " << WTERMSIG (status);
    EXPECT_EQ (WEXITSTATUS (status), 0) << "not the size-limit failure";
    EXPECT_TRUE (namesIn (folder.path).empty());
    printRow ("size limit 10000 bytes (ulimit -f)", "none left", 0, "tooLarge (system code " + std::to_string (EFBIG) + "), file removed");
}

// The same with a disk that fills up half-way.
TEST (NewFile, AWriteStoppedByAFullDiskRemovesTheFileAndSaysWhy)
{
    TinyFilesystem disk (8);
    if (! disk.mounted())
        GTEST_SKIP() << "a tmpfs cannot be mounted here (needs root)";
    auto file = NewFile::create (disk.path().string(), stem, ".log");
    ASSERT_TRUE (file.isOpen()) << reasonOf (file);
    EXPECT_FALSE (file.write (big));
    EXPECT_EQ (file.fault(), FileFault::noSpace);
    EXPECT_TRUE (file.fileRemoved());
    EXPECT_FALSE (file.write (payload)) << "nothing more after a failure";
    EXPECT_FALSE (file.finish());
    EXPECT_TRUE (namesIn (disk.path()).empty());
    printRow ("full disk (tmpfs of 8 KiB)", "none left", 0, reasonOf (file));
}

// A file that cannot be made at all names the path it tried and why.
TEST (NewFile, AFileThatCannotBeMadeNamesThePathAndWhy)
{
    ScratchFolder folder ("zet-newfile-fail");
    std::ofstream (folder.path / "plain") << "x";
    const struct
    {
        std::string folder;
        FileFault fault;
    } cases[] {
        { (folder.path / "missing").string(), FileFault::noFolder },
        { (folder.path / "plain").string(), FileFault::noFolder },
        { "/sys", FileFault::noAccess },
    };
    for (const auto& c : cases)
    {
        auto file = NewFile::create (c.folder, stem, ".log");
        EXPECT_FALSE (file.isOpen()) << c.folder;
        EXPECT_EQ (file.path(), c.folder + "/" + stem + ".log");
        EXPECT_EQ (file.fault(), c.fault) << c.folder;
        EXPECT_FALSE (file.fileRemoved()) << "nothing was made, nothing removed";
        EXPECT_FALSE (file.write (payload));
        printRow ("folder " + c.folder, "none", 0, reasonOf (file));
    }
}
