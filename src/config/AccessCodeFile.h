#pragma once

#include <cstddef>
#include <optional>
#include <string>

// How the access code files are read, one implementation per platform
// (AccessCodePosix.cpp, AccessCodeWin32.cpp).
namespace adminaccess
{
// The setting file holds one line, a password hash of about a hundred characters.
constexpr std::size_t accessCodeFileLimit = 256;

// The whole content of a regular file of at most `limit` bytes. Anything else (missing,
// unreadable, a folder, a FIFO, a device, a larger file) gives nothing, at once: the
// reader neither waits for a writer nor reads more than `limit` + 1 bytes. Links are
// followed, to a regular file only (an administrator may keep the file elsewhere).
std::optional<std::string> readSmallRegularFile (const std::string& path, std::size_t limit);
} // namespace adminaccess
