#pragma once

#include <optional>
#include <string>

// The administrator access code is a setting that is never kept in the clear:
// the setting file holds a salted password hash of the 4-digit code. A
// system-wide file wins; the per-user file counts only when it is absent.
namespace adminaccess
{
struct AccessCodeLocations
{
    std::string systemFile; // written only by root (Windows: administrators), readable by all
    std::string userFile;   // the user's alone, in the per-user settings folder
};

AccessCodeLocations defaultAccessCodeLocations();

// The stored hash, or nothing when no setting exists (or it cannot be read).
std::optional<std::string> readAccessCodeHash (const AccessCodeLocations& where);

// True only when the whole entered text is the code whose hash is stored.
bool accessCodeMatches (const std::string& entered, const std::optional<std::string>& storedHash);

// Exactly four decimal digits.
bool isValidAccessCode (const std::string& code);

// A salted hash of the code; empty on failure.
std::string hashAccessCode (const std::string& code);

// Writes the hash atomically (temporary file + rename); a system-wide file is made
// readable by all and writable by root alone (Windows: Administrators and SYSTEM).
// False with a reason on failure; the previous file is then left as it was.
bool writeAccessCodeHash (const std::string& path, const std::string& hash, bool systemWide, std::string& error);
} // namespace adminaccess
