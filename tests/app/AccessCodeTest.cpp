/*
 * Checks an access code from storage to use: a hash is written to a file, read back from a
 * system-wide or a per-user place, and compared with what somebody enters. storeCode writes such a
 * file directly, while runSetter and SetterOnATerminal run the separate setter program, once with
 * redirected input and once on a pseudo-terminal. readAccessCodeHash then gives an optional hash,
 * and accessCodeMatches takes that optional as it is, so a missing file flows through as "no
 * match". The prompt tests need the hook onAccessDialogShown set before reqPrivilegies is called,
 * because that call returns when the dialog has ended.
 */
#include "app/Main.h"
#include "config/AccessCode.h"
#include "support/MessageLoop.h"
#include "support/Pty.h"
#include "support/ScratchFolder.h"
#include "support/Wait.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <future>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

// POSIX leaves this declaration to the program. SetterOnATerminal copies the list to build the
// environment of its child.
extern char** environ;

using zet::test::ScratchFolder;

namespace
{
// ASSERT_TRUE leaves just this helper, not the calling test, so after a failed write the test goes
// on and its later checks may fail as well.
void storeCode (const std::string& path, const std::string& code)
{
    std::string error;
    ASSERT_TRUE (adminaccess::writeAccessCodeHash (path, adminaccess::hashAccessCode (code), false, error)) << error;
}

// Runs the setter program with the given standard input; returns its exit code.
int runSetter (const std::string& input, const std::vector<std::string>& args)
{
    // Input comes from a file, not a terminal, and one entry of the code is then enough; on a
    // terminal the setter asks twice.
    const ScratchFolder scratch ("zet-access-input");
    const auto script = scratch.file ("input");
    juce::File (script).replaceWithText (juce::String (input));
    std::string command = std::string (ZET_BINARY_DIR) + "/zet-access-code";
    // The single quotes keep an argument with spaces in one piece for the shell, so an argument
    // must not contain a single quote itself.
    for (const auto& arg : args)
        command += " '" + arg + "'";
    command += " < '" + script + "' > /dev/null 2>&1";
    // std::system returns a wait status rather than the exit code, so a setter that exits with 2
    // shows up as 2 only after WEXITSTATUS.
    const int status = std::system (command.c_str());
    return WIFEXITED (status) ? WEXITSTATUS (status) : -1;
}
} // namespace

TEST (AccessCode, OnlyTheWholeExactCodeMatches)
{
    const ScratchFolder folder ("zet-access-code");
    // "none" is never created, so the per-user file decides here, whatever is installed on the
    // machine.
    const adminaccess::AccessCodeLocations where { folder.file ("none"), folder.file ("user-code") };
    storeCode (where.userFile, "1234");
    const auto hash = adminaccess::readAccessCodeHash (where);
    ASSERT_TRUE (hash.has_value());
    EXPECT_EQ (hash->find ("1234"), std::string::npos) << "the code is never stored in the clear";

    struct Case
    {
        const char* entered;
        bool matches;
    };
    // The entries with a space show that input is not trimmed, "12345" that a matching beginning
    // is not enough, and "4321" that the order of the digits counts.
    for (const Case c : { Case { "1234", true }, Case { "1234 ", false }, Case { " 1234", false },
                          Case { "12345", false }, Case { "", false }, Case { "4321", false } })
        EXPECT_EQ (adminaccess::accessCodeMatches (c.entered, hash), c.matches) << '"' << c.entered << '"';
}

TEST (AccessCode, SystemSettingWinsAndNoSettingMatchesNothing)
{
    const ScratchFolder folder ("zet-access-code");
    const adminaccess::AccessCodeLocations where { folder.file ("system-code"), folder.file ("user-code") };
    // Neither file exists yet, so the read gives an empty optional, and matching against that
    // refuses even a well-formed code.
    EXPECT_FALSE (adminaccess::readAccessCodeHash (where).has_value());
    EXPECT_FALSE (adminaccess::accessCodeMatches ("1234", adminaccess::readAccessCodeHash (where)));

    storeCode (where.userFile, "1234");
    storeCode (where.systemFile, "5678");
    // With both files present the system one replaces the user one instead of adding a second
    // valid code: 1234 is now refused and 5678 accepted.
    EXPECT_FALSE (adminaccess::accessCodeMatches ("1234", adminaccess::readAccessCodeHash (where)));
    EXPECT_TRUE (adminaccess::accessCodeMatches ("5678", adminaccess::readAccessCodeHash (where)));
}

