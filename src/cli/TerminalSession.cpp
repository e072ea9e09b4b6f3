/*
 * Sets up a session for a command and brings it to its first valid image. connect checks the
 * port's name, opens it and waits, and each of these steps has its own exit status.
 */
#include "cli/TerminalSession.h"

#include "ToolTexts.h"
#include "cli/ExitCodes.h"
#include "history/HistoryStore.h"
#include "platform/SteadyClock.h"

#include <cmath>
#include <memory>

using zet::tools::tr;

namespace cli
{
TerminalSession::TerminalSession()
{
    session.historyStore = std::make_unique<history::Store> (history::Store::defaultFolder());
    session.programName = programName;
}

std::optional<double> timeoutOf (const Arguments& arguments)
{
    const auto given = arguments.value ("--timeout");
    // A missing option gives the default, but a malformed one gives nothing, so the caller can
    // tell the two apart.
    return given ? parseSeconds (*given) : std::optional<double> (defaultTimeoutSeconds);
}

int connect (TerminalSession& terminal, const std::string& portText, double timeoutSeconds, const Console& console)
{
    const auto number = parseComPort (portText);
    if (! number)
        return console.fail (exitcode::badArguments, withText (tr ("%s is no port name: write COM1 to COM255"), portText));
    // Read before opening, so the time spent on opening counts towards the timeout.
    const int64_t opened = zet::steadyMilliseconds();
    if (! terminal.driver.open (*number))
        return console.fail (exitcode::portTrouble, terminal.driver.failureText());
    // Rounded up to whole milliseconds, so a tiny positive timeout such as 0.0004 s becomes 1 ms
    // and not 0.
    const int64_t deadline = opened + static_cast<int64_t> (std::ceil (timeoutSeconds * 1000));
    if (! terminal.driver.waitForValidImage (deadline))
        return console.fail (exitcode::noImage, withText (tr ("%s: no valid image from the terminal in time"), portText));
    return exitcode::done;
}
} // namespace cli
