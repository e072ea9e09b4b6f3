// The command line of zet-cli: options, positionals, COM numbers, seconds, and the
// dispatch to the subcommands with its exit statuses.
#include "cli/Arguments.h"
#include "cli/ExitCodes.h"
#include "cli/Progress.h"
#include "cli/Subcommands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

// Every row is parsed with the same two options: --json stands alone, --timeout takes the next
// word as its value.
TEST (Arguments, SortsOptionsAndPositionalsOrSaysWhatIsWrong)
{
    const std::vector<cli::OptionRule> options { { "--json", false }, { "--timeout", true } };
    const struct
    {
        std::vector<std::string> words;
        // Compared only in rows without help or error; the empty lists in the other rows expect
        // nothing.
        std::vector<std::string> positionals;
        std::string timeout;
        bool json;
        bool help;
        // Empty when the words are accepted. Help also leaves it empty, even with the unknown
        // --bogus after it.
        std::string error;
    } cases[] = {
        { { "COM3" }, { "COM3" }, "", false, false, "" },
        { { "--json", "COM3", "--timeout", "2,5" }, { "COM3" }, "2,5", true, false, "" },
        { { "COM3", "--help", "--bogus" }, {}, "", false, true, "" },
        { { "COM3", "--bogus" }, {}, "", false, false, "unknown option --bogus" },
        { { "COM3", "--timeout" }, {}, "", false, false, "--timeout needs a value" },
        { { "COM3", "COM4" }, {}, "", false, false, "unexpected argument COM4" },
        { {}, {}, "", false, false, "arguments missing" },
    };
    for (const auto& c : cases)
    {
        // At least one and at most one positional: no words give "arguments missing", and COM4
        // after COM3 is unexpected.
        const auto parsed = cli::parseArguments (c.words, options, 1, 1);
        SCOPED_TRACE (c.error);
        EXPECT_EQ (parsed.help, c.help);
        EXPECT_EQ (parsed.error, c.error);
        if (! c.error.empty() || c.help)
            continue;
        EXPECT_EQ (parsed.arguments.positionals, c.positionals);
        EXPECT_EQ (parsed.arguments.has ("--json"), c.json);
        // An option not given reads as an empty string here, which is what the rows without
        // --timeout hold.
        EXPECT_EQ (parsed.arguments.value ("--timeout").value_or (""), c.timeout);
    }
}

TEST (Arguments, TakesComNumbersAndSecondsAsUsersWriteThem)
{
    // The prefix may be in either case, the number runs from 1 to 255 without a leading zero, and
    // nothing may follow it.
    EXPECT_EQ (cli::parseComPort ("COM3"), 3);
    EXPECT_EQ (cli::parseComPort ("com255"), 255);
    for (const char* wrong : { "COM0", "COM256", "COM03", "COM", "3", "COM3x", "/dev/ttyUSB0" })
        EXPECT_FALSE (cli::parseComPort (wrong).has_value()) << wrong;
    // Comma and point both mark the decimals. 2.5 and 0.5 have exact binary values, so plain
    // equality holds.
    EXPECT_EQ (cli::parseSeconds ("2,5"), 2.5);
    EXPECT_EQ (cli::parseSeconds ("0.5"), 0.5);
    for (const char* wrong : { "0", "-1", "abc", "1,2,3", "", "100000" })
        EXPECT_FALSE (cli::parseSeconds (wrong).has_value()) << wrong;
}

TEST (Progress, TheBarShowsTheShareDone)
{
    EXPECT_EQ (cli::progressBarText ("x", 0.0, 10), "x [..........]   0 %");
    // Both figures are cut, not rounded: 0.456 of 10 cells is 4.56, drawn as 4, and 45.6 % is
    // shown as 45.
    EXPECT_EQ (cli::progressBarText ("x", 0.456, 10), "x [####......]  45 %");
    EXPECT_EQ (cli::progressBarText ("x", 1.0, 10), "x [##########] 100 %");
    // Shares outside 0 to 1 are held to the ends, so 7.0 draws a full bar and -1.0 an empty one.
    EXPECT_EQ (cli::progressBarText ("x", 7.0, 4), "x [####] 100 %");
    EXPECT_EQ (cli::progressBarText ("x", -1.0, 4), "x [....]   0 %");
}