TEST (AccessCode, SetterStoresAHashWithPrivateModeAndRefusesAnythingButFourDigits)
{
    const ScratchFolder folder ("zet-access-code");
    // The folder "sub" does not exist yet, so the setter has to create it along with the file.
    const std::string file = folder.file ("sub/access-code");
    // Too short, too long, a letter, an empty line, a space on either side, and input that ends
    // before a line was given. Each must end with 2 and leave no file behind.
    for (const char* bad : { "123\n", "12345\n", "12a4\n", "\n", "1234 \n", " 1234\n", "" })
    {
        EXPECT_EQ (runSetter (bad, { "--file", file }), 2) << '"' << bad << '"';
        EXPECT_FALSE (juce::File (file).exists());
    }
    // Standard input holds a good code here, so the refusal comes from the extra argument alone.
    EXPECT_NE (runSetter ("1234\n", { "1234" }), 0) << "the code is never taken from the command line";

    ASSERT_EQ (runSetter ("1234\n", { "--file", file }), 0);
    // The word struct is required because stat names both a type and a function.
    struct stat st
    {};
    ASSERT_EQ (::stat (file.c_str(), &st), 0);
    // The mask 0777 drops the file type bits and keeps the permissions; 0600 lets the owner read
    // and write and gives group and others nothing.
    EXPECT_EQ (st.st_mode & 0777, 0600u);
    const adminaccess::AccessCodeLocations where { folder.file ("none"), file };
    EXPECT_TRUE (adminaccess::accessCodeMatches ("1234", adminaccess::readAccessCodeHash (where)));

    // The second run replaces an existing file. It also shows that a carriage return before the
    // newline counts as part of the line end, unlike the trailing space refused above.
    ASSERT_EQ (runSetter ("9876\r\n", { "--file", file }), 0);
    EXPECT_TRUE (adminaccess::accessCodeMatches ("9876", adminaccess::readAccessCodeHash (where)));
    // The one file is access-code itself; a leftover from writing it would make the count 2.
    EXPECT_EQ (juce::File (folder.file ("sub")).getNumberOfChildFiles (juce::File::findFiles), 1) << "no temporary file left";
}

// Without --file the setter writes access-code into the per-user settings folder, the
// one the configurator reads (XDG_CONFIG_HOME first, else HOME).
TEST (AccessCode, SetterWritesIntoTheSettingsFolder)
{
    const ScratchFolder folder ("zet-access-code");
    struct Case
    {
        // The environment text is an env command put in front of the program. The first case
        // removes an inherited XDG_CONFIG_HOME so that HOME decides and .config is added below it;
        // the second sets both, and the folder then lies directly under XDG_CONFIG_HOME.
        std::string environment, file;
    };
    const Case cases[] {
        { "env -u XDG_CONFIG_HOME HOME=" + folder.file ("home"), folder.file ("home") + "/.config/zet-configurator/access-code" },
        { "env XDG_CONFIG_HOME=" + folder.file ("xdg") + " HOME=" + folder.file ("other"), folder.file ("xdg") + "/zet-configurator/access-code" },
    };
    for (const auto& c : cases)
    {
        // A pipeline's exit status is that of its last command, so the check below sees the
        // setter's result and not that of printf.
        const auto command = "printf '1234\\n' | " + c.environment + " " ZET_BINARY_DIR "/zet-access-code > /dev/null 2>&1";
        EXPECT_EQ (std::system (command.c_str()), 0) << command;
        const adminaccess::AccessCodeLocations where { folder.file ("none"), c.file };
        EXPECT_TRUE (adminaccess::accessCodeMatches ("1234", adminaccess::readAccessCodeHash (where))) << c.file;
    }
    // "other" was HOME in the second case. Its absence shows that nothing is written under HOME
    // while XDG_CONFIG_HOME is set.
    EXPECT_FALSE (juce::File (folder.file ("other")).exists());
}

