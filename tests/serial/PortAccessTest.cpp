// Whether a user may open a serial device: the decision on stat data and group lists
// for every case, and the real system calls on files with chosen owners and modes,
// also as an unprivileged user when the tests run as root.
#include "serial/PortAccess.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace
{
using xserial::AccessVerdict;

// The decision test passes these ids as plain data, so no such account or group has to exist on
// the machine.
constexpr uid_t ivan = 1000;
constexpr gid_t ivanGroup = 1000;
constexpr gid_t dialout = 20;
constexpr gid_t tty = 5;

// Facts of a present character device; S_IFCHR is what puts the leading c in "crw-rw----". The
// group name does not follow the group id, so a case with another group passes its own name.
xserial::DeviceFacts device (uid_t owner, gid_t group, mode_t permissions, const char* groupName = "dialout")
{
    return { true, owner, group, static_cast<mode_t> (S_IFCHR | permissions), groupName };
}

// The active groups are those the session runs with, the member groups those the account is listed
// in. They differ between being added to a group and the next login, which is the logInAgain case.
xserial::UserFacts user (uid_t uid, std::vector<gid_t> active, std::vector<gid_t> member)
{
    return { uid, uid == 0 ? "root" : "ivan", std::move (active), std::move (member) };
}

// Unix applies one permission class: owner, else group, else others. So 0460 refuses its owner
// even as a member of dialout, and 0606 refuses a group member although others may read and write.
// The path is used only as text here.
TEST (PortAccess, DecisionForEachOwnerGroupAndModeCase)
{
    struct Case
    {
        const char* what;
        xserial::DeviceFacts device;
        xserial::UserFacts user;
        AccessVerdict verdict;
        // Fragments that must all occur in the explanation; an empty list leaves only the verdict
        // and the single line to check.
        std::vector<std::string> explanationHas;
    };
    const Case cases[] = {
        { "USB adapter, user in dialout", device (0, dialout, 0660), user (ivan, { ivanGroup, dialout }, { ivanGroup, dialout }), AccessVerdict::allowed, { "access: yes" } },
        { "USB adapter, user not in dialout", device (0, dialout, 0660), user (ivan, { ivanGroup }, { ivanGroup }), AccessVerdict::joinGroup, { "sudo usermod -aG dialout ivan", "log in again", "crw-rw----", "/dev/ttyUSB0" } },
        { "added to dialout, not logged in again", device (0, dialout, 0660), user (ivan, { ivanGroup }, { ivanGroup, dialout }), AccessVerdict::logInAgain, { "was added to group dialout", "log out and log in again" } },
        { "root opens anything", device (0, 0, 0600, "root"), user (0, { 0 }, { 0 }), AccessVerdict::allowed, {} },
        { "owner with read and write", device (ivan, tty, 0620, "tty"), user (ivan, { ivanGroup }, { ivanGroup }), AccessVerdict::allowed, {} },
        { "owner without write: the owner bits rule", device (ivan, dialout, 0460), user (ivan, { dialout }, { dialout }), AccessVerdict::refused, { "r--rw----" } },
        { "group may only read", device (0, dialout, 0640), user (ivan, { ivanGroup }, { ivanGroup }), AccessVerdict::refused, { "group to join", "udev" } },
        { "open to everybody", device (0, dialout, 0666), user (ivan, { ivanGroup }, { ivanGroup }), AccessVerdict::allowed, {} },
        { "group member: other bits do not apply", device (0, dialout, 0606), user (ivan, { dialout }, { dialout }), AccessVerdict::refused, {} },
        { "root only", device (0, 0, 0600, "root"), user (ivan, { ivanGroup }, { ivanGroup }), AccessVerdict::refused, { "crw-------" } },
        { "unplugged", xserial::DeviceFacts {}, user (ivan, { ivanGroup }, { ivanGroup }), AccessVerdict::absent, { "not there" } },
    };
    for (const auto& c : cases)
    {
        const auto access = xserial::decidePortAccess ("/dev/ttyUSB0", c.device, c.user);
        EXPECT_EQ (access.verdict, c.verdict) << c.what;
        EXPECT_EQ (access.explanation.find ('\n'), std::string::npos) << c.what << ": one line";
        for (const auto& part : c.explanationHas)
            EXPECT_NE (access.explanation.find (part), std::string::npos) << c.what << ": " << access.explanation;
    }
}

// Files with chosen owners, groups and modes in a folder everybody may enter.
class DeviceFiles
{
public:
    // Without search permission on the folder, the unprivileged child could not reach the files,
    // whatever their own modes.
    DeviceFiles() { ::chmod (folder.c_str(), 0755); }

    std::string add (const std::string& name, uid_t owner, gid_t group, mode_t mode) const
    {
        const auto path = folder + "/" + name;
        // A regular file of one byte stands in for the device. Its creation mode depends on the
        // umask, so chmod sets the exact one afterwards.
        std::ofstream (path).put ('\0');
        EXPECT_EQ (::chown (path.c_str(), owner, group), 0);
        EXPECT_EQ (::chmod (path.c_str(), mode), 0);
        return path;
    }

    // Must stay declared before folder, which is initialised from it; members are initialised in
    // declaration order.
    const zet::test::ScratchFolder scratch { "zet-access" };
    const std::string folder = scratch.path.string();
};

TEST (PortAccess, TheCallingUsersOwnFilesAndAMissingDevice)
{
    DeviceFiles files;
    // Giving a file to its present owner and group needs no privilege, so this test also runs
    // without root.
    const auto own = files.add ("own", ::getuid(), ::getgid(), 0600);
    EXPECT_EQ (xserial::portAccessFor (own).verdict, AccessVerdict::allowed);
    EXPECT_EQ (xserial::portAccessFor (files.folder + "/unplugged").verdict, AccessVerdict::absent);

    const auto facts = xserial::deviceFactsOf (own);
    EXPECT_TRUE (facts.present);
    EXPECT_EQ (facts.owner, ::getuid());
    // The mask drops the file type bits, leaving the permissions to compare.
    EXPECT_EQ (facts.mode & 0777, 0600u);
    EXPECT_FALSE (facts.groupName.empty());
}

// As the unprivileged user nobody (only possible when the tests run as root): the real
// stat, getgroups and access calls give the verdicts a user without dialout would get.
TEST (PortAccess, AnUnprivilegedUserGetsTheVerdictsTheModesGive)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to become another user";
    // The number of dialout varies between machines, so the real one is looked up.
    const group* dialoutEntry = ::getgrnam ("dialout");
    if (dialoutEntry == nullptr)
        GTEST_SKIP() << "no group dialout on this machine";
    constexpr uid_t nobody = 65534;
    constexpr gid_t nogroup = 65534;

    DeviceFiles files;
    struct Case
    {
        std::string path;
        AccessVerdict verdict;
    };
    // Built before the fork: only root may give files to other owners, and parent and child then
    // share the same order of cases.
    const std::vector<Case> cases = {
        { files.add ("usb-dialout", 0, dialoutEntry->gr_gid, 0660), AccessVerdict::joinGroup },
        { files.add ("usb-nogroup", 0, nogroup, 0660), AccessVerdict::allowed },
        { files.add ("root-only", 0, 0, 0600), AccessVerdict::refused },
        { files.add ("everybody", 0, 0, 0666), AccessVerdict::allowed },
        { files.add ("owned", nobody, 0, 0600), AccessVerdict::allowed },
        { files.folder + "/unplugged", AccessVerdict::absent },
    };

    // The child cannot regain root after setuid, so the switch happens in a separate process. It
    // returns one byte per case through this pipe and leaves with _exit, which runs no destructors
    // and so keeps the scratch folder for the parent.
    int pipeEnds[2];
    ASSERT_EQ (::pipe (pipeEnds), 0);
    const pid_t child = ::fork();
    ASSERT_GE (child, 0);
    if (child == 0)
    {
        ::close (pipeEnds[0]);
        // The order matters: once setuid has given up root, changing the groups would be refused.
        // Emptying the supplementary groups drops those inherited from root, so usb-nogroup is
        // allowed through the primary group alone.
        if (::setgroups (0, nullptr) != 0 || ::setgid (nogroup) != 0 || ::setuid (nobody) != 0)
            ::_exit (3);
        for (const auto& c : cases)
        {
            const auto verdict = static_cast<char> (xserial::portAccessFor (c.path).verdict);
            if (::write (pipeEnds[1], &verdict, 1) != 1)
                ::_exit (4);
        }
        ::_exit (0);
    }
    ::close (pipeEnds[1]);
    std::string verdicts;
    char verdict = 0;
    // The read returns 0 only when no write end is open any more, which is why the parent closed
    // its own copy first.
    while (::read (pipeEnds[0], &verdict, 1) == 1)
        verdicts += verdict;
    ::close (pipeEnds[0]);
    int status = 0;
    ASSERT_EQ (::waitpid (child, &status, 0), child);
    ASSERT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0) << "the child could not become nobody";
    // A shorter answer must stop the test here, because the loop below indexes verdicts by case
    // number.
    ASSERT_EQ (verdicts.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ (static_cast<AccessVerdict> (verdicts[i]), cases[i].verdict) << cases[i].path;
}
} // namespace
