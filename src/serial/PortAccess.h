#pragma once

// Whether this user may open a serial device for reading and writing, and if not,
// why and what to do about it. On Debian a USB serial adapter belongs to root and
// the group dialout (crw-rw----), so a user outside that group cannot open it.

#include <string>
#include <vector>

#include <sys/types.h>

namespace xserial
{
// What the decision needs to know of the device (from stat).
struct DeviceFacts
{
    bool present = false;
    uid_t owner = 0;
    gid_t group = 0;
    mode_t mode = 0;
    std::string groupName; // name of `group`, or its number when it has no name
};

// What the decision needs to know of the user.
struct UserFacts
{
    uid_t uid = 0;
    std::string name;
    std::vector<gid_t> activeGroups; // groups of this login session (the process's groups)
    std::vector<gid_t> memberGroups; // groups the user database gives the user now
};

enum class AccessVerdict
{
    allowed,
    absent,     // the device is not there (an adapter unplugged, a dangling link)
    joinGroup,  // the group may read and write it; the user is not in that group
    logInAgain, // the user was added to the group, but this session predates that
    refused,    // neither the user nor a group the user could join may open it
};

struct PortAccess
{
    AccessVerdict verdict = AccessVerdict::absent;
    std::string explanation; // one line for people: why, and what to do
};

// The pure decision, so that every case can be tested without the machine's devices or users.
PortAccess decidePortAccess (const std::string& device, const DeviceFacts& deviceFacts, const UserFacts& user);

DeviceFacts deviceFactsOf (const std::string& device); // stat(2) of the device (links followed)
UserFacts currentUserFacts();                          // getgroups(2) and the user database
// The answer for this process: access(2) has the last word (ACLs, security policies),
// the decision explains a refusal.
PortAccess portAccessFor (const std::string& device);
} // namespace xserial
