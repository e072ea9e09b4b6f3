// Sets the configurator's administrator access code. The code is read from
// standard input (never from the command line, where other users could see it)
// and stored as a salted hash. On a terminal it is asked for twice without being
// shown; from a pipe one line is read.
#include "ToolTexts.h"
#include "config/AccessCode.h"

#include <csignal>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <termios.h>
#include <unistd.h>
#endif

using zet::tools::tr;

namespace
{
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

// The terminal's settings while the code is typed without echo, put back on every way out
// (also when the user interrupts: the shell is left with echo on).
#ifdef _WIN32
DWORD savedConsoleMode = 0;
volatile LONG echoIsOff = 0;

bool isTerminal()
{
    DWORD mode = 0;
    return GetConsoleMode (GetStdHandle (STD_INPUT_HANDLE), &mode) != FALSE;
}

void restoreEcho()
{
    if (InterlockedExchange (&echoIsOff, 0) != 0)
        SetConsoleMode (GetStdHandle (STD_INPUT_HANDLE), savedConsoleMode);
}

BOOL WINAPI restoreEchoOnInterrupt (DWORD)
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
struct termios savedTerminal
{};
volatile std::sig_atomic_t echoIsOff = 0;

bool isTerminal()
{
    return isatty (STDIN_FILENO) != 0;
}

void restoreEcho()
{
    if (echoIsOff != 0)
        ::tcsetattr (STDIN_FILENO, TCSAFLUSH, &savedTerminal);
    echoIsOff = 0;
}

void restoreEchoAndLeave (int signal)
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

enum class Entry
{
    code,
    none,
    mismatch,
    noEcho
};

// From a terminal: twice, not shown, both the same. From anything else: one line.
Entry readCode (std::string& code)
{
    if (! isTerminal())
    {
        const auto line = readLine();
        code = line.value_or ("");
        return line.has_value() ? Entry::code : Entry::none;
    }
    if (! turnEchoOff())
        return Entry::noEcho;
    const auto first = askQuietly (tr ("Access code (4 digits, not shown): "));
    const auto second = first.has_value() && adminaccess::isValidAccessCode (*first) ? askQuietly (tr ("The same code again: ")) : first;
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
    if (written != defaults.userFile)
        return;
    if (adminaccess::machineWideFileCounts (defaults))
        std::cout << tr ("A machine-wide code is set in ") << defaults.systemFile
                  << tr (": it overrides this personal code, which counts only while there is no machine-wide code.\n");
    else
        std::cout << tr ("No machine-wide code is set on this machine: this personal code counts for this user.\n"
                         "Set the machine-wide code (zet-access-code --system as administrator), or every user may\n"
                         "set a code of his own and get administrator mode.\n");
}
} // namespace

int main (int argc, char** argv)
{
    zet::tools::startTexts();
    const auto defaults = adminaccess::defaultAccessCodeLocations();
    std::string path = defaults.userFile;
    bool systemWide = false;

    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if (arg == "--system")
        {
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
            std::cerr << "zet-access-code: " << tr ("unknown argument") << " '" << arg << "' " << tr ("(the code is read from standard input)") << "\n";
            printUsage (defaults);
            return 2;
        }
    }

    std::string code;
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
    if (! adminaccess::isValidAccessCode (code))
    {
        std::cerr << "zet-access-code: " << tr ("the access code must be exactly 4 decimal digits; nothing was changed") << "\n";
        return 2;
    }

    const std::string hash = adminaccess::hashAccessCode (code);
    std::string error;
    if (hash.empty() || ! adminaccess::writeAccessCodeHash (path, hash, systemWide, error))
    {
        std::cerr << "zet-access-code: " << (hash.empty() ? std::string (tr ("hashing failed")) : error) << "\n";
        return 1;
    }
    std::cout << tr ("Access code stored in ") << path << "\n";
    reportWhatCounts (path, systemWide, defaults);
    return 0;
}
