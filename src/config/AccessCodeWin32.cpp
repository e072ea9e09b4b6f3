#include "config/AccessCode.h"
#include "config/AccessCodeFile.h"

#ifdef _WIN32

#include "platform/SettingsFolder.h"
#include "platform/Win32Support.h"

#include <aclapi.h>
#include <sddl.h>

#include <sodium.h>

#include <cstddef>
#include <utility>
#include <vector>

// The access code files on Windows: %ProgramData%\zet-configurator\access-code, which
// Administrators own and only Administrators and SYSTEM may write (all users may read
// it), and access-code in the user's %APPDATA%\zet-configurator (inheriting the
// profile's user-only access). The reader believes the machine-wide file only in that
// state (systemFileIsTrusted).

namespace adminaccess
{
using zet::toWide;

namespace
{
// Owned by Administrators (not by the administrator who wrote it), with a protected list
// (not inherited from %ProgramData%, where every user may create files): full access for
// SYSTEM and Administrators, read access for Users.
const wchar_t* const machineFolderSddl = L"O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;GRGX;;;BU)";
const wchar_t* const machineFileSddl = L"O:BAD:P(A;;FA;;;SY)(A;;FA;;;BA)(A;;GR;;;BU)";

// Rights that change a file or folder, its contents, its access list or its owner.
const ACCESS_MASK changingRights = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA | FILE_WRITE_ATTRIBUTES
                                 | FILE_DELETE_CHILD | DELETE | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;

// NT SERVICE\TrustedInstaller, the owner of Windows' own files.
const wchar_t* const trustedInstallerSid = L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";

std::string systemError (const std::string& what)
{
    const DWORD code = GetLastError();
    char* text = nullptr;
    FormatMessageA (FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                    MAKELANGID (LANG_ENGLISH, SUBLANG_DEFAULT), reinterpret_cast<char*> (&text), 0, nullptr);
    std::string message = what + ": " + (text != nullptr ? std::string (text) : "error " + std::to_string (code));
    LocalFree (text);
    while (! message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == '.'))
        message.pop_back();
    return message;
}

// A security descriptor made from SDDL text, freed with the object.
class SecurityDescriptor
{
public:
    explicit SecurityDescriptor (const wchar_t* sddl)
    {
        ConvertStringSecurityDescriptorToSecurityDescriptorW (sddl, SDDL_REVISION_1, &descriptor, nullptr);
    }
    ~SecurityDescriptor() { LocalFree (descriptor); }
    SecurityDescriptor (const SecurityDescriptor&) = delete;
    SecurityDescriptor& operator= (const SecurityDescriptor&) = delete;

    bool isValid() const { return descriptor != nullptr; }
    SECURITY_ATTRIBUTES attributes() { return { sizeof (SECURITY_ATTRIBUTES), descriptor, FALSE }; }

    PACL dacl() const
    {
        BOOL present = FALSE, defaulted = FALSE;
        PACL acl = nullptr;
        GetSecurityDescriptorDacl (descriptor, &present, &acl, &defaulted);
        return present ? acl : nullptr;
    }

    PSID owner() const
    {
        BOOL defaulted = FALSE;
        PSID sid = nullptr;
        GetSecurityDescriptorOwner (descriptor, &sid, &defaulted);
        return sid;
    }

private:
    PSECURITY_DESCRIPTOR descriptor = nullptr;
};

// The owner and the access list of an existing file or folder, as the system reports them.
class ObjectSecurity
{
public:
    explicit ObjectSecurity (const std::wstring& path)
    {
        if (GetNamedSecurityInfoW (path.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                   &ownerSid, nullptr, &acl, nullptr, &descriptor)
            != ERROR_SUCCESS)
            descriptor = nullptr;
    }
    ~ObjectSecurity() { LocalFree (descriptor); }
    ObjectSecurity (const ObjectSecurity&) = delete;
    ObjectSecurity& operator= (const ObjectSecurity&) = delete;

    bool isKnown() const { return descriptor != nullptr; }
    PSID owner() const { return ownerSid; }
    PACL dacl() const { return acl; } // null: no list at all, which lets everybody do everything

private:
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    PSID ownerSid = nullptr;
    PACL acl = nullptr;
};

// Administrators, SYSTEM, TrustedInstaller, and the user running the program: the
// machine-wide file of one of these gives this user nothing that their own per-user
// file could not.
class TrustedAccounts
{
public:
    TrustedAccounts() : user (zet::currentUserSid())
    {
        ConvertStringSidToSidW (trustedInstallerSid, &trustedInstaller);
    }
    ~TrustedAccounts() { LocalFree (trustedInstaller); }
    TrustedAccounts (const TrustedAccounts&) = delete;
    TrustedAccounts& operator= (const TrustedAccounts&) = delete;

