// Where the configurator keeps its settings on Windows, checked under Wine: the folders
// come from the system's known folders, the machine-wide access code wins over the
// per-user one, the machine-wide file gets an access list that lets only Administrators
// and SYSTEM write it, and a machine-wide file that others may change does not count.
//
// What Wine can and cannot show: every Wine user counts as an administrator, so the
// machine-wide file is written; but Wine keeps no access list or owner of a file. It
// reports one made up from the Unix owner and mode bits (the owner is the user running
// Wine, "Everyone" gets what the mode gives others) and maps a list that is set to mode
// bits. So under Wine the reader's check sees the user's own files, and files and
// folders that everyone may write; the exact lists the writer sets, and files owned by
// another account, are for real Windows only (the test of the lists is skipped under Wine).

#include "config/AccessCode.h"
#include "platform/SettingsFolder.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

namespace
{
namespace fs = std::filesystem;
using zet::test::ScratchFolder;

std::string environmentValue (const char* name)
{
    const char* value = std::getenv (name);
    return value != nullptr ? value : "";
}

// The owner or the access list (info) of a file as SDDL text; empty when it cannot be read.
std::string securityText (const std::string& path, SECURITY_INFORMATION info)
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoA (path.c_str(), SE_FILE_OBJECT, info, nullptr, nullptr, nullptr, nullptr, &descriptor)
        != ERROR_SUCCESS)
        return {};
    char* text = nullptr;
    std::string result;
    if (ConvertSecurityDescriptorToStringSecurityDescriptorA (descriptor, SDDL_REVISION_1, info, &text, nullptr))
        result = text;
    LocalFree (text);
    LocalFree (descriptor);
    return result;
}

std::string daclText (const std::string& path)
{
    return securityText (path, DACL_SECURITY_INFORMATION);
}

bool runsUnderWine()
{
    return GetProcAddress (GetModuleHandleA ("ntdll.dll"), "wine_get_version") != nullptr;
}

// Replaces the access list of a file or folder (null: no list at all).
void setAccessList (const std::string& path, const char* sddl)
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    PACL dacl = nullptr;
    if (sddl != nullptr)
    {
        ASSERT_TRUE (ConvertStringSecurityDescriptorToSecurityDescriptorA (sddl, SDDL_REVISION_1, &descriptor, nullptr)) << sddl;
        BOOL present = FALSE, defaulted = FALSE;
        GetSecurityDescriptorDacl (descriptor, &present, &dacl, &defaulted);
    }
    const DWORD result = SetNamedSecurityInfoA (const_cast<char*> (path.c_str()), SE_FILE_OBJECT,
                                                DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                                nullptr, nullptr, dacl, nullptr);
    LocalFree (descriptor);
    ASSERT_EQ (result, static_cast<DWORD> (ERROR_SUCCESS)) << path;
}

void storeCode (const std::string& path, const std::string& code, bool systemWide)
{
    std::string error;
    ASSERT_TRUE (adminaccess::writeAccessCodeHash (path, adminaccess::hashAccessCode (code), systemWide, error)) << error;
}
} // namespace

TEST (WindowsSettings, FoldersAreTheKnownFoldersOfTheUserAndTheMachine)
{
    ASSERT_FALSE (environmentValue ("APPDATA").empty());
    ASSERT_FALSE (environmentValue ("ProgramData").empty());
    EXPECT_EQ (zet::userSettingsFolder(), environmentValue ("APPDATA") + "\\zet-configurator");
    EXPECT_EQ (zet::machineSettingsFolder(), environmentValue ("ProgramData") + "\\zet-configurator");

    const auto where = adminaccess::defaultAccessCodeLocations();
    EXPECT_EQ (where.userFile, zet::userSettingsFolder() + "\\access-code");
    EXPECT_EQ (where.systemFile, zet::machineSettingsFolder() + "\\access-code");
}

TEST (WindowsSettings, MachineWideCodeWinsOverThePerUserOne)
{
    const ScratchFolder folder ("zet-settings");
    const adminaccess::AccessCodeLocations where { folder.file ("machine\\access-code"), folder.file ("user\\access-code") };
    EXPECT_FALSE (adminaccess::readAccessCodeHash (where).has_value());

    storeCode (where.userFile, "1234", false);
    EXPECT_TRUE (adminaccess::accessCodeMatches ("1234", adminaccess::readAccessCodeHash (where)));

    storeCode (where.systemFile, "5678", true);
    EXPECT_FALSE (adminaccess::accessCodeMatches ("1234", adminaccess::readAccessCodeHash (where)));
    EXPECT_TRUE (adminaccess::accessCodeMatches ("5678", adminaccess::readAccessCodeHash (where)));

    // Replacing keeps one file, with the new code.
    storeCode (where.systemFile, "9012", true);
    EXPECT_TRUE (adminaccess::accessCodeMatches ("9012", adminaccess::readAccessCodeHash (where)));
    EXPECT_EQ (std::distance (fs::directory_iterator (folder.path / "machine"), fs::directory_iterator()), 1);
}

