#pragma once

#include "cli/Arguments.h"
#include "cli/Console.h"

#include <string>
#include <vector>

namespace cli
{
// One subcommand of zet-cli: the words that name it ("table", "write"), its usage
// line and one line of what it does (both English, looked up with tr), the
// options it takes, how many positionals, and what runs it. The handler gets its
// arguments checked against the options; it returns the exit status (ExitCodes.h).
struct Subcommand
{
    std::vector<std::string> words;
    const char* usage;   // "zet-cli status COMn [--json] [--timeout S]"
    const char* summary; // "one valid image of the terminal, as text or JSON"
    const char* details; // the lines under the usage in "--help": what each option does
    std::vector<OptionRule> options;
    std::size_t minimumPositionals;
    std::size_t maximumPositionals;
    int (*handler) (const Arguments&, const Console&);
};

// Every subcommand, in the order the help lists them: the one table a new subcommand is added to (Subcommands.cpp).
const std::vector<Subcommand>& subcommands();

// The whole program: the words after the program's name (argv[1…]); returns the exit status.
int runCommandLine (const std::vector<std::string>& words, const Console& console);
} // namespace cli