    bool contains (PSID sid) const
    {
        return sid != nullptr && IsValidSid (sid) != FALSE
            && (IsWellKnownSid (sid, WinBuiltinAdministratorsSid) != FALSE || IsWellKnownSid (sid, WinLocalSystemSid) != FALSE
                || (trustedInstaller != nullptr && EqualSid (sid, trustedInstaller) != FALSE)
                || (! user.empty() && EqualSid (sid, const_cast<BYTE*> (user.data())) != FALSE));
    }

private:
    std::vector<BYTE> user;
    PSID trustedInstaller = nullptr;
};

// True when no entry of the list lets anyone but the trusted accounts change the object.
// Entries that only pass on to children do not apply to it; deny entries only take away.
// An allow entry of any other kind (conditional, object) is not understood: untrusted.
bool onlyTrustedMayChange (PACL dacl, const TrustedAccounts& trusted)
{
    for (DWORD index = 0; index < dacl->AceCount; ++index)
    {
        void* entry = nullptr;
        if (GetAce (dacl, index, &entry) == FALSE)
            return false;
        const auto* header = static_cast<const ACE_HEADER*> (entry);
        if ((header->AceFlags & INHERIT_ONLY_ACE) != 0 || header->AceType == ACCESS_DENIED_ACE_TYPE)
            continue;
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE)
            return false;
        auto* allowed = static_cast<ACCESS_ALLOWED_ACE*> (entry);
        if ((allowed->Mask & changingRights) != 0 && ! trusted.contains (&allowed->SidStart))
            return false;
    }
    return true;
}

// A trusted owner and an access list that lets no one else change it. An object whose
// security the system does not report, or that has no list, is not trusted.
bool isTrustedObject (const std::wstring& path, const TrustedAccounts& trusted)
{
    const ObjectSecurity security (path);
    return security.isKnown() && trusted.contains (security.owner()) && security.dacl() != nullptr
        && onlyTrustedMayChange (security.dacl(), trusted);
}

bool isAdministrator()
{
    SID_IDENTIFIER_AUTHORITY ntAuthority = SECURITY_NT_AUTHORITY;
    PSID administrators = nullptr;
    BOOL member = FALSE;
    if (AllocateAndInitializeSid (&ntAuthority, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0,
                                  &administrators))
    {
        if (CheckTokenMembership (nullptr, administrators, &member) == FALSE)
            member = FALSE;
        FreeSid (administrators);
    }
    return member != FALSE;
}

std::wstring parentOf (const std::wstring& path)
{
    const auto separator = path.find_last_of (L"\\/");
    return separator == std::wstring::npos ? std::wstring (L".") : path.substr (0, separator);
}

bool makeDirectories (const std::wstring& dir)
{
    if (dir.empty() || GetFileAttributesW (dir.c_str()) != INVALID_FILE_ATTRIBUTES)
        return true;
    const auto parent = parentOf (dir);
    if (parent != dir && ! makeDirectories (parent))
        return false;
    return CreateDirectoryW (dir.c_str(), nullptr) != FALSE || GetLastError() == ERROR_ALREADY_EXISTS;
}

// Gives a folder of the machine-wide file its owner and protected access list.
bool lockDownMachineFolder (const std::wstring& dir, SecurityDescriptor& folder, std::string& error)
{
    const DWORD result = SetNamedSecurityInfoW (const_cast<wchar_t*> (dir.c_str()), SE_FILE_OBJECT,
                                                OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION
                                                    | PROTECTED_DACL_SECURITY_INFORMATION,
                                                folder.owner(), nullptr, folder.dacl(), nullptr);
    if (result != ERROR_SUCCESS)
    {
        SetLastError (result);
        error = systemError ("cannot protect the folder of the machine-wide access code");
        return false;
    }
    return true;
}

// The folder of the machine-wide file. A new one is created with its owner and protected
// access list at once. One that is there already must belong to a trusted account: every
// user may create folders in %ProgramData%, and a folder another user made may hold that
// user's files and open handles, which no new access list takes away; it is refused.
// A trusted one gets the protected list again (it may have been made without it).
bool prepareMachineFolder (const std::wstring& dir, const std::string& shownDir, std::string& error)
{
    SecurityDescriptor folder (machineFolderSddl);
    if (! folder.isValid())
    {
        error = systemError ("cannot build the access list of the machine-wide folder");
        return false;
    }
    if (GetFileAttributesW (dir.c_str()) == INVALID_FILE_ATTRIBUTES)
    {
        if (! makeDirectories (parentOf (dir)))
        {
            error = systemError ("cannot create the folder above " + shownDir);
            return false;
        }
        SECURITY_ATTRIBUTES attributes = folder.attributes();
        if (CreateDirectoryW (dir.c_str(), &attributes) != FALSE)
            return true;
        if (GetLastError() != ERROR_ALREADY_EXISTS)
        {
            error = systemError ("cannot create folder " + shownDir);
            return false;
        }
    }
    const ObjectSecurity security (dir);
    if (! security.isKnown() || ! TrustedAccounts().contains (security.owner()))
    {
        error = "the folder " + shownDir + " belongs to another account and may hold its files and open handles; "
                                           "nothing was changed: remove the folder as administrator and run the program again";
        return false;
    }
    return lockDownMachineFolder (dir, folder, error);
}