namespace
{
// What a command line gives: its status and what went to each stream.
struct Outcome
{
    int status;
    std::string out, err;
};

std::string contentsOf (std::FILE* file)
{
    std::string text;
    // The file was just written and its position is at the end; the rewind also allows the change
    // from writing to reading.
    std::rewind (file);
    // c is an int so that a byte 0xFF stays distinct from EOF.
    for (int c; (c = std::fgetc (file)) != EOF;)
        text += static_cast<char> (c);
    return text;
}

// Runs the command line inside the test process, with temporary files in place of the two output
// streams.
Outcome runWords (const std::vector<std::string>& words)
{
    cli::Console console;
    console.out = std::tmpfile();
    console.err = std::tmpfile();
    // Braced initializers are evaluated left to right, so the command has finished before either
    // file is read.
    Outcome outcome { cli::runCommandLine (words, console), contentsOf (console.out), contentsOf (console.err) };
    std::fclose (console.out);
    std::fclose (console.err);
    return outcome;
}
} // namespace

TEST (Subcommands, BadCommandLinesGiveOneErrorLineAndStatusTwo)
{
    const std::vector<std::vector<std::string>> wrong {
        {},
        { "frobnicate" },
    };
    for (const auto& words : wrong)
    {
        const auto outcome = runWords (words);
        EXPECT_EQ (outcome.status, cli::exitcode::badArguments);
        EXPECT_EQ (outcome.out, "");
        // rfind with position 0 matches only at the start, so the line must begin with the
        // program's name.
        EXPECT_EQ (outcome.err.rfind ("zet-cli: ", 0), 0u) << outcome.err;
        EXPECT_EQ (std::count (outcome.err.begin(), outcome.err.end(), '\n'), 1) << outcome.err;
    }
    const auto help = runWords ({ "--help" });
    EXPECT_EQ (help.status, cli::exitcode::done);
    EXPECT_NE (help.out.find ("usage: zet-cli <command>"), std::string::npos);
    // The list comes from the program's own table, so a new subcommand missing from the help fails
    // here.
    for (const auto& command : cli::subcommands())
        EXPECT_NE (help.out.find (command.words[0]), std::string::npos) << command.words[0];
    // This list is written by hand; a new exit status is checked only once it is added. The number
    // must follow a space or line break and be followed by a space, so 1 isn't found inside 12.
    for (const int status : { cli::exitcode::done, cli::exitcode::notConfirmed, cli::exitcode::badArguments, cli::exitcode::portTrouble,
                              cli::exitcode::noImage, cli::exitcode::fileNotWritten, cli::exitcode::journalBegunAgain })
        EXPECT_TRUE (help.out.find (" " + std::to_string (status) + " ") != std::string::npos || help.out.find ("\n" + std::to_string (status) + " ") != std::string::npos)
            << "exit status " << status << " is listed\n"
            << help.out;
}

TEST (Progress, ABarIsDrawnOnATerminalOnly)
{
    for (const bool terminal : { false, true })
    {
        cli::Console console;
        console.err = std::tmpfile();
        // Set by hand, since a temporary file is no terminal; the bar must go by this flag.
        console.errorIsTerminal = terminal;
        {
            // The inner block destroys the bar before the file is read, so anything it writes on
            // ending is included.
            cli::ProgressBar bar (console, "x");
            bar.show (0.5);
        }
        const auto drawn = contentsOf (console.err);
        std::fclose (console.err);
        EXPECT_EQ (drawn.find ("x [") != std::string::npos, terminal) << drawn;
    }
}
