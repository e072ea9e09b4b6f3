#include "config/AccessCode.h"

#include "serial/SettingsFolder.h"

#include <sodium.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace adminaccess
{
namespace
{
bool sodiumReady()
{
    static const bool ready = sodium_init() >= 0;
    return ready;
}

bool fileExists (const std::string& path)
{
    struct stat st {};
    return ! path.empty() && ::lstat (path.c_str(), &st) == 0;
}

std::optional<std::string> readFirstLine (const std::string& path)
{
    std::ifstream in (path);
    std::string line;
    if (! in || ! std::getline (in, line))
        return std::nullopt;
    while (! line.empty() && (line.back() == '\r' || line.back() == ' '))
        line.pop_back();
    if (line.empty())
        return std::nullopt;
    return line;
}

std::string parentOf (const std::string& path)
{
    const auto slash = path.find_last_of ('/');
    return slash == std::string::npos ? std::string (".") : (slash == 0 ? std::string ("/") : path.substr (0, slash));
}

bool makeDirectories (const std::string& dir, mode_t mode)
{
    if (dir.empty() || fileExists (dir))
        return true;
    if (! makeDirectories (parentOf (dir), mode))
        return false;
    return ::mkdir (dir.c_str(), mode) == 0 || errno == EEXIST;
}

std::string systemError (const std::string& what)
{
    return what + ": " + std::strerror (errno);
}
} // namespace

AccessCodeLocations defaultAccessCodeLocations()
{
    return { "/etc/zet-configurator/access-code", zet::userSettingsFolder() + "/access-code" };
}

std::optional<std::string> readAccessCodeHash (const AccessCodeLocations& where)
{
    if (fileExists (where.systemFile))
        return readFirstLine (where.systemFile);
    if (fileExists (where.userFile))
        return readFirstLine (where.userFile);
    return std::nullopt;
}

bool accessCodeMatches (const std::string& entered, const std::optional<std::string>& storedHash)
{
    if (! storedHash.has_value() || ! sodiumReady())
        return false;
    return crypto_pwhash_str_verify (storedHash->c_str(), entered.data(), entered.size()) == 0;
}

bool isValidAccessCode (const std::string& code)
{
    if (code.size() != 4)
        return false;
    for (const char c : code)
        if (c < '0' || c > '9')
            return false;
    return true;
}

std::string hashAccessCode (const std::string& code)
{
    if (! sodiumReady())
        return {};
    char hashed[crypto_pwhash_STRBYTES] {};
    if (crypto_pwhash_str (hashed, code.data(), code.size(),
                           crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        return {};
    return hashed;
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
    const int fd = ::mkstemp (temp.data());
    if (fd < 0)
    {
        error = systemError ("cannot create a temporary file in " + dir);
        return false;
    }

    const std::string text = hash + "\n";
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
