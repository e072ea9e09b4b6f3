// The texts of the platform's file faults, as the status bar and the history's
// errors show them: every fault's own, the system's code for an unnamed one, and
// a new file that failed says whether the file it had made was removed.
#include "core/FaultTexts.h"
#include "support/FileTraps.h"
#include "support/TextConvention.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>

using namespace zet;
using namespace zet::test;

TEST (FaultTexts, EveryFileFaultHasItsText)
{
    const struct
    {
        FileFault fault;
        int code;
        const char* text;
    } texts[] {
        { FileFault::none, 0, "" },
        { FileFault::noSpace, 0, "нет места на диске" },
        { FileFault::tooLarge, 0, "превышен размер файла" },
        { FileFault::noAccess, 0, "нет доступа" },
        { FileFault::readOnly, 0, "диск только для чтения" },
        { FileFault::noFolder, 0, "нет такой папки" },
        { FileFault::noFreeName, 0, "все имена файла заняты" },
        { FileFault::nameTaken, 0, "файл с таким именем уже есть" },
        { FileFault::notAFile, 0, "это не обычный файл" },
        { FileFault::ioError, 0, "ошибка ввода-вывода" },
        { FileFault::other, 71, "системная ошибка 71" },
    };
    for (const auto& t : texts)
    {
        EXPECT_EQ (fileFaultText (t.fault, t.code), t.text);
        EXPECT_EQ (conventionBreaks (fileFaultText (t.fault, t.code)), "") << t.text;
    }
}

// A file that could not be made says why; one stopped half-way by the file-size
// limit (in a child whose SIGXFSZ has its default, deadly action) also says that
// it was removed.
TEST (FaultTexts, ANewFileThatFailedSaysWhyAndWhetherItWasRemoved)
{
    ScratchFolder folder ("zet-fault-texts");
    const auto nowhere = NewFile::create ((folder.path / "missing").string(), "2027-01-04_10-00-00", ".log");
    ASSERT_FALSE (nowhere.isOpen());
    EXPECT_EQ (failureText (nowhere), "нет такой папки");

    const pid_t child = ::fork();
    ASSERT_GE (child, 0);
    if (child == 0)
    {
        std::signal (SIGXFSZ, SIG_DFL);
        FileSizeLimit limit (10000);
        auto file = NewFile::create (folder.path.string(), "2027-01-04_10-00-00", ".log");
        const bool written = file.isOpen() && file.write (std::string (64 * 1024, 'x'));
        ::_exit (! written && failureText (file) == "превышен размер файла, файл удалён" ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ (::waitpid (child, &status, 0), child);
    ASSERT_TRUE (WIFEXITED (status)) << "ended by signal " << WTERMSIG (status);
    EXPECT_EQ (WEXITSTATUS (status), 0) << "not the size-limit failure's text";
}

// A small file that could not be replaced says which step failed, on which path,
// and why, in Russian.
TEST (FaultTexts, ASmallFileThatCouldNotBeReplacedSaysWhereAndWhy)
{
    const ScratchFolder scratch ("zet-fault-texts-replace");
    const auto target = scratch.path / "report-sites.json";
    fs::create_directories (target / "inside");
    const FileReplacement taken = replaceSmallFile (target.string(), "{}");
    EXPECT_EQ (failureText (taken), "файл " + target.string() + " не заменяется: это не обычный файл");

    const auto file = scratch.path / "file";
    std::ofstream (file) << "";
    const FileReplacement noFolder = replaceSmallFile ((file / "remembered.json").string(), "{}");
    EXPECT_EQ (failureText (noFolder), "папка " + file.string() + " не создаётся: нет такой папки");

    FileReplacement unwritten;
    unwritten.step = FileReplacement::Step::write;
    unwritten.path = "/home/u/.config/zet-configurator/remembered.json.new";
    unwritten.fault = FileFault::noSpace;
    unwritten.fileRemoved = true;
    EXPECT_EQ (failureText (unwritten), "не удалось записать файл /home/u/.config/zet-configurator/remembered.json.new: нет места на диске, файл удалён");
    EXPECT_EQ (failureText (FileReplacement {}), "");
    for (const FileReplacement* replacement : { &taken, &noFolder, static_cast<const FileReplacement*> (&unwritten) })
        EXPECT_EQ (conventionBreaks (failureText (*replacement)), "") << failureText (*replacement);
}
