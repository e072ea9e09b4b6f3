#include "config/AccessCode.h"
#include "config/AccessCodeFile.h"
#include "platform/SmallFile.h"

#include <sodium.h>

#include <filesystem>
#include <system_error>

// The platform-neutral part: reading and checking the stored hash. Where the files
// are and how they are written is in AccessCodePosix.cpp and AccessCodeWin32.cpp.

namespace adminaccess
{
namespace
{
bool sodiumReady()
{
    // sodium_init gives 1 when already initialised, so only a negative result is failure; the
    // outcome is kept for the life of the process.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// Present as a name, whatever it is (a dangling link counts too).
bool fileExists (const std::string& path)
{
    std::error_code error;
    return ! path.empty() && std::filesystem::exists (std::filesystem::symlink_status (std::filesystem::u8path (path), error));
}

std::optional<std::string> readFirstLine (const std::string& path)
{
    // Links are followed, to a regular file only: an administrator may keep the file elsewhere.
    const auto text = zet::readSmallFile (path, accessCodeFileLimit, zet::Links::followed);
    if (! text.has_value())
        return std::nullopt;
    std::string line = text->substr (0, text->find ('\n'));
    while (! line.empty() && (line.back() == '\r' || line.back() == ' '))
        line.pop_back();
    if (line.empty())
        return std::nullopt;
    return line;
}
} // namespace

bool machineWideFileCounts (const AccessCodeLocations& where)
{
    return fileExists (where.systemFile) && systemFileIsTrusted (where.systemFile);
}

std::optional<std::string> readAccessCodeHash (const AccessCodeLocations& where)
{
    // Returns even when nothing could be read: an empty machine-wide file means no code, not a
    // fall back to the user's file.
    if (machineWideFileCounts (where))
        return readFirstLine (where.systemFile);
    if (fileExists (where.userFile))
        return readFirstLine (where.userFile);
    return std::nullopt;
}

std::optional<std::string> readAccessCodeFile (const std::string& path)
{
    return readFirstLine (path);
}

bool accessCodeMatches (const std::string& entered, const std::optional<std::string>& storedHash)
{
    if (! storedHash.has_value() || ! sodiumReady())
        return false;
    // The salt and cost are read from the stored string itself; hashing again and comparing would
    // fail, as each hash gets a new salt.
    return crypto_pwhash_str_verify (storedHash->c_str(), entered.data(), entered.size()) == 0;
}

bool isValidAccessCode (const std::string& code)
{
    if (code.size() != 4)
        return false;
    for (const char c : code)
        if (c < '0' || c > '9')
            return false;
    return true;
}

std::string hashAccessCode (const std::string& code)
{
    if (! sodiumReady())
        return {};
    char hashed[crypto_pwhash_STRBYTES] {};
    if (crypto_pwhash_str (hashed, code.data(), code.size(),
                           crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE)
        != 0)
        return {};
    return hashed;
}
} // namespace adminaccess
