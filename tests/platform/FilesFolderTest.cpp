// Where the files the program writes by itself go on Windows, as a table of the
// facts the program finds (the rule is plain logic, tested on every platform),
// and on Linux: the working directory.
#include "platform/FilesFolder.h"

#include <gtest/gtest.h>

#include <string>

#ifndef _WIN32
#include <unistd.h>
#endif

using namespace zet;

TEST (FilesFolder, WindowsRuleOverTheFacts)
{
    // The paths are plain text in Windows form on every platform, with backslashes doubled only
    // for C++. The rows use this one as working directory and program folder together.
    const std::string program = "C:\\Program Files\\ZET Configurator";
    const std::string documents = "C:\\Users\\Оператор\\Documents";
    // The folder expected under Documents, joined by exactly one separator: the row whose
    // Documents path already ends in a backslash expects this same text, so a doubled one would
    // fail.
    const std::string ours = documents + "\\Конфигуратор ЗЕТ";
    const struct
    {
        const char* situation;
        // In the order of the rows: the working directory, the program's own folder, whether the
        // working directory can be written, and the Documents folder, empty when there is none.
        FilesFolderFacts facts;
        FilesFolderChoice choice;
    } cases[] {
        { "started in its own folder (the Start menu)", { program, program, false, documents }, { ours, true } },
        { "its own folder, writable (an administrator)", { program, program, true, documents }, { ours, true } },
        { "its own folder, other spelling", { "c:/program files/zet configurator/", program, true, documents }, { ours, true } },
        { "a folder the user may not write", { "D:\\Shared", program, false, documents }, { ours, true } },
        { "a writable folder the user chose", { "D:\\Work\\Наладка", program, true, documents }, { "D:\\Work\\Наладка", false } },
        { "a portable copy started in its writable folder", { "E:\\ZET", "E:\\ZET", true, documents }, { ours, true } },
        { "Documents with a trailing separator", { program, program, false, documents + "\\" }, { ours, true } },
        { "no Documents folder: the working directory stays", { program, program, false, "" }, { program, false } },
    };
    for (const auto& c : cases)
    {
        const auto choice = chooseFilesFolder (c.facts);
        EXPECT_EQ (choice.folder, c.choice.folder) << c.situation;
        EXPECT_EQ (choice.inDocuments, c.choice.inDocuments) << c.situation;
    }
}

#ifndef _WIN32
TEST (FilesFolder, LinuxKeepsTheWorkingDirectory)
{
    // getcwd fails when the path and its final zero do not fit, and the ASSERT then ends the test
    // before the unfilled buffer is compared.
    char working[4096];
    ASSERT_NE (::getcwd (working, sizeof working), nullptr);
    EXPECT_EQ (userFilesFolder(), working);
}
#endif
