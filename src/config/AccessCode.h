#pragma once

#include <optional>
#include <string>

// The administrator access code is a setting that is never kept in the clear:
// the setting file holds a salted password hash of the 4-digit code. A
// system-wide file wins; the per-user file counts only when it is absent (or,
// on Windows, when it is not to be trusted: systemFileIsTrusted).
namespace adminaccess
{
struct AccessCodeLocations
{
    std::string systemFile; // written only by root (Windows: administrators), readable by all
    std::string userFile;   // the user's alone, in the per-user settings folder
};

AccessCodeLocations defaultAccessCodeLocations();

// Whether the system-wide file may count. On Windows, where every user may create
// folders in %ProgramData%, only when the file and its folder are owned by
// Administrators, SYSTEM, TrustedInstaller or the user running the program, and no
// one else may change them: a file that another user put there before an
// administrator set a code must not decide for everybody. On POSIX systems the file
// lives in root's /etc, where no one else can create it, and counts as it is.
bool systemFileIsTrusted (const std::string& path);

// Whether the machine-wide file decides, so that no per-user file counts: it is there
// (whatever it holds) and trusted.
bool machineWideFileCounts (const AccessCodeLocations& where);

// The stored hash, or nothing when no setting exists (or it cannot be read: only a
// regular file of a few hundred bytes is read, so a FIFO or a device in its place
// counts as no code).
std::optional<std::string> readAccessCodeHash (const AccessCodeLocations& where);

// The code a file holds for a program that cannot ask (zet-cli --code-file), read
// as the stored hash is: a regular file of a few hundred bytes (links followed),
// its first line without the line end and trailing spaces; nothing otherwise.
std::optional<std::string> readAccessCodeFile (const std::string& path);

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
