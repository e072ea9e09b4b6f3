/*
 * Names the two access code files and replaces one of them with a new hash. Writing makes the
 * missing folders, fills and syncs a temporary file beside the target, then renames it over the
 * target, so a reader finds either the old file or the new one. Failed system calls are reported
 * through errno, and a temporary file left by a failure is removed.
 */
#include "config/AccessCode.h"
#include "config/AccessCodeFile.h"

#ifndef _WIN32

#include "platform/SettingsFolder.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

// The access code files on POSIX systems: /etc/zet-configurator/access-code (mode
// 0644, written by root) and access-code (mode 0600) in the per-user settings folder.

namespace adminaccess
{
namespace
{
// "/etc/x" gives "/etc", "/x" gives "/" and a bare "x" gives ".", so the recursion in
// makeDirectories ends at a folder that exists.
std::string parentOf (const std::string& path)
{
    const auto slash = path.find_last_of ('/');
    return slash == std::string::npos ? std::string (".") : (slash == 0 ? std::string ("/") : path.substr (0, slash));
}

bool makeDirectories (const std::string& dir, mode_t mode)
{
    struct stat st
    {};
    if (dir.empty() || ::lstat (dir.c_str(), &st) == 0)
        return true;
    if (! makeDirectories (parentOf (dir), mode))
        return false;
    // Another process may make the folder after the lstat above, so EEXIST counts as success.
    return ::mkdir (dir.c_str(), mode) == 0 || errno == EEXIST;
}

std::string systemError (const std::string& what)
{
    return what + ": " + std::strerror (errno);
}
} // namespace

AccessCodeLocations defaultAccessCodeLocations()
{
    return { zet::machineSettingsFolder() + "/access-code", zet::userSettingsFolder() + "/access-code" };
}

bool systemFileIsTrusted (const std::string&)
{
    return true;
}

bool writeAccessCodeHash (const std::string& path, const std::string& hash, bool systemWide, std::string& error)
{
    const mode_t fileMode = systemWide ? 0644 : 0600;
    const std::string dir = parentOf (path);
    if (! makeDirectories (dir, systemWide ? 0755 : 0700))
    {
        error = systemError ("cannot create folder " + dir);
        return false;
    }

    std::string temp = path + ".XXXXXX";
    // mkstemp writes the real name over the X's, so temp must be writable and names the file from
    // here on.
    const int fd = ::mkstemp (temp.data());
    if (fd < 0)
    {
        error = systemError ("cannot create a temporary file in " + dir);
        return false;
    }

    const std::string text = hash + "\n";
    // mkstemp creates the file for its owner alone; fchmod sets the final mode, which the umask
    // does not narrow.
    bool ok = ::fchmod (fd, fileMode) == 0;
    ok = ok && ::write (fd, text.data(), text.size()) == static_cast<ssize_t> (text.size());
    ok = ok && ::fsync (fd) == 0;
    if (! ok)
        error = systemError ("cannot write " + temp);
    if (::close (fd) != 0 && ok)
    {
        ok = false;
        error = systemError ("cannot write " + temp);
    }
    if (ok && ::rename (temp.c_str(), path.c_str()) != 0)
    {
        ok = false;
        error = systemError ("cannot replace " + path);
    }
    if (! ok)
        ::unlink (temp.c_str());
    return ok;
}
} // namespace adminaccess

#endif