// Sixteen random hexadecimal digits: a temporary name no one can plant beforehand.
std::wstring randomSuffix()
{
    unsigned char bytes[8] {};
    if (sodium_init() < 0)
        return {};
    randombytes_buf (bytes, sizeof (bytes));
    static const wchar_t digits[] = L"0123456789abcdef";
    std::wstring suffix;
    for (const unsigned char b : bytes)
    {
        suffix += digits[b >> 4];
        suffix += digits[b & 15];
    }
    return suffix;
}

// A new temporary file beside the target, never one that is there already (CREATE_NEW
// under a random name; another name is tried on a clash).
HANDLE createTemporaryBeside (const std::wstring& target, SECURITY_ATTRIBUTES* attributes, std::wstring& temp)
{
    for (int attempt = 0; attempt < 8; ++attempt)
    {
        const std::wstring suffix = randomSuffix();
        if (suffix.empty())
            return INVALID_HANDLE_VALUE;
        temp = target + L"." + suffix + L".tmp";
        const HANDLE file = CreateFileW (temp.c_str(), GENERIC_WRITE, 0, attributes, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS)
            return file;
    }
    return INVALID_HANDLE_VALUE;
}

bool writeWholeFile (HANDLE file, const std::string& text)
{
    DWORD written = 0;
    return WriteFile (file, text.data(), static_cast<DWORD> (text.size()), &written, nullptr) != FALSE
        && written == text.size() && FlushFileBuffers (file) != FALSE;
}
} // namespace

AccessCodeLocations defaultAccessCodeLocations()
{
    return { zet::machineSettingsFolder() + "\\access-code", zet::userSettingsFolder() + "\\access-code" };
}

bool systemFileIsTrusted (const std::string& path)
{
    const TrustedAccounts trusted;
    const std::wstring file = toWide (path);
    return isTrustedObject (parentOf (file), trusted) && isTrustedObject (file, trusted);
}

bool writeAccessCodeHash (const std::string& path, const std::string& hash, bool systemWide, std::string& error)
{
    if (systemWide && ! isAdministrator())
    {
        error = "only an administrator may set the machine-wide access code (run the program as administrator)";
        return false;
    }
    const std::wstring target = toWide (path);
    const std::wstring dir = parentOf (target);
    const std::string shownDir = path.substr (0, path.find_last_of ("\\/"));
    if (systemWide && ! prepareMachineFolder (dir, shownDir, error))
        return false;
    if (! systemWide && ! makeDirectories (dir))
    {
        error = systemError ("cannot create folder " + shownDir);
        return false;
    }

    SecurityDescriptor fileSecurity (machineFileSddl);
    if (systemWide && ! fileSecurity.isValid())
    {
        error = systemError ("cannot build the access list of the machine-wide access code");
        return false;
    }
    SECURITY_ATTRIBUTES attributes = fileSecurity.attributes();
    std::wstring temp;
    const HANDLE file = createTemporaryBeside (target, systemWide ? &attributes : nullptr, temp);
    if (file == INVALID_HANDLE_VALUE)
    {
        error = systemError ("cannot create a temporary file beside " + path);
        return false;
    }
    bool ok = writeWholeFile (file, hash + "\n");
    if (! ok)
        error = systemError ("cannot write the temporary file beside " + path);
    CloseHandle (file);
    // The folder and the new file must still be as this program made them: no other account
    // took them over in between.
    if (ok && systemWide)
    {
        const TrustedAccounts trusted;
        ok = isTrustedObject (dir, trusted) && isTrustedObject (temp, trusted);
        if (! ok)
            error = "the folder " + shownDir + " was changed by another account while the code was written; nothing was changed";
    }
    // The renamed file keeps the access list it was created with.
    if (ok && MoveFileExW (temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == FALSE)
    {
        ok = false;
        error = systemError ("cannot replace " + path);
    }
    if (! ok)
        DeleteFileW (temp.c_str());
    return ok;
}
} // namespace adminaccess

#endif
