#pragma once

// A test case of this test program run again in a child process: the program
// itself (/proc/self/exe) with only that (disabled) case chosen, the parent's
// environment with the given variables in place of the parent's of the same name,
// and the given file actions (nullptr: none).
// Returns the child's process id, or -1 when it could not be started.
#include <spawn.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace zet::test
{
inline pid_t startChildTest (const std::string& testName, const std::vector<std::string>& variables,
                             const posix_spawn_file_actions_t* actions = nullptr)
{
    std::vector<char*> environment;
    const auto given = [&variables] (const std::string& entry) {
        for (const auto& variable : variables)
            if (entry.compare (0, variable.find ('=') + 1, variable, 0, variable.find ('=') + 1) == 0)
                return true;
        return false;
    };
    for (char** entry = environ; *entry != nullptr; ++entry)
        if (! given (*entry))
            environment.push_back (*entry);
    for (const auto& entry : variables)
        environment.push_back (const_cast<char*> (entry.c_str()));
    environment.push_back (nullptr);
    std::string program = "/proc/self/exe", filter = "--gtest_filter=" + testName, alsoDisabled = "--gtest_also_run_disabled_tests";
    char* argv[] = { program.data(), filter.data(), alsoDisabled.data(), nullptr };
    pid_t child = -1;
    return posix_spawn (&child, program.c_str(), actions, nullptr, argv, environment.data()) == 0 ? child : -1;
}
} // namespace zet::test
