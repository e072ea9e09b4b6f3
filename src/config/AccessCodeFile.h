#pragma once

#include <cstddef>

// How large the access code files may be (they are read by platform/SmallFile.h).
namespace adminaccess
{
// The setting file holds one line, a password hash of about a hundred characters.
constexpr std::size_t accessCodeFileLimit = 256;
} // namespace adminaccess
