#pragma once

// zet-cli as the tests run it: the real program as a child process, in a
// settings folder of the test's own (its port folder, history, backups and
// access code), in English, against the terminal simulator on a pseudo-terminal.
#include "config/AccessCode.h"
#include "history/History.h"
#include "support/Pty.h"
#include "support/ScratchFolder.h"
#include "support/Simulator.h"
#include "support/Wait.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace zet::test
{
inline std::string contentsOf (const std::filesystem::path& file)
{
    std::ifstream in (file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A settings folder of the test's own: zet-cli finds its ports, history, backups and code there.
struct CliFolder
{
    static constexpr int simulatorPort = 4;
    static constexpr const char* accessCode = "1234";

    CliFolder()
    {
        std::filesystem::create_directories (portsDir());
        std::string error;
        EXPECT_TRUE (adminaccess::writeAccessCodeHash (settings() + "/access-code", adminaccess::hashAccessCode (accessCode), false, error)) << error;
        std::ofstream (codeFile()) << accessCode << "\n";
        std::ofstream (wrongCodeFile()) << "4321\n";
    }

    std::string settings() const { return scratch.file ("config/zet-configurator"); }
    std::string portsDir() const { return settings() + "/ports"; }
    std::string codeFile() const { return scratch.file ("code"); }
    std::string wrongCodeFile() const { return scratch.file ("wrong-code"); }

    TerminalSimulator simulator (std::vector<std::string> arguments = {}) const
    {
        return TerminalSimulator (simulatorProgram(), portsDir(), simulatorPort, std::move (arguments));
    }

    struct Run
    {
        int status = -1;
        std::string out, err;
    };

    // A zet-cli that runs: its process and the files its outputs go to.
    struct Child
    {
        pid_t pid = -1;
        std::string out, err;

        std::string outText() const { return contentsOf (out); }
        std::string errText() const { return contentsOf (err); }
        // Its exit status once it has ended, within timeoutMs; -1 when it ended by a
        // signal, or did not end in time (then it is killed and the test fails).
        int waitForExit (int timeoutMs = 3 * patientMs)
        {
            int status = 0;
            const bool ended = waitUntil ([&] { return ::waitpid (pid, &status, WNOHANG) == pid; }, timeoutMs, 5);
            if (! ended)
            {
                ::kill (pid, SIGKILL);
                ::waitpid (pid, &status, 0);
                ADD_FAILURE() << "zet-cli did not end";
            }
            pid = -1;
            return ended && WIFEXITED (status) ? WEXITSTATUS (status) : -1;
        }
        Child() = default;
        Child (const Child&) = delete;
        Child& operator= (const Child&) = delete;
        Child (Child&& other) noexcept : pid (other.pid), out (std::move (other.out)), err (std::move (other.err)) { other.pid = -1; }
        Child& operator= (Child&& other) noexcept
        {
            end();
            std::swap (pid, other.pid);
            out = std::move (other.out);
            err = std::move (other.err);
            return *this;
        }
        ~Child() { end(); }

    private:
        void end()
        {
            if (pid > 0)
            {
                ::kill (pid, SIGKILL);
                ::waitpid (pid, nullptr, 0);
            }
            pid = -1;
        }
    };

    // zet-cli with these arguments started, its standard input `input` (a file or a terminal).
    Child start (const std::vector<std::string>& arguments, const std::string& input = "/dev/null") const
    {
        Child child;
        child.out = scratch.file ("out-" + std::to_string (++runs));
        child.err = scratch.file ("err-" + std::to_string (runs));
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_addopen (&actions, 0, input.c_str(), O_RDWR | O_NOCTTY, 0);
        posix_spawn_file_actions_addopen (&actions, 1, child.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen (&actions, 2, child.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        std::vector<std::string> words { ZET_BINARY_DIR "/zet-cli" };
        words.insert (words.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (auto& word : words)
            argv.push_back (word.data());
        argv.push_back (nullptr);
        std::vector<std::string> variables { "XDG_CONFIG_HOME=" + scratch.file ("config"), "LC_ALL=C" };
        std::vector<char*> environment;
        for (char** entry = environ; *entry != nullptr; ++entry)
            if (std::string (*entry).rfind ("XDG_CONFIG_HOME=", 0) != 0 && std::string (*entry).rfind ("LC_ALL=", 0) != 0
                && std::string (*entry).rfind ("LANGUAGE=", 0) != 0)
                environment.push_back (*entry);
        for (auto& variable : variables)
            environment.push_back (variable.data());
        environment.push_back (nullptr);
        const bool started = posix_spawn (&child.pid, argv[0], &actions, nullptr, argv.data(), environment.data()) == 0;
        posix_spawn_file_actions_destroy (&actions);
        EXPECT_TRUE (started);
        if (! started)
            child.pid = -1;
        return child;
    }

    // A question zet-cli asks on standard error, and what the user types when it has come.
    struct Answer
    {
        std::string question, typed;
    };

    // zet-cli with these arguments run to its end, its outputs kept. Its standard input is
    // empty (no terminal), or with answers a pseudo-terminal on which the user answers its questions.
    Run run (const std::vector<std::string>& arguments, const std::vector<Answer>& answers = {}) const
    {
        Pty terminal;
        auto child = start (arguments, answers.empty() ? "/dev/null" : terminal.slavePath());
        Run result;
        if (child.pid <= 0)
            return result;
        for (const auto& answer : answers)
        {
            // Typed only once it is asked: the prompt for the code discards what was typed before it.
            EXPECT_TRUE (waitUntil ([&] { return child.errText().find (answer.question) != std::string::npos; }, 3 * patientMs, 5))
                << answer.question << "\n"
                << child.errText();
            EXPECT_TRUE (terminal.writeAll (answer.typed));
        }
        result.status = child.waitForExit();
        result.out = child.outText();
        result.err = child.errText();
        return result;
    }

    // Every line the history holds.
    history::FileContents historyRead() const
    {
        history::FileContents all;
        std::error_code error;
        for (const auto& file : std::filesystem::directory_iterator (settings() + "/history", error))
            for (auto& record : history::readFileText (contentsOf (file.path())).records)
                all.records.push_back (std::move (record));
        return all;
    }

    const ScratchFolder scratch { "zet-cli" };
    mutable int runs = 0;
};
} // namespace zet::test
