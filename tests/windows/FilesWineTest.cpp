// The files the program writes by itself, on the Win32 layer under Wine: the folder
// they go to (the program's own folder as the working directory sends them to
// Documents\Конфигуратор ЗЕТ, made on first use; a writable folder the user chose
// stays) and the new-file unit's CREATE_NEW with the next free name.
// What Wine cannot show: a folder this user may not write (Wine keeps no access
// lists; the rule's table covers it), a full disk and the size limit.

#include "serial/FilesFolder.h"
#include "serial/NewFile.h"
#include "serial/Win32Support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace
{
namespace fs = std::filesystem;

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

struct TempFolder
{
    fs::path dir = fs::temp_directory_path() / ("zet-files-" + std::to_string (GetCurrentProcessId()));
    TempFolder() { fs::create_directories (dir); }
    ~TempFolder()
    {
        std::error_code ignored;
        fs::remove_all (dir, ignored);
    }
};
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
    TempFolder temp;
    WorkingDirectory inChosenFolder (temp.dir);
    EXPECT_TRUE (fs::equivalent (utf8Path (zet::userFilesFolder()), temp.dir)) << zet::userFilesFolder();
    EXPECT_TRUE (fs::is_empty (temp.dir)) << "the trial of the folder leaves nothing";
}

// Whatever is under the name (a file, a folder) stays, and the file goes to the
// next free name with every byte; a missing folder says so.
TEST (WindowsFiles, NewFileTakesTheNextFreeName)
{
    TempFolder temp;
    std::ofstream (temp.dir / (stem + ".log")) << "earlier";
    fs::create_directory (temp.dir / (stem + "_2.log"));
    const std::string folder = zet::toUtf8 (temp.dir.wstring());

    auto file = zet::NewFile::create (folder, stem, ".log");
    ASSERT_TRUE (file.isOpen()) << file.failureText();
    EXPECT_EQ (file.path(), folder + "\\" + stem + "_3.log");
    ASSERT_TRUE (file.write (std::string ("frame 1\r\n")));
    ASSERT_TRUE (file.finish());
    EXPECT_EQ (fileBytes (temp.dir / (stem + "_3.log")), "frame 1\r\n");
    EXPECT_EQ (fileBytes (temp.dir / (stem + ".log")), "earlier");
    EXPECT_TRUE (fs::is_directory (temp.dir / (stem + "_2.log")));

    auto second = zet::NewFile::create (folder, stem, ".log");
    ASSERT_TRUE (second.isOpen());
    EXPECT_EQ (second.path(), folder + "\\" + stem + "_4.log") << "the same second once more: a file of its own";

    auto nowhere = zet::NewFile::create (folder + "\\missing", stem, ".log");
    EXPECT_FALSE (nowhere.isOpen());
    EXPECT_EQ (nowhere.path(), folder + "\\missing\\" + stem + ".log");
    EXPECT_EQ (nowhere.failureText(), "нет такой папки");
}
