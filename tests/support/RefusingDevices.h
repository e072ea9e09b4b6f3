#pragma once

// What a COM link may lead to that refuses to be opened as a port, made for real in a
// folder: a plain file, a file nobody may open, and a terminal another opener holds
// with TIOCEXCL (open to everybody, so that only that flag keeps an ordinary user out).

#include "support/Pty.h"

#include <filesystem>
#include <fstream>
#include <string>

#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>

namespace zet::test
{
struct RefusingDevices
{
    explicit RefusingDevices (const std::string& folder) : plainFile (folder + "/plain"), lockedFile (folder + "/locked")
    {
        std::ofstream (plainFile) << "not a port\n";
        std::ofstream (lockedFile) << "nobody may open this\n";
        std::filesystem::permissions (lockedFile, std::filesystem::perms::none);
        held = exclusivePty.isOpen() && ioctl (exclusivePty.slaveFd(), TIOCEXCL) == 0 && fchmod (exclusivePty.slaveFd(), 0666) == 0;
    }

    // An account without privileges must reach the folder to meet the refusal of the device itself.
    static void letOthersThrough (const std::string& folder)
    {
        namespace fs = std::filesystem;
        fs::permissions (folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read
                                     | fs::perms::others_exec);
    }

    Pty exclusivePty;
    const std::string plainFile, lockedFile;
    bool held = false; // the terminal is held exclusively
};
} // namespace zet::test
