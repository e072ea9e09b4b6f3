#pragma once

#include <cstdio>
#include <functional>
#include <optional>
#include <string>

namespace cli
{
// Where a subcommand writes and whom it asks: the program's standard streams and
// terminal (tools/zet-cli.cpp fills it in). What a command prints goes to `out`;
// an error is one line on `err` and nothing on `out`.
struct Console
{
    std::FILE* out = stdout;
    std::FILE* err = stderr;
    bool inputIsTerminal = false; // a question may be asked
    bool errorIsTerminal = false; // a progress bar may be drawn
    // Asks on the terminal and reads the answer; nothing at the end of input.
    std::function<std::optional<std::string> (const std::string& prompt)> askLine;
    // The same without showing what is typed (the access code).
    std::function<std::optional<std::string> (const std::string& prompt)> askQuietly;

    // "zet-cli: <line>" on `err`; returns `exitCode` for the caller to return.
    int fail (int exitCode, const std::string& line) const;
    void print (const std::string& text) const;
};

// Text with one %s filled in ("COM3: %s").
std::string withText (const char* format, const std::string& text);
// Text with one %d filled in.
std::string withNumber (const char* format, long long number);
} // namespace cli
