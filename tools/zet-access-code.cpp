// Sets the configurator's administrator access code. The code is read from
// standard input (never from the command line, where other users could see it)
// and stored as a salted hash.
#include "config/AccessCode.h"

#include <cstring>
#include <iostream>
#include <string>
#include <unistd.h>

namespace
{
void printUsage (const adminaccess::AccessCodeLocations& defaults)
{
    std::cout << "Usage: zet-access-code [--system | --file PATH]\n"
                 "Reads a 4-digit access code from standard input and stores its salted hash.\n"
                 "  (default)    the per-user setting, readable by this user alone:\n"
                 "               " << defaults.userFile << "\n"
                 "  --system     the machine-wide setting (root or an administrator only; it wins\n"
                 "               over every per-user setting):\n"
                 "               " << defaults.systemFile << "\n"
                 "  --file PATH  another file (for tests and packaging)\n"
                 "Example: printf '1234\\n' | zet-access-code\n";
}
} // namespace

int main (int argc, char** argv)
{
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
            std::cerr << "zet-access-code: unknown argument '" << arg << "' (the code is read from standard input)\n";
            printUsage (defaults);
            return 2;
        }
    }

    if (isatty (STDIN_FILENO))
        std::cerr << "Access code (4 digits): " << std::flush;

    std::string code;
    if (! std::getline (std::cin, code))
    {
        std::cerr << "zet-access-code: no code on standard input\n";
        return 2;
    }
    if (! code.empty() && code.back() == '\r')
        code.pop_back();
    if (! adminaccess::isValidAccessCode (code))
    {
        std::cerr << "zet-access-code: the access code must be exactly 4 decimal digits; nothing was changed\n";
        return 2;
    }

    const std::string hash = adminaccess::hashAccessCode (code);
    std::string error;
    if (hash.empty() || ! adminaccess::writeAccessCodeHash (path, hash, systemWide, error))
    {
        std::cerr << "zet-access-code: " << (hash.empty() ? std::string ("hashing failed") : error) << "\n";
        return 1;
    }
    std::cout << "Access code stored in " << path << "\n";
    return 0;
}
