#include "cli/Subcommands.h"

#include "ToolTexts.h"
#include "cli/ExitCodes.h"

#include <algorithm>

using zet::tools::tr;

namespace cli
{
const std::vector<Subcommand>& subcommands()
{
    static const std::vector<Subcommand> table {};
    return table;
}

namespace
{
std::string joined (const std::vector<std::string>& words)
{
    std::string text;
    for (const auto& word : words)
        text += (text.empty() ? "" : " ") + word;
    return text;
}

std::string programHelp()
{
    std::string text = tr ("usage: zet-cli <command> [arguments]  (zet-cli <command> --help: its options)\n"
                           "The ZET configurator without a window, for scripts and production lines.\n"
                           "Commands:\n");
    for (const auto& command : subcommands())
    {
        const auto name = joined (command.words);
        text += "  " + name + std::string (name.size() < 14 ? 14 - name.size() : 1, ' ') + tr (command.summary) + "\n";
    }
    text += tr ("Exit status: 0 done; 1 not confirmed; 2 bad arguments; 3 port missing, busy or refused;\n"
                "4 no valid image in time; 5 a file could not be written.\n");
    return text;
}

std::string commandHelp (const Subcommand& command)
{
    return std::string (tr (command.usage)) + "\n" + tr (command.summary) + "\n" + tr (command.details);
}

// The subcommand named by the first words, the one with the most words when several fit.
const Subcommand* commandOf (const std::vector<std::string>& words)
{
    const Subcommand* found = nullptr;
    for (const auto& command : subcommands())
        if (command.words.size() <= words.size() && std::equal (command.words.begin(), command.words.end(), words.begin())
            && (found == nullptr || command.words.size() > found->words.size()))
            found = &command;
    return found;
}
} // namespace

int runCommandLine (const std::vector<std::string>& words, const Console& console)
{
    if (words.empty())
        return console.fail (exitcode::badArguments, tr ("no command given (zet-cli --help lists them)"));
    if (words.size() == 1 && (words[0] == "--help" || words[0] == "-h"))
    {
        console.print (programHelp());
        return exitcode::done;
    }
    const auto* command = commandOf (words);
    if (command == nullptr)
        return console.fail (exitcode::badArguments, withText (tr ("unknown command %s (zet-cli --help lists them)"), words[0]));
    const std::vector<std::string> rest (words.begin() + static_cast<std::ptrdiff_t> (command->words.size()), words.end());
    const auto parsed = parseArguments (rest, command->options, command->minimumPositionals, command->maximumPositionals);
    if (parsed.help)
    {
        console.print (commandHelp (*command));
        return exitcode::done;
    }
    if (! parsed.error.empty())
        return console.fail (exitcode::badArguments, joined (command->words) + ": " + parsed.error + " (" + tr (command->usage) + ")");
    return command->handler (parsed.arguments, console);
}
} // namespace cli
