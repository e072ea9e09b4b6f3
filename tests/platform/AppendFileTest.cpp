// Lines added to a file that several programs add to at once: every line
// arrives whole and none is lost, whatever its length; nothing but a regular
// file under the name is ever written; a write stopped by the file-size limit
// leaves the file as it was.
#include "platform/AppendFile.h"
#include "support/FileTraps.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstddef>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace zet;
using namespace zet::test;

namespace
{
// Line n of writer w: its length varies from a few bytes to over 4 KiB and
// PIPE_BUF, and it names itself, so a torn or lost line shows.
std::string lineOf (int writer, int n)
{
    const std::size_t padding = (static_cast<std::size_t> (n) * 7919u) % (PIPE_BUF * 3);
    return std::to_string (writer) + " " + std::to_string (n) + " " + std::string (padding, static_cast<char> ('a' + writer)) + " "
         + std::to_string (padding) + "\n";
}

int exitStatusOf (pid_t child)
{
    int status = 0;
    if (::waitpid (child, &status, 0) != child)
        return -1;
    return WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
}
} // namespace

TEST (AppendFile, ProgramsAppendingAtOnceNeverTearOrLoseALine)
{
    ScratchFolder folder ("zet-append-race");
    const std::string path = (folder.path / "2027-01.jsonl").string();
    constexpr int writers = 4;
    constexpr int linesEach = 1500;
    int start[2];
    ASSERT_EQ (::pipe (start), 0);
    pid_t children[writers];
    for (int w = 0; w < writers; ++w)
    {
        children[w] = ::fork();
        ASSERT_GE (children[w], 0);
        if (children[w] == 0)
        {
            char go = 0;
            ::close (start[1]);
            if (::read (start[0], &go, 1) != 0) // all start when the pipe closes
                ::_exit (3);
            FileFault fault = FileFault::none;
            int code = 0;
            for (int n = 0; n < linesEach; ++n)
                if (! appendToFile (path, lineOf (w, n), fault, code))
                    ::_exit (1);
            ::_exit (0);
        }
    }
    ::close (start[0]);
    ::close (start[1]);
    for (pid_t child : children)
        EXPECT_EQ (exitStatusOf (child), 0);

    const std::string text = fileBytes (path);
    ASSERT_FALSE (text.empty());
    EXPECT_EQ (text.back(), '\n');
    std::map<int, int> nextOf; // each writer's lines arrive in its own order
    std::istringstream lines (text);
    std::size_t count = 0;
    for (std::string line; std::getline (lines, line); ++count)
    {
        int writer = -1, n = -1;
        std::istringstream (line) >> writer >> n;
        ASSERT_TRUE (writer >= 0 && writer < writers) << "line " << count << " is torn: " << line.substr (0, 80);
        ASSERT_EQ (line + "\n", lineOf (writer, n)) << "line " << count << " is torn";
        ASSERT_EQ (n, nextOf[writer]++) << "writer " << writer << " lost or doubled a line";
    }
    EXPECT_EQ (count, std::size_t (writers * linesEach));
    struct stat status
    {};
    ASSERT_EQ (::stat (path.c_str(), &status), 0);
    EXPECT_EQ (status.st_mode & 0777, 0600u);
}

// The planted file's last line ("earlier") has no line break: the line added
// starts with one, so the two stay two lines.
TEST (AppendFile, AppendsToTheFileThatIsThere)
{
    ScratchFolder folder ("zet-append-file");
    const fs::path at = folder.path / "2027-01.jsonl";
    plant (Planted::regularFile, at, {});
    FileFault fault = FileFault::other;
    int code = -1;
    ASSERT_TRUE (appendToFile (at.string(), "line\n", fault, code));
    EXPECT_EQ (fault, FileFault::none);
    EXPECT_EQ (code, 0);
    EXPECT_EQ (fileBytes (at), "earlier\nline\n");
}

// A line torn by a power cut (the file ends without its line break) never
// swallows the next line: that one starts on a line of its own. A file that
// ends in a line break, or is empty, gets none added.
TEST (AppendFile, ALineTornByAPowerCutStaysOnALineOfItsOwn)
{
    struct Case
    {
        const char* before;
        const char* after;
    };
    for (const Case c : { Case { "{\"v\":1,\"entry\":\"a\",\"ti", "{\"v\":1,\"entry\":\"a\",\"ti\nnext\n" },
                          Case { "whole\n", "whole\nnext\n" },
                          Case { "", "next\n" } })
    {
        SCOPED_TRACE (c.before);
        ScratchFolder folder ("zet-append-torn");
        const fs::path at = folder.path / "2027-01.jsonl";
        std::ofstream (at, std::ios::binary) << c.before;
        FileFault fault = FileFault::other;
        int code = -1;
        ASSERT_TRUE (appendToFile (at.string(), "next\n", fault, code)) << "system code " << code;
        EXPECT_EQ (fileBytes (at), c.after);
    }
}

