/*
 * Tells whether this user may open a serial port and, if not, what would help. portAccessFor
 * gathers the facts about device and user, lets decidePortAccess judge them by the mode bits
 * alone, then asks the system itself, whose yes has the last word. The user's groups are kept
 * twice, as the session holds them and as the user database lists them, because the difference
 * shows that a new login is enough.
 */
#ifndef _WIN32

#include "serial/PortAccess.h"

#include <algorithm>
#include <cstddef>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace xserial
{
namespace
{
constexpr mode_t readWrite (mode_t readBit, mode_t writeBit) { return readBit | writeBit; }

// Both bits must be there: mode 0640 does not grant the group read and write.
bool grants (mode_t mode, mode_t bits) { return (mode & bits) == bits; }

bool contains (const std::vector<gid_t>& groups, gid_t group)
{
    return std::find (groups.begin(), groups.end(), group) != groups.end();
}

std::string modeText (mode_t mode)
{
    std::string text = S_ISCHR (mode) ? "c" : "-";
    const char* letters = "rwxrwxrwx";
    // 0400 >> bit walks from the owner's read to the others' execute: a character device with mode
    // 0660 gives crw-rw----.
    for (int bit = 0; bit < 9; ++bit)
        text += (mode & (0400 >> bit)) != 0 ? letters[bit] : '-';
    return text;
}
} // namespace

PortAccess decidePortAccess (const std::string& device, const DeviceFacts& d, const UserFacts& user)
{
    if (! d.present)
        return { AccessVerdict::absent, "absent: " + device + " is not there (adapter unplugged?)" };

    // As in the kernel, only one class counts: owner, else group, else others, with no falling
    // back. An owner with mode 0060 is refused even as a member of the group.
    const bool mayOpen = user.uid == 0
                      || (user.uid == d.owner && grants (d.mode, readWrite (S_IRUSR, S_IWUSR)))
                      || (user.uid != d.owner && contains (user.activeGroups, d.group) && grants (d.mode, readWrite (S_IRGRP, S_IWGRP)))
                      || (user.uid != d.owner && ! contains (user.activeGroups, d.group) && grants (d.mode, readWrite (S_IROTH, S_IWOTH)));
    if (mayOpen)
        return { AccessVerdict::allowed, "access: yes" };

    const std::string where = device + " (" + modeText (d.mode) + ", group " + d.groupName + ")";
    if (user.uid != d.owner && grants (d.mode, readWrite (S_IRGRP, S_IWGRP)))
    {
        // The group has read and write here, so it cannot be among activeGroups, or mayOpen would
        // be true.
        if (contains (user.memberGroups, d.group))
            return { AccessVerdict::logInAgain,
                     "access: no - " + user.name + " was added to group " + d.groupName + " of " + where
                         + ", but this session started before that: log out and log in again (or restart)" };
        return { AccessVerdict::joinGroup,
                 "access: no - " + where + " is open to group " + d.groupName + " and " + user.name
                     + " is not in it: run  sudo usermod -aG " + d.groupName + " " + user.name
                     + "  then log out and log in again" };
    }
    // Left for devices such as root's with mode 0600, and for an owner whose own bits refuse:
    // joining the group would not help either.
    return { AccessVerdict::refused,
             "access: no - " + where + " is open neither to " + user.name + " nor to a group to join"
                 + ": ask the administrator to give it to group dialout (a udev rule)" };
}

DeviceFacts deviceFactsOf (const std::string& device)
{
    DeviceFacts facts;
    struct stat info
    {};
    if (::stat (device.c_str(), &info) != 0)
        return facts;
    facts.present = true;
    facts.owner = info.st_uid;
    facts.group = info.st_gid;
    facts.mode = info.st_mode;
    const group* entry = ::getgrgid (info.st_gid);
    facts.groupName = entry != nullptr ? entry->gr_name : std::to_string (info.st_gid);
    return facts;
}

UserFacts currentUserFacts()
{
    UserFacts user;
    user.uid = ::getuid();
    const passwd* account = ::getpwuid (user.uid);
    user.name = account != nullptr ? account->pw_name : std::to_string (user.uid);

    // getgroups() may leave out the primary group, so it goes in first; a duplicate does no harm,
    // as contains() only looks for a match.
    user.activeGroups.push_back (::getgid());
    const int count = ::getgroups (0, nullptr);
    if (count > 0)
    {
        std::vector<gid_t> groups (static_cast<std::size_t> (count));
        const int got = ::getgroups (count, groups.data());
        groups.resize (static_cast<std::size_t> (std::max (got, 0)));
        user.activeGroups.insert (user.activeGroups.end(), groups.begin(), groups.end());
    }

    if (account != nullptr)
    {
        // The database's view, which a usermod changes at once while the session's groups stay.
        int size = 64;
        std::vector<gid_t> groups (static_cast<std::size_t> (size));
        // With more than 64 groups the call fails and sets size to the number needed, say 70, for
        // the second try.
        if (::getgrouplist (account->pw_name, account->pw_gid, groups.data(), &size) < 0)
        {
            groups.resize (static_cast<std::size_t> (size));
            ::getgrouplist (account->pw_name, account->pw_gid, groups.data(), &size);
        }
        groups.resize (static_cast<std::size_t> (std::max (size, 0)));
        user.memberGroups = groups;
    }
    return user;
}

PortAccess portAccessFor (const std::string& device)
{
    const auto decision = decidePortAccess (device, deviceFactsOf (device), currentUserFacts());
    // access() checks the real ids, as getuid() and getgid() above do, and takes in ACLs that the
    // mode does not show.
    const bool systemAllows = ::access (device.c_str(), R_OK | W_OK) == 0;
    if (systemAllows)
        return { AccessVerdict::allowed, "access: yes" };
    if (decision.verdict == AccessVerdict::allowed)
        return { AccessVerdict::refused,
                 "access: no - the system refuses " + device + " although its mode allows it (an ACL or a security policy)" };
    return decision;
}
} // namespace xserial

#endif