// What may stand where the code file is expected: only a small regular file (or a link to
// one) is read; anything else counts as no code, at once and without reading it all.
TEST (AccessCode, OnlyASmallRegularFileIsReadAndAnythingElseIsNoCode)
{
    const ScratchFolder folder ("zet-access-code");
    storeCode (folder.file ("valid"), "1234");
    ASSERT_EQ (::mkfifo (folder.file ("fifo").c_str(), 0600), 0);
    // A writer that never writes: a reader that waits for the FIFO's data waits forever.
    const int fifoWriter = ::open (folder.file ("fifo").c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    // On Linux a FIFO opened for both reading and writing opens at once without another end.
    // Holding it open also keeps a reader from seeing an end of file.
    ASSERT_GE (fifoWriter, 0);
    // The device behind this link delivers zeros without end, so reading up to the end of the file
    // would not finish.
    ASSERT_EQ (::symlink ("/dev/zero", folder.file ("zero-link").c_str()), 0);
    ASSERT_EQ (::symlink (folder.file ("valid").c_str(), folder.file ("valid-link").c_str()), 0);
    ASSERT_EQ (::symlink (folder.file ("nowhere").c_str(), folder.file ("dangling-link").c_str()), 0);
    ASSERT_TRUE (juce::File (folder.file ("folder")).createDirectory());
    {
        // A valid hash followed by a gigabyte (sparse: nothing is written on the disk).
        ASSERT_TRUE (juce::File (folder.file ("huge")).replaceWithText (juce::File (folder.file ("valid")).loadFileAsString()));
        // 1 << 30 is 1,073,741,824 bytes. The file still begins with the valid hash, so a reader
        // that looked just at its start would accept it; the size has to rule it out.
        ASSERT_EQ (::truncate (folder.file ("huge").c_str(), 1LL << 30), 0);
    }

    struct Case
    {
        const char* name;
        bool holdsTheCode;
    };
    for (const Case c : { Case { "valid", true }, Case { "valid-link", true }, Case { "fifo", false },
                          Case { "zero-link", false }, Case { "huge", false }, Case { "folder", false },
                          Case { "dangling-link", false } })
    {
        const adminaccess::AccessCodeLocations where { folder.file ("none"), folder.file (c.name) };
        // The read runs on its own thread so that the test can give up waiting; the lambda holds
        // its own copy of the paths.
        auto reading = std::async (std::launch::async, [where] { return adminaccess::readAccessCodeHash (where); });
        if (reading.wait_for (std::chrono::seconds (5)) != std::future_status::ready)
        {
            ADD_FAILURE() << c.name << ": the read did not return within 5 s";
            // The destructor of a future from std::async waits for its thread, so merely leaving
            // the loop would hang the test run too.
            std::abort(); // the reading thread cannot be stopped
        }
        const auto hash = reading.get();
        // Both steps are checked: the read gives no hash, and the matching then refuses the right
        // code.
        EXPECT_EQ (hash.has_value(), c.holdsTheCode) << c.name;
        EXPECT_EQ (adminaccess::accessCodeMatches ("1234", hash), c.holdsTheCode) << c.name;
    }
    ::close (fifoWriter);
}

namespace
{
// The setter on a terminal: its standard input, output and error are the slave side of a
// pseudo-terminal set up as a shell's terminal is (line editing, echo), with the settings
// folder under `configHome`. The test types on the master side and reads what the terminal shows.
struct SetterOnATerminal
{
    zet::test::Pty pty;
    // Above zero while there is a child to end and reap; -1 before the start, after a failed start
    // and once exitCode has reaped it.
    pid_t pid = -1;
    // Output is appended and not cleared, so a search for the typed digits covers the whole
    // session so far.
    std::string shown;

    // Each failure on the way leaves pid at -1, which is why the tests check pid before they type.
    explicit SetterOnATerminal (const std::string& configHome)
    {
        termios settings {};
        if (! pty.isOpen() || ::tcgetattr (pty.slaveFd(), &settings) != 0)
            return;
        // Echo is switched on here on purpose: if the setter did not turn it off, the typed digits
        // would appear in shown and the test would notice.
        settings.c_lflag |= ICANON | ECHO | ECHOE | ECHOK | ISIG;
        settings.c_iflag |= ICRNL;
        settings.c_oflag |= OPOST | ONLCR;
        if (::tcsetattr (pty.slaveFd(), TCSANOW, &settings) != 0)
            return;

        posix_spawn_file_actions_t streams;
        posix_spawn_file_actions_init (&streams);
        posix_spawn_file_actions_addopen (&streams, 0, pty.slavePath().c_str(), O_RDWR, 0);
        // Descriptor 0 has to be opened first, because both copies are made from it in the order
        // in which the actions were added.
        posix_spawn_file_actions_adddup2 (&streams, 0, 1);
        posix_spawn_file_actions_adddup2 (&streams, 0, 2);
        // The new value goes in first and an inherited one is left out below, since with two
        // entries of one name it would be unclear which counts. The 16 characters compared include
        // the equals sign, so a longer name with the same beginning is kept.
        std::vector<std::string> variables { "XDG_CONFIG_HOME=" + configHome };
        for (char** variable = environ; *variable != nullptr; ++variable)
            if (std::strncmp (*variable, "XDG_CONFIG_HOME=", 16) != 0)
                variables.emplace_back (*variable);
        // These pointers lead into the strings of variables, so that list must be complete before
        // the first is taken: growing it could move the strings. It must also outlive the spawn
        // call.
        std::vector<char*> environment;
        for (auto& variable : variables)
            environment.push_back (variable.data());
        environment.push_back (nullptr);
        std::string program = ZET_BINARY_DIR "/zet-access-code";
        char* arguments[] { program.data(), nullptr };
        // A failed spawn may leave pid unspecified, so it is set back to -1 and the destructor
        // leaves it alone.
        if (::posix_spawn (&pid, program.c_str(), &streams, nullptr, arguments, environment.data()) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy (&streams);
    }

    ~SetterOnATerminal()
    {
        // The check matters beyond tidiness: kill with -1 would signal every process the user may
        // signal. The wait afterwards keeps the killed child from staying as a zombie.
        if (pid > 0)
        {
            ::kill (pid, SIGKILL);
            ::waitpid (pid, nullptr, 0);
        }
    }

    // Collects what the terminal shows until `text` is among it (bounded).
    bool shows (const std::string& text)
    {
        // A text may arrive in pieces, so the search runs over everything collected. Text shown
        // before the call counts as well.
        return zet::test::waitUntil ([&] {
            const auto bytes = pty.read (1, 100);
            shown.append (bytes.begin(), bytes.end());
            return shown.find (text) != std::string::npos;
        });
    }

    // The newline stands for the Enter key; with line editing on, the program receives the line
    // once it is complete.
    void type (const std::string& line) { pty.writeAll (line + "\n"); }

    // The exit code once the program has ended, everything it showed collected; -1 when it does not end.
    int exitCode()
    {
        int status = 0;
        // The terminal is read on each round because a program that writes into a full terminal
        // buffer would block and not end. With WNOHANG, waitpid returns 0 while the child still
        // runs.
        const bool ended = zet::test::waitUntil ([&] {
            const auto bytes = pty.read (256, 50);
            shown.append (bytes.begin(), bytes.end());
            return ::waitpid (pid, &status, WNOHANG) == pid;
        });
        // pid is kept in this case, so the destructor still kills the program.
        if (! ended)
            return -1;
        // The child has been reaped and the system may reuse its number, so the destructor must
        // not signal it.
        pid = -1;
        const auto rest = pty.readUntilQuiet (100, 2000);
        shown.append (rest.begin(), rest.end());
        // An end by signal is given as 128 plus its number, as shells do: SIGKILL, 9, becomes 137.
        return WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
    }

    // The echo setting belongs to the terminal and not to the program, so it can be read after the
    // setter has ended. A failed query counts as echo off.
    bool echoIsOn()
    {
        termios settings {};
        return ::tcgetattr (pty.slaveFd(), &settings) == 0 && (settings.c_lflag & ECHO) != 0;
    }
};
} // namespace

// On a terminal the code is typed without being shown and asked for twice; two different
// entries change nothing; the terminal's echo is back afterwards; the program says which
// file it wrote and which code counts.
TEST (AccessCode, SetterOnATerminalHidesTheCodeAndAsksTwice)
{
    // The setter also reports on the machine-wide file, and the second part below expects it to
    // say that there is none.
    if (juce::File ("/etc/zet-configurator/access-code").exists())
        GTEST_SKIP() << "a machine-wide access code is set on this machine";
    const ScratchFolder folder ("zet-access-code");
    const std::string file = folder.file ("config") + "/zet-configurator/access-code";

    {
        SetterOnATerminal setter (folder.file ("config"));
        ASSERT_GT (setter.pid, 0);
        // The test waits for the prompt before typing, since digits sent while the terminal still
        // echoes would show up in shown.
        ASSERT_TRUE (setter.shows ("Access code (4 digits, not shown): ")) << setter.shown;
        setter.type ("1357");
        ASSERT_TRUE (setter.shows ("The same code again: ")) << setter.shown;
        setter.type ("7531");
        // Two different entries give the same exit code, 2, as a code that is not four digits.
        EXPECT_EQ (setter.exitCode(), 2);
        EXPECT_NE (setter.shown.find ("the two codes differ; nothing was changed"), std::string::npos) << setter.shown;
        EXPECT_EQ (setter.shown.find ("1357"), std::string::npos) << setter.shown;
        EXPECT_EQ (setter.shown.find ("7531"), std::string::npos) << setter.shown;
        EXPECT_TRUE (setter.echoIsOn()) << "the terminal is left without echo";
        EXPECT_FALSE (juce::File (file).exists());
    }
    {
        // A new process with the same settings folder, where the first attempt has left no file.
        SetterOnATerminal setter (folder.file ("config"));
        ASSERT_GT (setter.pid, 0);
        ASSERT_TRUE (setter.shows ("Access code (4 digits, not shown): ")) << setter.shown;
        setter.type ("1357");
        ASSERT_TRUE (setter.shows ("The same code again: ")) << setter.shown;
        setter.type ("1357");
        EXPECT_EQ (setter.exitCode(), 0);
        EXPECT_EQ (setter.shown.find ("1357"), std::string::npos) << setter.shown;
        EXPECT_NE (setter.shown.find ("Access code stored in " + file), std::string::npos) << setter.shown;
        EXPECT_NE (setter.shown.find ("No machine-wide code is set on this machine"), std::string::npos) << setter.shown;
        EXPECT_TRUE (setter.echoIsOn()) << "the terminal is left without echo";
        const adminaccess::AccessCodeLocations where { folder.file ("none"), file };
        EXPECT_TRUE (adminaccess::accessCodeMatches ("1357", adminaccess::readAccessCodeHash (where)));
    }
}

TEST (AccessCode, SetterHelpExitsWithZero)
{
    // Help succeeds without a code on standard input, while an unknown option ends with 2 like a
    // refused code.
    EXPECT_EQ (runSetter ("", { "--help" }), 0);
    EXPECT_EQ (runSetter ("", { "--no-such-option" }), 2);
}

// Whether the machine-wide file decides is what the setter reports after a per-user code.
TEST (AccessCode, MachineWideFileCountsWhenItIsThere)
{
    const ScratchFolder folder ("zet-access-code");
    const adminaccess::AccessCodeLocations where { folder.file ("system-code"), folder.file ("user-code") };
    storeCode (where.userFile, "1234");
    // A per-user code alone does not make the machine-wide file count; it has to be there itself.
    EXPECT_FALSE (adminaccess::machineWideFileCounts (where));
    storeCode (where.systemFile, "5678");
    EXPECT_TRUE (adminaccess::machineWideFileCounts (where));
}

namespace
{
// Filled in by the hook in runPrompt. The flags start as false, so a dialog without the code field
// fails the checks on them.
struct DialogOutcome
{
    juce::String title, message;
    bool fieldHadFocus = false;
    bool fieldMasked = false;
    juce::StringArray buttons;
    juce::String fieldTextAtTheEnd;
};

// How the prompt is ended once the text is typed.
enum class Ending
{
    returnKey,
    escapeKey,
    cancelButton
};

// Runs the real prompt; while its modal loop runs, types the text into the
// focused field and ends the dialog as told.
bool runPrompt (const adminaccess::AccessCodeLocations& where, const juce::String& typed, Ending ending, DialogOutcome& seen)
{
    // The hook holds a reference to the caller's seen, so it is set just for this one prompt and
    // cleared after it.
    onAccessDialogShown = [&] (juce::AlertWindow& window) {
        seen.title = window.getName();
        seen.message = window.getDescription(); // the title, ". ", then the message
        juce::Button* cancelButton = nullptr;
        for (auto* child : window.getChildren())
            if (auto* button = dynamic_cast<juce::TextButton*> (child))
            {
                seen.buttons.add (button->getButtonText());
                if (button->getButtonText() == juce::String::fromUTF8 ("Отмена"))
                    cancelButton = button;
            }
        auto* field = window.getTextEditor ("code");
        // The argument true also counts focus held by a child component of the field.
        seen.fieldHadFocus = field != nullptr && field->hasKeyboardFocus (true);
        seen.fieldMasked = field != nullptr && field->getPasswordCharacter() != 0;
        // Seen as a Component, keyPressed is called through the base class; being virtual, it
        // still reaches the alert window's own handling.
        juce::Component& dialog = window;
        // The typing is queued for the message loop instead of being done inside the hook. The
        // pointers are copied because the hook's locals are gone by then, while seen lives on in
        // the caller.
        juce::MessageManager::callAsync ([&seen, &dialog, field, cancelButton, typed, ending] {
            if (field != nullptr)
            {
                field->insertTextAtCaret (typed);
                seen.fieldTextAtTheEnd = field->getText();
            }
            // Without a cancel button the dialog is ended with Return, so the prompt does not stay
            // open; the cancel case, which holds the right code, would then fail.
            if (ending == Ending::cancelButton && cancelButton != nullptr)
                cancelButton->triggerClick();
            else
                dialog.keyPressed (juce::KeyPress (ending == Ending::escapeKey ? juce::KeyPress::escapeKey : juce::KeyPress::returnKey));
        });
    };
    const bool result = reqPrivilegies (where);
    onAccessDialogShown = nullptr;
    return result;
}
} // namespace

TEST (AccessPrompt, DialogAsSpecifiedAndOnlyTheExactCodeGivesAdministratorMode)
{
    const ScratchFolder folder ("zet-access-code");
    const adminaccess::AccessCodeLocations where { folder.file ("none"), folder.file ("user-code") };
    storeCode (where.userFile, "1234");

    DialogOutcome seen;
    EXPECT_TRUE (runPrompt (where, "1234", Ending::returnKey, seen));
    EXPECT_EQ (seen.title, juce::String::fromUTF8 ("Вход в конфигуратор ЗЕТ."));
    // The title ends with a full stop and the description adds its own before the message, hence
    // the two in a row.
    EXPECT_EQ (seen.message, juce::String::fromUTF8 ("Вход в конфигуратор ЗЕТ.. Если вы Администратор, вы можете ввести свой код доступа."));
    EXPECT_EQ (seen.buttons, juce::StringArray (juce::String::fromUTF8 ("Подтвердить"), juce::String::fromUTF8 ("Отмена")));
    EXPECT_TRUE (seen.fieldMasked);
    EXPECT_TRUE (seen.fieldHadFocus) << "typed digits must reach the code field";

    // Cancelling counts even when the field holds the right code.
    struct Case
    {
        const char* typed;
        Ending ending;
        bool admin;
    };
    // The right code comes last, after six attempts that were refused, and must still be accepted.
    for (const Case c : { Case { "1234 ", Ending::returnKey, false }, Case { " 1234", Ending::returnKey, false },
                          Case { "12345", Ending::returnKey, false }, Case { "", Ending::returnKey, false },
                          Case { "1234", Ending::escapeKey, false }, Case { "1234", Ending::cancelButton, false },
                          Case { "1234", Ending::returnKey, true } })
    {
        DialogOutcome outcome;
        EXPECT_EQ (runPrompt (where, c.typed, c.ending, outcome), c.admin) << '"' << c.typed << "\" ending " << static_cast<int> (c.ending);
        // This shows that a refusal comes from the text or the ending and not from typing that did
        // not arrive.
        EXPECT_EQ (outcome.fieldTextAtTheEnd, juce::String (c.typed)) << "the text must be in the field when the dialog ends";
        EXPECT_EQ (outcome.buttons.size(), 2);
    }

    DialogOutcome noSetting;
    // Neither file exists, so there is no code that 1234 could match and the prompt gives no
    // administrator mode.
    EXPECT_FALSE (runPrompt ({ folder.file ("none"), folder.file ("none2") }, "1234", Ending::returnKey, noSetting));
}
