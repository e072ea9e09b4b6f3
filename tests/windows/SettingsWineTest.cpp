// Where the configurator keeps its settings on Windows, checked under Wine: the folders
// come from the system's known folders, the machine-wide access code wins over the
// per-user one, and the machine-wide file gets an access list that lets only
// Administrators and SYSTEM write it.
//
// What Wine can and cannot show: every Wine user counts as an administrator, so the
// machine-wide file is written; but Wine keeps no access list of a file (it makes one up
// from the Unix mode bits) and enforces none. The test of the lists therefore runs on
// real Windows only; under Wine it is skipped, and that the lists are made and applied
// without an error is all the other tests show.

#include "config/AccessCode.h"
#include "serial/SettingsFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

namespace
{
namespace fs = std::filesystem;

std::string environmentValue (const char* name)
{
    const char* value = std::getenv (name);
    return value != nullptr ? value : "";
}

struct TempFolder
{
    fs::path dir = fs::temp_directory_path() / ("zet-settings-" + std::to_string (GetCurrentProcessId()));
    TempFolder() { fs::create_directories (dir); }
    ~TempFolder()
    {
        std::error_code ignored;
        fs::remove_all (dir, ignored);
    }
    std::string path (const char* name) const { return (dir / name).string(); }
};

// The protected access list of a file as SDDL text; empty when it cannot be read.
std::string daclText (const std::string& path)
{
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoA (path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr,
                               &descriptor)
        != ERROR_SUCCESS)
        return {};
    char* text = nullptr;
    std::string result;
    if (ConvertSecurityDescriptorToStringSecurityDescriptorA (descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text,
                                                              nullptr))
        result = text;
    LocalFree (text);
    LocalFree (descriptor);
    return result;
}

bool runsUnderWine()
{
    return GetProcAddress (GetModuleHandleA ("ntdll.dll"), "wine_get_version") != nullptr;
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
    TempFolder folder;
    const adminaccess::AccessCodeLocations where { folder.path ("machine\\access-code"), folder.path ("user\\access-code") };
    EXPECT_FALSE (adminaccess::readAccessCodeHash (where).has_value());

    storeCode (where.userFile, "1234", false);
    EXPECT_TRUE (adminaccess::accessCodeMatches ("1234", adminaccess::readAccessCodeHash (where)));

    storeCode (where.systemFile, "5678", true);
    EXPECT_FALSE (adminaccess::accessCodeMatches ("1234", adminaccess::readAccessCodeHash (where)));
    EXPECT_TRUE (adminaccess::accessCodeMatches ("5678", adminaccess::readAccessCodeHash (where)));

    // Replacing keeps one file, with the new code.
    storeCode (where.systemFile, "9012", true);
    EXPECT_TRUE (adminaccess::accessCodeMatches ("9012", adminaccess::readAccessCodeHash (where)));
    EXPECT_EQ (std::distance (fs::directory_iterator (folder.dir / "machine"), fs::directory_iterator()), 1);
}

TEST (WindowsSettings, MachineWideFileAndFolderLetOnlyAdministratorsAndSystemWrite)
{
    if (runsUnderWine())
        GTEST_SKIP() << "Wine keeps no access lists of files";
    TempFolder folder;
    const std::string file = folder.path ("machine\\access-code");
    storeCode (file, "1234", true);

    // Protected lists: SYSTEM and Administrators full access, Users read (and, on the folder, list).
    EXPECT_EQ (daclText (file), "D:P(A;;FA;;;SY)(A;;FA;;;BA)(A;;FR;;;BU)");
    EXPECT_EQ (daclText (folder.path ("machine")), "D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)");

    // The per-user file keeps what the user's folder gives (no list of its own).
    const std::string userFile = folder.path ("user\\access-code");
    storeCode (userFile, "1234", false);
    EXPECT_EQ (daclText (userFile).find ("D:P"), std::string::npos);
}
