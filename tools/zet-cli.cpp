// The configurator without a window, for scripts and production lines: the
// subcommands (src/cli/Subcommands.cpp) on the same session, files and history
// as the configurator's. This main only connects them to the process: the
// language, the standard streams and the terminal.
//
//   zet-cli <command> [arguments]      zet-cli --help

#include "QuietInput.h"
#include "ToolTexts.h"
#include "cli/Subcommands.h"
#include "serial/xserial.h"

#include <cstdio>
#include <string>
#include <vector>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <io.h>
#include <windows.h>
#define isatty _isatty
#define fileno _fileno
#else
#include <unistd.h>
#endif

int main (int argc, char** argv)
{
    zet::tools::startTexts();
#ifdef _WIN32
    SetConsoleOutputCP (CP_UTF8); // adapter names and the terminal's texts come in UTF-8
#endif
    // Standard output holds the command's result only: a port that fails is told by its reason.
    xserial::setDiagnosticStream (nullptr);
    cli::Console console;
    console.inputIsTerminal = zet::tools::inputIsTerminal();
    console.errorIsTerminal = isatty (fileno (stderr)) != 0;
    console.askLine = [] (const std::string& prompt) {
        std::fprintf (stderr, "%s", prompt.c_str());
        std::fflush (stderr);
        return zet::tools::readLine();
    };
    console.askQuietly = [] (const std::string& prompt) -> std::optional<std::string> {
        if (! zet::tools::turnEchoOff())
            return std::nullopt;
        auto line = zet::tools::askQuietly (prompt.c_str());
        zet::tools::restoreEcho();
        return line;
    };
    return cli::runCommandLine (std::vector<std::string> (argv + 1, argv + argc), console);
}
