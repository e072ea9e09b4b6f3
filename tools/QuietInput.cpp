#include "QuietInput.h"

#include <csignal>
#include <iostream>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <termios.h>
#include <unistd.h>
#endif

namespace zet::tools
{
// The terminal's settings while the code is typed without echo, put back on every way out
// (also when the user interrupts: the shell is left with echo on).
#ifdef _WIN32
namespace
{
DWORD savedConsoleMode = 0;
volatile LONG echoIsOff = 0;
} // namespace

bool inputIsTerminal()
{
    DWORD mode = 0;
    return GetConsoleMode (GetStdHandle (STD_INPUT_HANDLE), &mode) != FALSE;
}

void restoreEcho()
{
    if (InterlockedExchange (&echoIsOff, 0) != 0)
        SetConsoleMode (GetStdHandle (STD_INPUT_HANDLE), savedConsoleMode);
}

static BOOL WINAPI restoreEchoOnInterrupt (DWORD)
{
    restoreEcho();
    return FALSE; // the default handler ends the program
}

bool turnEchoOff()
{
    const HANDLE input = GetStdHandle (STD_INPUT_HANDLE);
    if (GetConsoleMode (input, &savedConsoleMode) == FALSE)
        return false;
    SetConsoleCtrlHandler (restoreEchoOnInterrupt, TRUE);
    echoIsOff = 1;
    if (SetConsoleMode (input, savedConsoleMode & ~static_cast<DWORD> (ENABLE_ECHO_INPUT)) != FALSE)
        return true;
    echoIsOff = 0;
    return false;
}
#else
namespace
{
struct termios savedTerminal
{};
volatile std::sig_atomic_t echoIsOff = 0;
} // namespace

bool inputIsTerminal()
{
    return isatty (STDIN_FILENO) != 0;
}

void restoreEcho()
{
    if (echoIsOff != 0)
        ::tcsetattr (STDIN_FILENO, TCSAFLUSH, &savedTerminal);
    echoIsOff = 0;
}

static void restoreEchoAndLeave (int signal)
{
    restoreEcho();
    ::signal (signal, SIG_DFL);
    ::raise (signal);
}

bool turnEchoOff()
{
    if (::tcgetattr (STDIN_FILENO, &savedTerminal) != 0)
        return false;
    for (const int signal : { SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP })
        ::signal (signal, restoreEchoAndLeave);
    struct termios quiet = savedTerminal;
    quiet.c_lflag &= static_cast<tcflag_t> (~(ECHO | ECHOE | ECHOK | ECHONL));
    echoIsOff = 1;
    if (::tcsetattr (STDIN_FILENO, TCSAFLUSH, &quiet) == 0)
        return true;
    echoIsOff = 0;
    return false;
}
#endif

std::optional<std::string> readLine()
{
    std::string line;
    if (! std::getline (std::cin, line))
        return std::nullopt;
    if (! line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

// Asks on the terminal without showing what is typed; the Enter the user presses is not
// shown either, so the line ends here.
std::optional<std::string> askQuietly (const char* prompt)
{
    std::cerr << prompt << std::flush;
    const auto line = readLine();
    std::cerr << "\n";
    return line;
}

} // namespace zet::tools
