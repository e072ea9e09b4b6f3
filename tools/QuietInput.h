#pragma once

// Reading what the user types on the console tools' standard input: a line, and a
// secret (an access code) typed without being shown, the terminal's echo put back
// on every way out (also when the user interrupts: the shell is left with echo on).

#include <optional>
#include <string>

namespace zet::tools
{
// Whether standard input is a terminal (a console on Windows).
bool inputIsTerminal();
// Stops the terminal showing what is typed; false when it cannot.
bool turnEchoOff();
// Shows what is typed again (nothing when the echo was not turned off).
void restoreEcho();
// One line of standard input without its line end; nothing at its end.
std::optional<std::string> readLine();
// Asks on standard error and reads a line while the echo is off; the Enter the user
// presses is not shown either, so the line ends here.
std::optional<std::string> askQuietly (const char* prompt);
} // namespace zet::tools