TEST (WindowsSettings, MachineWideFileAndFolderLetOnlyAdministratorsAndSystemWrite)
{
    if (runsUnderWine())
        GTEST_SKIP() << "Wine keeps no access lists of files";
    const ScratchFolder folder ("zet-settings");
    const std::string file = folder.file ("machine\\access-code");
    storeCode (file, "1234", true);

    // Owned by Administrators; protected lists: SYSTEM and Administrators full access, Users
    // read (and, on the folder, list).
    EXPECT_EQ (securityText (file, OWNER_SECURITY_INFORMATION), "O:BA");
    EXPECT_EQ (securityText (folder.file ("machine"), OWNER_SECURITY_INFORMATION), "O:BA");
    EXPECT_EQ (daclText (file), "D:P(A;;FA;;;SY)(A;;FA;;;BA)(A;;FR;;;BU)");
    EXPECT_EQ (daclText (folder.file ("machine")), "D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)");

    // The per-user file keeps what the user's folder gives (no list of its own).
    const std::string userFile = folder.file ("user\\access-code");
    storeCode (userFile, "1234", false);
    EXPECT_EQ (daclText (userFile).find ("D:P"), std::string::npos);
}

// A machine-wide code that others may change (%ProgramData% lets every user create the
// folder before an administrator does) counts as no machine-wide code: the per-user one decides.
TEST (WindowsSettings, MachineWideCodeThatOthersMayChangeDoesNotCount)
{
    struct Case
    {
        const char* what;
        const char* loosened;   // "file" or "folder"
        const char* accessList; // null: no list, everybody may do everything
        bool counts;
    };
    const Case cases[] {
        { "as written", nullptr, nullptr, true },
        { "file writable by everyone", "file", "D:P(A;;FA;;;SY)(A;;FA;;;BA)(A;;FA;;;WD)", false },
        { "file without an access list", "file", nullptr, false },
        { "folder writable by everyone", "folder", "D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FA;;;WD)", false },
        { "folder without an access list", "folder", nullptr, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const ScratchFolder folder ("zet-settings");
        const adminaccess::AccessCodeLocations where { folder.file ("machine\\access-code"), folder.file ("user\\access-code") };
        storeCode (where.userFile, "1234", false);
        storeCode (where.systemFile, "5678", true);
        if (c.loosened != nullptr)
            setAccessList (std::string (c.loosened) == "file" ? where.systemFile : folder.file ("machine"), c.accessList);

        EXPECT_EQ (adminaccess::systemFileIsTrusted (where.systemFile), c.counts);
        EXPECT_EQ (adminaccess::accessCodeMatches ("5678", adminaccess::readAccessCodeHash (where)), c.counts);
        EXPECT_EQ (adminaccess::accessCodeMatches ("1234", adminaccess::readAccessCodeHash (where)), ! c.counts);
    }
}

// A machine-wide folder that was there before the code is set: one whose owner is trusted
// (here the user running the test, as under Wine every folder is) gets the protected list
// and the code counts, even when its list let everyone write. The temporary file is made
// under a random name that no earlier file can take, and none is left behind. A folder
// owned by another account is refused; Wine cannot make one (it reports every file as the
// running user's), so that is for real Windows.
TEST (WindowsSettings, MachineWideFolderThatWasThereBeforeIsLockedDown)
{
    const ScratchFolder folder ("zet-settings");
    const adminaccess::AccessCodeLocations where { folder.file ("machine\\access-code"), folder.file ("user\\access-code") };
    fs::create_directories (folder.path / "machine");
    setAccessList (folder.file ("machine"), "D:P(A;OICI;FA;;;WD)");
    // What an earlier writer with a predictable temporary name would have met.
    std::ofstream (folder.path / "machine" / ("access-code." + std::to_string (GetCurrentProcessId()) + ".tmp")) << "planted\n";
    ASSERT_FALSE (adminaccess::systemFileIsTrusted (where.systemFile));

    storeCode (where.systemFile, "5678", true);
    EXPECT_TRUE (adminaccess::systemFileIsTrusted (where.systemFile));
    EXPECT_TRUE (adminaccess::accessCodeMatches ("5678", adminaccess::readAccessCodeHash (where)));
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator (folder.path / "machine"))
        names.push_back (entry.path().filename().string());
    std::sort (names.begin(), names.end());
    EXPECT_EQ (names, (std::vector<std::string> { "access-code", "access-code." + std::to_string (GetCurrentProcessId()) + ".tmp" }))
        << "the planted file is left as it was, and no temporary file of the writer remains";
}

// Only a small regular file is read: a folder or a large file in the code file's place is no code.
TEST (WindowsSettings, OnlyASmallRegularFileIsRead)
{
    const ScratchFolder folder ("zet-settings");
    storeCode (folder.file ("valid"), "1234", false);
    fs::create_directories (folder.path / "folder");
    fs::copy_file (folder.path / "valid", folder.path / "huge");
    fs::resize_file (folder.path / "huge", 1ULL << 30);

    struct Case
    {
        const char* name;
        bool holdsTheCode;
    };
    for (const Case c : { Case { "valid", true }, Case { "folder", false }, Case { "huge", false }, Case { "none", false } })
    {
        const adminaccess::AccessCodeLocations where { folder.file ("no-machine-code"), folder.file (c.name) };
        EXPECT_EQ (adminaccess::accessCodeMatches ("1234", adminaccess::readAccessCodeHash (where)), c.holdsTheCode) << c.name;
    }
}
