// The files the program writes by itself, on the Win32 layer under Wine: the folder
// they go to (the program's own folder as the working directory sends them to
// Documents\Конфигуратор ЗЕТ, made on first use; a writable folder the user chose
// stays), the new-file unit's CREATE_NEW with the next free name, and the
// history's appending.
// What Wine cannot show: a folder this user may not write (Wine keeps no access
// lists; the rule's table covers it), a full disk and the size limit.

#include "core/FaultTexts.h"
#include "platform/AppendFile.h"
#include "platform/FilesFolder.h"
#include "platform/NewFile.h"
#include "platform/Win32Support.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace
{
namespace fs = std::filesystem;
using zet::test::ScratchFolder;

const std::string stem = "2026-12-16_10-00-00";

fs::path utf8Path (const std::string& text)
{
    return fs::path (zet::toWide (text));
}

std::string fileBytes (const fs::path& file)
{
    std::ifstream in (file, std::ios::binary);
    return std::string (std::istreambuf_iterator<char> (in), {});
}

// The working directory is `folder` for the object's life.
struct WorkingDirectory
{
    explicit WorkingDirectory (const fs::path& folder) { fs::current_path (folder); }
    ~WorkingDirectory() { fs::current_path (previous); }
    const fs::path previous = fs::current_path();
};

fs::path programFolder()
{
    wchar_t path[MAX_PATH] {};
    GetModuleFileNameW (nullptr, path, MAX_PATH);
    return fs::path (path).parent_path();
}

} // namespace

TEST (WindowsFiles, TheProgramsOwnFolderSendsFilesToDocuments)
{
    const fs::path documents = utf8Path (zet::knownFolderPath (FOLDERID_Documents));
    ASSERT_FALSE (documents.empty());
    const fs::path ours = documents / utf8Path (zet::documentsSubfolderName);
    std::error_code ignored;
    const bool madeHere = ! fs::exists (ours);

    WorkingDirectory inProgramFolder (programFolder());
    const std::string chosen = zet::userFilesFolder();
    EXPECT_EQ (utf8Path (chosen), ours) << chosen;
    EXPECT_TRUE (fs::is_directory (ours)) << "made on first use";
    if (madeHere) // Wine's Documents is often the Linux home folder: nothing of the test stays there
        fs::remove (ours, ignored);
}

TEST (WindowsFiles, AWritableFolderTheUserChoseStays)
{
    const ScratchFolder temp ("zet-files");
    WorkingDirectory inChosenFolder (temp.path);
    EXPECT_TRUE (fs::equivalent (utf8Path (zet::userFilesFolder()), temp.path)) << zet::userFilesFolder();
    EXPECT_TRUE (fs::is_empty (temp.path)) << "the trial of the folder leaves nothing";
}

// Whatever is under the name (a file, a folder) stays, and the file goes to the
// next free name with every byte; a missing folder says so.
TEST (WindowsFiles, NewFileTakesTheNextFreeName)
{
    const ScratchFolder temp ("zet-files");
    std::ofstream (temp.path / (stem + ".log")) << "earlier";
    fs::create_directory (temp.path / (stem + "_2.log"));
    const std::string folder = zet::toUtf8 (temp.path.wstring());

    auto file = zet::NewFile::create (folder, stem, ".log");
    ASSERT_TRUE (file.isOpen()) << zet::failureText (file);
    EXPECT_EQ (file.path(), folder + "\\" + stem + "_3.log");
    ASSERT_TRUE (file.write (std::string ("frame 1\r\n")));
    ASSERT_TRUE (file.finish());
    EXPECT_EQ (fileBytes (temp.path / (stem + "_3.log")), "frame 1\r\n");
    EXPECT_EQ (fileBytes (temp.path / (stem + ".log")), "earlier");
    EXPECT_TRUE (fs::is_directory (temp.path / (stem + "_2.log")));

    auto second = zet::NewFile::create (folder, stem, ".log");
    ASSERT_TRUE (second.isOpen());
    EXPECT_EQ (second.path(), folder + "\\" + stem + "_4.log") << "the same second once more: a file of its own";

    auto nowhere = zet::NewFile::create (folder + "\\missing", stem, ".log");
    EXPECT_FALSE (nowhere.isOpen());
    EXPECT_EQ (nowhere.path(), folder + "\\missing\\" + stem + ".log");
    EXPECT_EQ (zet::failureText (nowhere), "нет такой папки");
}

// A line torn by a power cut (the file ends without its line break) never
// swallows the next line: that one starts on a line of its own; a file that
// ends in a line break gets none added.
TEST (WindowsFiles, AppendAfterATornLineStartsANewLine)
{
    const ScratchFolder temp ("zet-files");
    const std::string month = zet::toUtf8 ((temp.path / "2027-01.jsonl").wstring());
    std::ofstream (temp.path / "2027-01.jsonl", std::ios::binary) << "{\"v\":1,\"entry\":\"a\",\"ti";
    zet::FileFault fault = zet::FileFault::none;
    int code = 0;
    ASSERT_TRUE (zet::appendToFile (month, "next\n", fault, code)) << code;
    ASSERT_TRUE (zet::appendToFile (month, "last\n", fault, code)) << code;
    EXPECT_EQ (fileBytes (temp.path / "2027-01.jsonl"), "{\"v\":1,\"entry\":\"a\",\"ti\nnext\nlast\n");
}

// The history's appending on the Win32 layer: a missing file is made, lines go to
// its end, a folder under the name is refused and left alone, and threads that
// append at once each add their lines whole.
TEST (WindowsFiles, AppendAddsWholeLinesAndRefusesAFolder)
{
    const ScratchFolder temp ("zet-files");
    const std::string folder = zet::toUtf8 (temp.path.wstring());
    const std::string month = folder + "\\2027-01.jsonl";
    zet::FileFault fault = zet::FileFault::none;
    int code = 0;
    ASSERT_TRUE (zet::appendToFile (month, "first\n", fault, code)) << code;
    ASSERT_TRUE (zet::appendToFile (month, "second\n", fault, code)) << code;
    EXPECT_EQ (fileBytes (temp.path / "2027-01.jsonl"), "first\nsecond\n");

    fs::create_directory (temp.path / "2027-02.jsonl");
    EXPECT_FALSE (zet::appendToFile (folder + "\\2027-02.jsonl", "x\n", fault, code));
    EXPECT_NE (fault, zet::FileFault::none);
    EXPECT_TRUE (fs::is_directory (temp.path / "2027-02.jsonl"));

    constexpr int threads = 4, linesEach = 300;
    std::vector<std::thread> writers;
    for (int t = 0; t < threads; ++t)
        writers.emplace_back ([&month, t] {
            zet::FileFault ignored = zet::FileFault::none;
            int unused = 0;
            // Lines of different lengths, some far over a page, each naming its writer.
            for (int i = 0; i < linesEach; ++i)
                zet::appendToFile (month, std::to_string (t) + std::string (static_cast<std::size_t> (1 + (i * 97) % 6000), 'a' + static_cast<char> (t)) + "\n", ignored, unused);
        });
    for (auto& writer : writers)
        writer.join();
    std::istringstream lines (fileBytes (temp.path / "2027-01.jsonl"));
    std::string line;
    int whole = 0;
    while (std::getline (lines, line))
    {
        if (line == "first" || line == "second")
            continue;
        ASSERT_FALSE (line.empty());
        const char writer = line[0];
        ASSERT_TRUE (line.find_first_not_of (static_cast<char> ('a' + (writer - '0')), 1) == std::string::npos) << "a line torn or mixed";
        ++whole;
    }
    EXPECT_EQ (whole, threads * linesEach);
}
