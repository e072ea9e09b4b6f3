/*
 * Maps the words of a command line to a handler and runs it. One static table serves both the
 * lookup and the help texts; runCommandLine finds the entry, parses the remaining words by that
 * entry's rules, and calls the handler only when parsing gave neither a help request nor an error.
 * Texts stay untranslated in the table and go through tr at the moment they are printed.
 */
#include "cli/Subcommands.h"

#include "ToolTexts.h"
#include "cli/ExitCodes.h"
#include "cli/GatewayCommand.h"
#include "cli/Handlers.h"
#include "cli/HistoryCommands.h"
#include "cli/JournalCommand.h"

#include <algorithm>

using zet::tools::tr;

namespace cli
{
// The table is built on the first call, not at program start, so the entries fetched from other
// functions do not depend on the order in which static objects are initialised. Values are given
// by position and must follow the field order of Subcommand: the two numbers before the handler
// are the least and the most positionals, so 2, 2 on "table write" demands exactly a port and a
// file.
const std::vector<Subcommand>& subcommands()
{
    // The usage lines, summaries and details are English, looked up with tr (po/ru.po).
    static const std::vector<Subcommand> table {
        { { "ports" }, "usage: zet-cli ports [--json]", "the COM numbers with their adapters", "  --json        one JSON array of {port, number, present, target, device, adapter}\n", { { "--json", false } }, 0, 0, runPorts },
        { { "status" }, "usage: zet-cli status COMn [--json] [--timeout S]", "one valid image of the terminal, as text or JSON", "  --json        one JSON object: version, clock, journal, the 32 platforms\n"
                                                                                                                                 "  --timeout S   how long to wait for a valid image (default 5 s)\n",
          { { "--json", false }, { "--timeout", true } },
          1,
          1,
          runStatus },
        { { "table", "read" }, "usage: zet-cli table read COMn --out FILE.wp [--timeout S]", "the terminal's table into a new .wp file", "  --out FILE.wp the file to make; one that exists is left alone (exit status 5)\n"
                                                                                                                                         "  --timeout S   how long to wait for a valid image (default 5 s)\n",
          { { "--out", true }, { "--timeout", true } },
          1,
          1,
          runTableRead },
        { { "table", "write" }, "usage: zet-cli table write COMn FILE.wp [--dry-run] [--yes] [--code-file FILE] [--timeout S]", "the table of a .wp file into the terminal, confirmed from its images", "Shows the changes, asks (unless --yes), keeps a backup of the terminal's table,\n"
                                                                                                                                                                                                        "writes the 32 platforms and waits until the images confirm them.\n"
                                                                                                                                                                                                        "  --dry-run       only show the changes; nothing is sent, no access code needed\n"
                                                                                                                                                                                                        "  --yes           write without asking (needed when there is no terminal to ask)\n"
                                                                                                                                                                                                        "  --code-file F   the administrator's access code from a file (else it is asked for)\n"
                                                                                                                                                                                                        "  --timeout S     how long to wait for the first valid image (default 5 s)\n",
          { { "--dry-run", false }, { "--yes", false }, { "--code-file", true }, { "--timeout", true } },
          2,
          2,
          runTableWrite },
        { { "clock", "sync" }, "usage: zet-cli clock sync COMn [--code-file FILE] [--timeout S]", "the computer's clock into the terminal, confirmed from its images", "  --code-file F   the administrator's access code from a file (else it is asked for)\n"
                                                                                                                                                                       "  --timeout S     how long to wait for the first valid image (default 5 s)\n",
          { { "--code-file", true }, { "--timeout", true } },
          1,
          1,
          runClockSync },
        journalReadCommand(),
        historyCommand(),
        reportCommand(),
        gatewayCommand(),
    };
    // The vector is constant and lives until the program ends, so the pointers commandOf takes
    // into it stay valid.
    return table;
}

namespace
{
// Puts single spaces between the words: {"table", "read"} gives "table read", and an empty list
// gives an empty text.
std::string joined (const std::vector<std::string>& words)
{
    std::string text;
    for (const auto& word : words)
        text += (text.empty() ? "" : " ") + word;
    return text;
}

std::string programHelp()
{
    // The adjacent literals form one string and so one lookup key for tr; changing any word here
    // needs the same change in the translation's key.
    std::string text = tr ("usage: zet-cli <command> [arguments]  (zet-cli <command> --help: its options)\n"
                           "The ZET configurator without a window, for scripts and production lines.\n"
                           "Commands:\n");
    // The lines come from the table itself, so a new entry shows up in the help without a change
    // here.
    for (const auto& command : subcommands())
    {
        const auto name = joined (command.words);
        // Summaries start in one column: "ports" has 5 letters and gets 9 spaces, "table write"
        // has 11 and gets 3. A name of 14 or more gets a single space, and its summary starts
        // further right. The count is in bytes, which suits command names in plain ASCII.
        text += "  " + name + std::string (name.size() < 14 ? 14 - name.size() : 1, ' ') + tr (command.summary) + "\n";
    }
    // These numbers are written out as text, not taken from the exitcode constants, so the two
    // have to be changed together.
    text += tr ("Exit status: 0 done; 1 not confirmed; 2 bad arguments; 3 port missing, busy or refused;\n"
                "4 no valid image in time; 5 a file could not be written; 6 the journal was begun again since the last read.\n");
    return text;
}

// The details carry their own line ends, so none is added after them; an entry whose details lack
// the final one would leave the help without a closing line break.
std::string commandHelp (const Subcommand& command)
{
    return std::string (tr (command.usage)) + "\n" + tr (command.summary) + "\n" + tr (command.details);
}

// The subcommand named by the first words, the one with the most words when several fit.
const Subcommand* commandOf (const std::vector<std::string>& words)
{
    const Subcommand* found = nullptr;
    // The size test must come first: std::equal is given no end for the second range and would
    // read past the words when the command's name is longer. "table read COM3" fits the entry
    // {"table", "read"}, while "table" alone does not. Because the comparison of lengths is
    // strict, the earlier entry wins between two of equal length.
    for (const auto& command : subcommands())
        if (command.words.size() <= words.size() && std::equal (command.words.begin(), command.words.end(), words.begin())
            && (found == nullptr || command.words.size() > found->words.size()))
            found = &command;
    return found;
}
} // namespace

int runCommandLine (const std::vector<std::string>& words, const Console& console)
{
    // Handled before anything else because the code below reads words[0].
    if (words.empty())
        return console.fail (exitcode::badArguments, tr ("no command given (zet-cli --help lists them)"));
    // Only a lone help word asks for the program's help. After a command's name it is left to
    // parseArguments, which reports it through parsed.help.
    if (words.size() == 1 && (words[0] == "--help" || words[0] == "-h"))
    {
        console.print (programHelp());
        return exitcode::done;
    }
    const auto* command = commandOf (words);
    if (command == nullptr)
        return console.fail (exitcode::badArguments, withText (tr ("unknown command %s (zet-cli --help lists them)"), words[0]));
    // The words of the name are dropped, so "table write COM3 a.wp --yes" leaves "COM3 a.wp
    // --yes": two positionals and one option.
    const std::vector<std::string> rest (words.begin() + static_cast<std::ptrdiff_t> (command->words.size()), words.end());
    const auto parsed = parseArguments (rest, command->options, command->minimumPositionals, command->maximumPositionals);
    // Looked at before the error, so a request for help is answered even when the parser also
    // reports one, such as a required port left out.
    if (parsed.help)
    {
        console.print (commandHelp (*command));
        return exitcode::done;
    }
    // The message names the command and ends with its usage line, so the user sees the expected
    // form without asking for help.
    if (! parsed.error.empty())
        return console.fail (exitcode::badArguments, joined (command->words) + ": " + parsed.error + " (" + tr (command->usage) + ")");
    // The handler's result becomes the exit status unchanged.
    return command->handler (parsed.arguments, console);
}
} // namespace cli
