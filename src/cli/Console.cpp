/*
 * Writes a command's output and errors, flushing after each so that they appear at once, and fills
 * numbers or text into message formats.
 */
#include "cli/Console.h"

#include <vector>

namespace cli
{
int Console::fail (int exitCode, const std::string& line) const
{
    std::fprintf (err, "zet-cli: %s\n", line.c_str());
    std::fflush (err);
    return exitCode;
}

void Console::print (const std::string& text) const
{
    std::fwrite (text.data(), 1, text.size(), out);
    std::fflush (out);
}

std::string withText (const char* format, const std::string& text)
{
    // The first call only measures; its count leaves out the closing zero, hence the + 1. A
    // negative result leaves a one-byte buffer.
    const int length = std::snprintf (nullptr, 0, format, text.c_str());
    std::vector<char> line (static_cast<std::size_t> (length > 0 ? length : 0) + 1);
    std::snprintf (line.data(), line.size(), format, text.c_str());
    return line.data();
}

std::string withNumber (const char* format, long long number)
{
    char line[512];
    std::snprintf (line, sizeof (line), format, number);
    return line;
}
} // namespace cli
