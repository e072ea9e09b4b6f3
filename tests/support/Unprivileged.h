#pragma once

// Runs a stretch of a test without root's privileges. Root opens any file whatever
// its permissions and any terminal whatever TIOCEXCL says, so the refusals an
// ordinary user meets are made real by taking the effective user and group of the
// account "nobody" for the object's lifetime (the real user stays root, so the
// privileges come back). The change holds for every thread of the process. For a
// test not run as root nothing changes: the refusals are already real for it.

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/types.h>
#include <unistd.h>

namespace zet::test
{
class Unprivileged
{
public:
    Unprivileged()
    {
        if (geteuid() != 0)
            return;
        const passwd* account = getpwnam ("nobody");
        if (account == nullptr)
        {
            ADD_FAILURE() << "the account nobody is missing: the refusals cannot be made as root";
            return;
        }
        changed = true;
        EXPECT_EQ (setegid (account->pw_gid), 0) << "cannot take the effective group of nobody";
        EXPECT_EQ (seteuid (account->pw_uid), 0) << "cannot take the effective user nobody";
    }

    ~Unprivileged()
    {
        if (! changed)
            return;
        EXPECT_EQ (seteuid (0), 0);
        EXPECT_EQ (setegid (0), 0);
    }

    Unprivileged (const Unprivileged&) = delete;
    Unprivileged& operator= (const Unprivileged&) = delete;

private:
    bool changed = false;
};
} // namespace zet::test
