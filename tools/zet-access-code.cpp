// Sets the configurator's administrator access code. The code is read from
// standard input (never from the command line, where other users could see it)
// and stored as a salted hash. On a terminal it is asked for twice without being
// shown; from a pipe one line is read.
#include "QuietInput.h"
#include "ToolTexts.h"
#include "config/AccessCode.h"

#include <iostream>
#include <optional>
#include <string>

using zet::tools::askQuietly;
using zet::tools::inputIsTerminal;
using zet::tools::readLine;
using zet::tools::restoreEcho;
using zet::tools::tr;
using zet::tools::turnEchoOff;

namespace
{
// The paths are printed between the translated pieces, so the catalogue texts stay the same
// whatever the locations are.
void printUsage (const adminaccess::AccessCodeLocations& defaults)
{
    std::cout << tr ("Usage: zet-access-code [--system | --file PATH]\n"
                     "Reads a 4-digit access code from standard input and stores its salted hash.\n"
                     "On a terminal the code is not shown and is asked for twice.\n"
                     "  (default)    the per-user setting, readable by this user alone:\n")
              << "               " << defaults.userFile << "\n"
              << tr ("  --system     the machine-wide setting (root or an administrator only; it wins\n"
                     "               over every per-user setting):\n")
              << "               " << defaults.systemFile << "\n"
              << tr ("  --file PATH  another file (for tests and packaging)\n"
                     "  --help       this help\n"
                     "Set the machine-wide code on every machine: where there is none, whoever may\n"
                     "run this program as a user sets that user's own code and gets administrator mode.\n"
                     "Example: printf '1234\\n' | zet-access-code\n");
}

// How reading the code ended. Only code lets main go on; the other three end the program with
// status 2 before anything is hashed or written.
enum class Entry
{
    // Something was read, but its format is not yet checked: main does that.
    code,
    // Input ended before the entry was complete.
    none,
    mismatch,
    noEcho
};

// From a terminal: twice, not shown, both the same. From anything else: one line.
Entry readCode (std::string& code)
{
    if (! inputIsTerminal())
    {
        const auto line = readLine();
        // An empty line still counts as an entry and fails the format check in main; only the end
        // of input is reported as no code.
        code = line.value_or ("");
        return line.has_value() ? Entry::code : Entry::none;
    }
    // Comes before the first prompt: if the echo cannot be turned off, the user is never asked to
    // type a code that would show.
    if (! turnEchoOff())
        return Entry::noEcho;
    const auto first = askQuietly (tr ("Access code (4 digits, not shown): "));
    // A badly formed first entry is not asked for again. It is copied to second instead, so "12a4"
    // compares equal, is returned as code, and main reports the wrong format rather than a
    // mismatch.
    const auto second = first.has_value() && adminaccess::isValidAccessCode (*first) ? askQuietly (tr ("The same code again: ")) : first;
    // Stands before the returns below, so the echo is back on whichever way the entry ended.
    restoreEcho();
    if (! first.has_value() || ! second.has_value())
        return Entry::none;
    code = *first;
    return *first == *second ? Entry::code : Entry::mismatch;
}

// Which code the configurator will ask for, now that `written` holds one.
void reportWhatCounts (const std::string& written, bool systemWide, const adminaccess::AccessCodeLocations& defaults)
{
    if (systemWide)
    {
        std::cout << tr ("This machine-wide code overrides every personal code on this machine.\n");
        return;
    }
    // A code written with --file to some other path gets no statement about which code counts.
    if (written != defaults.userFile)
        return;
    // A personal code can be stored and still have no effect, so the user is told which of the two
    // cases applies on this machine.
    if (adminaccess::machineWideFileCounts (defaults))
        std::cout << tr ("A machine-wide code is set in ") << defaults.systemFile
                  << tr (": it overrides this personal code, which counts only while there is no machine-wide code.\n");
    else
        std::cout << tr ("No machine-wide code is set on this machine: this personal code counts for this user.\n"
                         "Set the machine-wide code (zet-access-code --system as administrator), or every user may\n"
                         "set a code of his own and get administrator mode.\n");
}
} // namespace

// Returns 0 when the code was stored or help was shown, 1 when hashing or writing failed, and 2
// for a wrong argument or an unusable entry.
int main (int argc, char** argv)
{
    // Must run before the first tr, which looks texts up in the catalogue found here.
    zet::tools::startTexts();
    const auto defaults = adminaccess::defaultAccessCodeLocations();
    // Without options the code goes to the per-user file; --system and --file replace this path.
    std::string path = defaults.userFile;
    bool systemWide = false;

    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if (arg == "--system")
        {
            // Kept apart from the path because writeAccessCodeHash and the closing report both
            // need to know that the setting is machine-wide.
            systemWide = true;
            path = defaults.systemFile;
        }
        else if (arg == "--file" && i + 1 < argc)
            path = argv[++i];
        else if (arg == "--help" || arg == "-h")
        {
            printUsage (defaults);
            return 0;
        }
        else
        {
            // A --file with no path after it also ends up here. The hint about standard input
            // helps a user who gave the code as an argument.
            std::cerr << "zet-access-code: " << tr ("unknown argument") << " '" << arg << "' " << tr ("(the code is read from standard input)") << "\n";
            printUsage (defaults);
            return 2;
        }
    }

    std::string code;
    // Reading starts only after all arguments were accepted, so a mistyped option never leads to a
    // prompt.
    switch (readCode (code))
    {
        case Entry::none:
            std::cerr << "zet-access-code: " << tr ("no code on standard input; nothing was changed") << "\n";
            return 2;
        case Entry::mismatch:
            std::cerr << "zet-access-code: " << tr ("the two codes differ; nothing was changed") << "\n";
            return 2;
        case Entry::noEcho:
            std::cerr << "zet-access-code: " << tr ("cannot hide the code on this terminal; nothing was changed") << "\n";
            return 2;
        case Entry::code:
            break;
    }
    // Applies to both ways of entry: a piped line has had no check before this point.
    if (! adminaccess::isValidAccessCode (code))
    {
        std::cerr << "zet-access-code: " << tr ("the access code must be exactly 4 decimal digits; nothing was changed") << "\n";
        return 2;
    }

    const std::string hash = adminaccess::hashAccessCode (code);
    std::string error;
    // An empty hash means that hashing failed. The test comes first, so the write is skipped and
    // the stored code is not replaced by an empty one.
    if (hash.empty() || ! adminaccess::writeAccessCodeHash (path, hash, systemWide, error))
    {
        // The error text is filled by the write, so a hashing failure needs a message of its own.
        std::cerr << "zet-access-code: " << (hash.empty() ? std::string (tr ("hashing failed")) : error) << "\n";
        return 1;
    }
    std::cout << tr ("Access code stored in ") << path << "\n";
    // Comes after the successful write, because the report speaks of the new code as already in
    // place.
    reportWhatCounts (path, systemWide, defaults);
    return 0;
}