// Whatever else is under the name is refused and left exactly as it was; nothing
// is written through a link, none is made where a dangling one points.
TEST (AppendFile, RefusesAnythingButARegularFileAndLeavesItAlone)
{
    for (Planted planted : { Planted::danglingLink, Planted::linkToAnotherFile, Planted::folder, Planted::fifo })
    {
        SCOPED_TRACE (plantedName (planted));
        ScratchFolder folder ("zet-append-refused");
        ScratchFolder outside ("zet-append-outside");
        const fs::path at = folder.path / "2027-01.jsonl";
        const fs::path elsewhere = outside.path / "target";
        plant (planted, at, elsewhere);
        FileFault fault = FileFault::none;
        int code = 0;
        EXPECT_FALSE (appendToFile (at.string(), "line\n", fault, code));
        EXPECT_EQ (fault, FileFault::notAFile) << "system code " << code;
        EXPECT_EQ (plantChanged (planted, at, elsewhere), "");
    }
}

// A FIFO with a reader waiting (an open that would succeed) is refused all the
// same, and the reader gets nothing.
TEST (AppendFile, RefusesAFifoThatHasAReader)
{
    ScratchFolder folder ("zet-append-fifo");
    const fs::path at = folder.path / "2027-01.jsonl";
    plant (Planted::fifo, at, {});
    const int reader = ::open (at.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE (reader, 0);
    FileFault fault = FileFault::none;
    int code = 0;
    EXPECT_FALSE (appendToFile (at.string(), "line\n", fault, code));
    EXPECT_EQ (fault, FileFault::notAFile);
    char byte = 0;
    EXPECT_LE (::read (reader, &byte, 1), 0);
    ::close (reader);
}

// A second name of another file (a hard link) is a way to write elsewhere: refused.
TEST (AppendFile, RefusesAHardLinkToAnotherFile)
{
    ScratchFolder folder ("zet-append-hardlink");
    const fs::path other = folder.path / "other";
    std::ofstream (other) << "other";
    const fs::path at = folder.path / "2027-01.jsonl";
    fs::create_hard_link (other, at);
    FileFault fault = FileFault::none;
    int code = 0;
    EXPECT_FALSE (appendToFile (at.string(), "line\n", fault, code));
    EXPECT_EQ (fault, FileFault::notAFile);
    EXPECT_EQ (fileBytes (other), "other");
}

// The file-size limit stops a line part-way, in a child whose SIGXFSZ has its
// default, deadly action: the process lives on, the fault says so, and the file
// holds its earlier lines and no piece of the new one.
TEST (AppendFile, ALineStoppedByTheFileSizeLimitLeavesNoPieceOfItself)
{
    ScratchFolder folder ("zet-append-limit");
    const fs::path at = folder.path / "2027-01.jsonl";
    const std::string earlier (6000, 'e');
    std::ofstream (at) << earlier;
    const pid_t child = ::fork();
    ASSERT_GE (child, 0);
    if (child == 0)
    {
        std::signal (SIGXFSZ, SIG_DFL);
        FileSizeLimit limit (10000);
        FileFault fault = FileFault::none;
        int code = 0;
        const bool appended = appendToFile (at.string(), std::string (8000, 'x') + "\n", fault, code);
        ::_exit (! appended && fault == FileFault::tooLarge && code == EFBIG ? 0 : 1);
    }
    ASSERT_EQ (exitStatusOf (child), 0) << "not the size-limit failure, or ended by a signal";
    EXPECT_EQ (fileBytes (at), earlier);
}

TEST (AppendFile, MakesMissingFoldersForThisUserOnly)
{
    ScratchFolder folder ("zet-append-folders");
    const fs::path deep = folder.path / "a" / "b" / "history";
    FileFault fault = FileFault::other;
    int code = -1;
    ASSERT_TRUE (makeFolders (deep.string(), fault, code)) << "system code " << code;
    EXPECT_EQ (fault, FileFault::none);
    for (const fs::path& made : { deep, deep.parent_path(), deep.parent_path().parent_path() })
    {
        struct stat status
        {};
        ASSERT_EQ (::stat (made.c_str(), &status), 0) << made;
        EXPECT_EQ (status.st_mode & 0777, 0700u) << made;
    }
    EXPECT_TRUE (makeFolders (deep.string(), fault, code)) << "there already";

    std::ofstream (folder.path / "plain") << "x";
    EXPECT_FALSE (makeFolders ((folder.path / "plain" / "history").string(), fault, code));
    EXPECT_EQ (fault, FileFault::noFolder);
    EXPECT_FALSE (makeFolders ((folder.path / "plain").string(), fault, code));
    EXPECT_EQ (fault, FileFault::noFolder);
}
