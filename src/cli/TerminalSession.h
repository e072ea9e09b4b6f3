#pragma once

#include "cli/Arguments.h"
#include "cli/Console.h"
#include "cli/LinkDriver.h"
#include "link/Setting.h"

#include <string>

namespace cli
{
// The name the history gives the entries zet-cli sends.
constexpr const char* programName = "zet-cli";

// How long a command waits for the terminal's first valid image unless --timeout says.
constexpr double defaultTimeoutSeconds = 5.0;

// A command's session with the terminal: the configurator's session (its history
// folder, its backups), naming zet-cli in the history, pumped by a LinkDriver.
struct TerminalSession
{
    TerminalSession();
    Settings session;
    LinkDriver driver { session };
};

// The seconds of --timeout (defaultTimeoutSeconds when not given); nothing when
// the text is no count of seconds.
std::optional<double> timeoutOf (const Arguments& arguments);

// Opens the port the text names ("COM3") and waits up to `timeoutSeconds` for a
// valid image. exitcode::done when one came; else the status to exit with, after
// one line on the console saying why (a wrong name, the port's failure as the
// configurator says it, no image in time).
int connect (TerminalSession& terminal, const std::string& portText, double timeoutSeconds, const Console& console);
} // namespace cli
