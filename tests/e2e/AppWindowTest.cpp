// The whole configurator in a real X window: the access prompt, then the main
// window, driven with xdotool and photographed with ImageMagick's import.
// The programs are those of the build, or those of an unpacked package when
// ZET_PROGRAM_DIR names its bin folder (scripts/check-package.sh).
#include "Desktop.h"
#include "app/MainWindow.h"
#include "config/AccessCode.h"
#include "support/ScratchFolder.h"
#include "support/Simulator.h"
#include "support/Wait.h"

#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <set>
#include <string>
#include <system_error>
#include <vector>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using namespace zet::test::desktop;

namespace
{
std::string programPath (const std::string& name)
{
    if (const char* folder = std::getenv ("ZET_PROGRAM_DIR"))
        return std::string (folder) + "/" + name;
    return std::string (ZET_BINARY_DIR) + "/" + name;
}

// The window class the desktop entry promises (StartupWMClass): of the unpacked package
// when ZET_PROGRAM_DIR names its bin folder, else of the source tree.
std::string desktopEntryWindowClass()
{
    const char* folder = std::getenv ("ZET_PROGRAM_DIR");
    const juce::File entry (folder != nullptr ? juce::String (folder) + "/../share/applications/ru.zet.configurator.desktop"
                                              : juce::String (ZET_SOURCE_DIR) + "/packaging/ru.zet.configurator.desktop");
    juce::StringArray lines;
    entry.readLines (lines);
    for (const auto& line : lines)
        if (line.startsWith ("StartupWMClass="))
            return line.fromFirstOccurrenceOf ("=", false, false).toStdString();
    return "(no StartupWMClass in " + entry.getFullPathName().toStdString() + ")";
}

// What xprop shows of a window whose X11 class (name and class) is the desktop entry's.
std::string windowClassAsTheDesktopEntryNamesIt()
{
    const auto wmClass = desktopEntryWindowClass();
    return "WM_CLASS(STRING) = \"" + wmClass + "\", \"" + wmClass + "\"";
}

// Why the tests that start the configurator with a code of their own cannot run here; "" when they can.
std::string whyTheProgramCannotBeDrivenHere()
{
    if (std::getenv ("DISPLAY") == nullptr)
        return "needs an X display (the test script starts Xvfb)";
    if (juce::File ("/etc/zet-configurator/access-code").exists())
        return "a system-wide access code is set on this machine";
    return {};
}

struct Configurator
{
    pid_t pid = -1;
    const zet::test::ScratchFolder scratch { "zet-home" };
    const juce::File home { scratch.path.string() };

    Configurator()
    {
        std::string error;
        const auto codeFile = home.getChildFile (".config/zet-configurator/access-code").getFullPathName().toStdString();
        if (! adminaccess::writeAccessCodeHash (codeFile, adminaccess::hashAccessCode ("2468"), false, error))
            ADD_FAILURE() << error;

        pid = ::fork();
        if (pid == 0)
        {
            // The per-user settings folder is then $HOME/.config/zet-configurator.
            ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
            ::unsetenv ("XDG_CONFIG_HOME");
            if (::chdir (home.getFullPathName().toRawUTF8()) != 0)
                ::_exit (126);
            const std::string program = programPath ("zet-configurator");
            ::execl (program.c_str(), program.c_str(), static_cast<char*> (nullptr));
            ::_exit (127);
        }
    }

    bool exitedWith (int& code, int timeoutMs)
    {
        int status = 0;
        const bool ended = waitFor ([&] { return ::waitpid (pid, &status, WNOHANG) == pid; }, timeoutMs);
        if (ended)
        {
            code = WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
            pid = -1;
        }
        return ended;
    }

    // Presses the title bar's close button (at x, y) until the program has ended. On a
    // loaded machine a click that comes while the window is still busy may be lost; it
    // is given again (a close button that does not work fails every time).
    bool closedWith (int x, int y, int& code)
    {
        for (int attempt = 0; attempt < 5; ++attempt)
        {
            clickAt (x, y);
            if (exitedWith (code, 6000))
                return true;
        }
        return false;
    }

    ~Configurator()
    {
        if (pid > 0)
        {
            ::kill (pid, SIGKILL);
            ::waitpid (pid, nullptr, 0);
        }
    }
};

} // namespace

TEST (Application, AccessPromptThenMainWindowWithTabsAndStatusBar)
{
    if (const auto why = whyTheProgramCannotBeDrivenHere(); ! why.empty())
        GTEST_SKIP() << why;

    const juce::File shots (juce::String (ZET_BINARY_DIR) + "/screenshots");
    Configurator app;
    ASSERT_GT (app.pid, 0);

    const auto promptTitle = juce::String::fromUTF8 ("Вход в конфигуратор ЗЕТ.");
    std::string prompt;
    ASSERT_TRUE (waitFor ([&] { return ! (prompt = findWindow (app.pid, promptTitle)).empty(); }, 30000))
        << "the access prompt did not appear";
    EXPECT_TRUE (isDrawn (screenshotWhen (prompt, shots.getChildFile ("access-prompt.png"), isDrawn))) << "the prompt was never painted";

    // The code field has the keyboard focus: typing goes straight into it.
    shell ("xdotool type --delay 60 2468");
    shell ("xdotool key Return");

    const auto mainTitle = juce::String::fromUTF8 ("Конфигуратор ЗЕТ v0.9 2021-03-22");
    std::string window;
    ASSERT_TRUE (waitFor ([&] { return ! (window = findWindow (app.pid, mainTitle)).empty(); }, 30000))
        << "the main window did not appear";

    // The first tab row is selected (deep sky blue) and the second is not; the
    // status bar's dark strip runs along the bottom.
    const auto image = screenshotWhen (window, shots.getChildFile ("main-window.png"),
                                       [] (const juce::Image& i) { return selectedTabRowTop (i) >= 0; });
    const auto g = settledGeometryOf (window);
    EXPECT_EQ (g.width, 796);
    EXPECT_EQ (g.height, 615);

    // The window carries the application's icon for the desktop's task bar: width, height, pixels.
    EXPECT_EQ (shell ("xprop -id " + window + " -notype -f _NET_WM_ICON 32c '=$0x$1' _NET_WM_ICON"), "_NET_WM_ICON=64x64");
    // A dock pairs the running window with its launcher by the window's class.
    EXPECT_EQ (shell ("xprop -id " + window + " WM_CLASS"), windowClassAsTheDesktopEntryNamesIt());

    ASSERT_TRUE (image.isValid());
    ASSERT_EQ (image.getWidth(), 796);
    const int firstRowY = selectedTabRowTop (image);
    ASSERT_GE (firstRowY, 0) << "no selected tab row";
    EXPECT_TRUE (isColour (image, 40, firstRowY + 29, juce::Colours::deepskyblue));
    EXPECT_FALSE (isColour (image, 40, firstRowY + 45, juce::Colours::deepskyblue));
    EXPECT_TRUE (isColour (image, 400, image.getHeight() - 10, juce::Colour (0xff3d3d3d)));

    // Pressing the title bar's close button quits the application normally.
    int code = -1;
    if (! app.closedWith (g.x + g.width - 12, g.y + 12, code))
    {
        ADD_FAILURE() << "the close button did not end the application";
        return;
    }
    EXPECT_EQ (code, 0);
}

// The port list opens at the first click on the port box, right after the main window has
// appeared, start after start, also on an X server without a window manager. While the
// worker threads did their work under the message-manager lock, one start in three here
// (nearly every start on a loaded machine) showed no list after that click.
TEST (Application, PortListOpensAtTheFirstClickRightAfterTheWindowAppears)
{
    if (const auto why = whyTheProgramCannotBeDrivenHere(); ! why.empty())
        GTEST_SKIP() << why;

    constexpr int starts = 8;
    int listsNotOpened = 0;
    for (int start = 0; start < starts; ++start)
    {
        Configurator app;
        ASSERT_GT (app.pid, 0);
        std::string prompt;
        ASSERT_TRUE (waitFor ([&] { return ! (prompt = findWindow (app.pid, juce::String::fromUTF8 ("Вход в конфигуратор ЗЕТ."))).empty(); }, 30000));
        shell ("xdotool key --window " + prompt + " Escape");
        std::string window;
        ASSERT_TRUE (waitFor ([&] { return ! (window = findWindow (app.pid, juce::String::fromUTF8 ("Конфигуратор ЗЕТ v0.9 2021-03-22"))).empty(); }, 30000));
        const int top = selectedTabRowTop (screenshotWhen (window, juce::File (juce::String (ZET_BINARY_DIR) + "/screenshots/port-list-start.png"),
                                                           [] (const juce::Image& i) { return selectedTabRowTop (i) >= 0; }));
        ASSERT_GE (top, 0) << "the main window was never painted";
        const auto g = geometryOf (window);

        // The port box sits at 530,14 (72×24) on the Control page, right of the tab list.
        clickAt (g.x + ContentComponent::tabListWidth + 566, g.y + top + 26);
        const auto listShown = [&] { return visibleWindows (app.pid).size() > 1; };
        // Open, and still open a moment later: a list that closes by itself cannot be used either.
        const bool opened = waitFor (listShown, 5000) && (::usleep (500000), listShown());
        if (! opened)
            ++listsNotOpened;
        std::printf ("start %d: the port list %s\n", start + 1, opened ? "opened" : "did not open");
    }
    EXPECT_EQ (listsNotOpened, 0) << "of " << starts << " starts";
}

namespace
{
// The terminal simulator started as a user would start it: no port folder given, so it
// publishes COM1 in the settings folder under the given HOME (XDG_CONFIG_HOME unset).
struct SimulatorUnderHome
{
    pid_t pid = -1;

    explicit SimulatorUnderHome (const juce::File& home)
    {
        const std::string program = programPath ("zet-terminal-sim");
        std::vector<std::string> environment { "HOME=" + home.getFullPathName().toStdString() };
        for (char** variable = environ; *variable != nullptr; ++variable)
            if (std::strncmp (*variable, "HOME=", 5) != 0 && std::strncmp (*variable, "XDG_CONFIG_HOME=", 16) != 0)
                environment.emplace_back (*variable);
        std::vector<char*> envp;
        for (auto& variable : environment)
            envp.push_back (variable.data());
        envp.push_back (nullptr);
        std::string steady = "--steady";
        char* argv[] { const_cast<char*> (program.c_str()), steady.data(), nullptr };
        if (posix_spawn (&pid, program.c_str(), nullptr, nullptr, argv, envp.data()) != 0)
            pid = -1;
    }

    ~SimulatorUnderHome()
    {
        if (pid > 0)
        {
            ::kill (pid, SIGTERM);
            ::waitpid (pid, nullptr, 0);
        }
    }
};

// Whether the process holds the device open.
bool holdsOpen (pid_t pid, const std::string& device)
{
    std::error_code error;
    for (std::filesystem::directory_iterator it ("/proc/" + std::to_string (pid) + "/fd", error), end; ! error && it != end; it.increment (error))
        if (std::filesystem::read_symlink (it->path(), error) == device)
            return true;
    return false;
}
} // namespace

// With only HOME set, the simulator and the configurator meet in the one settings folder:
// COM1 chosen on the Control page opens the simulator's line.
TEST (Application, FindsTheSimulatorPublishedInTheSettingsFolderUnderHome)
{
    if (const auto why = whyTheProgramCannotBeDrivenHere(); ! why.empty())
        GTEST_SKIP() << why;

    Configurator app;
    ASSERT_GT (app.pid, 0);
    SimulatorUnderHome simulator (app.home);
    ASSERT_GT (simulator.pid, 0);
    const auto link = app.home.getChildFile (".config/zet-configurator/ports/COM1").getFullPathName().toStdString();
    std::string line;
    ASSERT_TRUE (waitFor ([&] {
        std::error_code error;
        line = std::filesystem::read_symlink (link, error).string();
        return ! error;
    },
                          30000))
        << "the simulator did not publish " << link;

    std::string prompt;
    ASSERT_TRUE (waitFor ([&] { return ! (prompt = findWindow (app.pid, juce::String::fromUTF8 ("Вход в конфигуратор ЗЕТ."))).empty(); }, 30000));
    shell ("xdotool key Escape");
    std::string window;
    ASSERT_TRUE (waitFor ([&] { return ! (window = findWindow (app.pid, juce::String::fromUTF8 ("Конфигуратор ЗЕТ v0.9 2021-03-22"))).empty(); }, 30000));
    const auto image = screenshotWhen (window, juce::File (juce::String (ZET_BINARY_DIR) + "/screenshots/settings-folder.png"),
                                       [] (const juce::Image& i) { return selectedTabRowTop (i) >= 0; });
    const int contentTop = selectedTabRowTop (image);
    ASSERT_GE (contentTop, 0) << "the main window was never painted";
    EXPECT_FALSE (holdsOpen (app.pid, line)) << "no port is opened before one is chosen";

    // The Control page's port box (page 530,14 72x24; the page starts right of the 80-pixel tab list):
    // open it, take the first entry, COM1.
    const auto g = settledGeometryOf (window);
    // A choice lost while the window is still busy starting is made again.
    bool opened = false;
    for (int attempt = 0; attempt < 5 && ! opened; ++attempt)
    {
        shell ("xdotool key Escape"); // closes a port list left open by a lost attempt
        clickAt (g.x + 80 + 566, g.y + contentTop + 26);
        shell ("xdotool key Down Return");
        opened = waitFor ([&] { return holdsOpen (app.pid, line); }, 6000);
    }
    EXPECT_TRUE (opened) << "the configurator did not open " << line << ", the line behind " << link;
}

// An operator (Escape at the access prompt) starts the configurator with the terminal
// simulator running, chooses the simulator's COM number and sees the platforms: the
// port opened and configuration images arrived. A duty switch is kept in the history
// and confirmed. Then the Logbook page.
TEST (Application, OperatorChoosesTheSimulatorsPortAndSeesThePlatforms)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs an X display (the test script starts Xvfb)";
    // Built with the sanitizers the configurator is too slow for its own pop-up list on a
    // bare X server (no window manager: the list closes before the keys arrive).
    if (std::getenv ("ZET_PROGRAM_DIR") == nullptr)
        GTEST_SKIP() << "runs against Release programs named by ZET_PROGRAM_DIR "
                        "(scripts/check-package.sh: the unpacked package; scripts/guide-screenshots.sh)";

    Configurator app;
    ASSERT_GT (app.pid, 0);
    // The simulator publishes its line in the port folder of the configurator's settings folder.
    constexpr int port = 9;
    const auto portFolder = app.home.getChildFile (".config/zet-configurator/ports").getFullPathName().toStdString();
    zet::test::TerminalSimulator simulator (programPath ("zet-terminal-sim"), portFolder, port, { "--steady", "--journal", "40" });
    ASSERT_TRUE (simulator.start()) << programPath ("zet-terminal-sim");
    const juce::File shots (juce::String (ZET_BINARY_DIR) + "/screenshots");

    const auto promptTitle = juce::String::fromUTF8 ("Вход в конфигуратор ЗЕТ.");
    std::string prompt;
    ASSERT_TRUE (waitFor ([&] { return ! (prompt = findWindow (app.pid, promptTitle)).empty(); }, 30000))
        << "the access prompt did not appear";
    shell ("xdotool key --window " + prompt + " Escape");

    const auto mainTitle = juce::String::fromUTF8 ("Конфигуратор ЗЕТ v0.9 2021-03-22");
    std::string window;
    ASSERT_TRUE (waitFor ([&] { return ! (window = findWindow (app.pid, mainTitle)).empty(); }, 30000))
        << "the main window did not appear";
    EXPECT_EQ (shell ("xprop -id " + window + " WM_CLASS"), windowClassAsTheDesktopEntryNamesIt())
        << "a dock would show the launcher and the window as two programs";
    const int top = selectedTabRowTop (screenshotWhen (window, shots.getChildFile ("operator-start.png"),
                                                       [] (const juce::Image& i) { return selectedTabRowTop (i) >= 0; }));
    ASSERT_GE (top, 0) << "the main window was never painted";
    const auto g = settledGeometryOf (window);

    // "Выберите COM": open the list (a pop-up window of its own), step down to COM<port>, take
    // it. Without a window manager the program is not the desktop's foreground process, so
    // the list closes by itself after a moment: the keys follow at once, and the choice is
    // made again if the platforms do not come.
    const auto listIsOpen = [&] {
        const auto windows = visibleWindows (app.pid);
        return std::any_of (windows.begin(), windows.end(), [&] (const std::string& id) { return id != window; });
    };
    std::string choose = "xdotool key --delay 20";
    for (int step = 0; step < port; ++step)
        choose += " Down";
    choose += " Return";

    // Then the platform grid shows the simulator's cells.
    const int pageX = ContentComponent::tabListWidth;
    const auto platformsShown = [&] {
        return showsTheSimulatorsPlatforms (screenshot (window, shots.getChildFile ("control-operator.png")), top);
    };
    bool shown = false;
    for (int attempt = 0; attempt < 5 && ! shown; ++attempt)
    {
        shell ("xdotool key Escape"); // closes a port list left open by a lost attempt
        clickAt (g.x + pageX + 566, g.y + top + 26);
        if (! waitFor (listIsOpen, 2000))
            continue;
        shell (choose);
        shown = waitFor (platformsShown, 10000);
    }
    EXPECT_TRUE (shown) << "no platform cells from COM" << port << " (" << simulator.linkPath() << ")";

    // The duty button, which an operator may use: the command goes into the history in
    // the settings folder, and the simulator's next images confirm it.
    const std::filesystem::path history = app.home.getChildFile (".config/zet-configurator/history").getFullPathName().toStdString();
    EXPECT_TRUE (switchDutyUntilTheHistoryHoldsItConfirmed (g, top, [&] {
        std::vector<std::filesystem::path> files;
        std::error_code missing;
        for (const auto& file : std::filesystem::directory_iterator (history, missing))
            files.push_back (file.path());
        return files;
    })) << "no confirmed SetDuty in "
        << history;

    // The Logbook page: its record count and settings come from the next image; the picture
    // is taken once the page has stopped changing and the status bar is clear.
    // A click may fall into the closing of the COM list; it is repeated until the row is selected.
    const int logbookRowY = top + ContentComponent::tabRowHeight + 15;
    const auto clickLogbookRow = [&] { clickAt (g.x + 40, g.y + logbookRowY); };
    clickLogbookRow();
    juce::Image previous, logbook;
    EXPECT_TRUE (waitFor ([&] {
        previous = logbook;
        logbook = screenshot (window, shots.getChildFile ("logbook.png"));
        if (! isColour (logbook, 40, logbookRowY, juce::Colours::deepskyblue))
        {
            clickLogbookRow();
            return false;
        }
        // The link is up, so "Нет связи с ТМ!" (yellow) has left the status bar.
        const juce::Rectangle<int> statusBar (0, logbook.getHeight() - ContentComponent::statusBarHeight, logbook.getWidth(), ContentComponent::statusBarHeight);
        return pixelsOfColour (logbook, statusBar, juce::Colour (0xfff0f000)) == 0
            && previous.isValid() && isColour (previous, 40, logbookRowY, juce::Colours::deepskyblue)
            && pixelsOfColour (logbook, logbook.getBounds(), juce::Colour (0xff4d4d4d)) == pixelsOfColour (previous, previous.getBounds(), juce::Colour (0xff4d4d4d));
    },
                          15000))
        << "the Logbook page did not come up";

    int code = -1;
    ASSERT_TRUE (app.closedWith (g.x + g.width - 12, g.y + 12, code)) << "the close button did not end the application";
    EXPECT_EQ (code, 0);
}

namespace
{
// The administrator buttons that need no terminal, in the Control page's fixed layout.
const juce::Rectangle<int> administratorButtons[] {
    { 449, 280, 80, 25 },  // set CAN id
    { 368, 305, 160, 24 }, // erase cell
    { 448, 361, 80, 24 },  // set control mass
    { 448, 387, 80, 24 },  // set allowed deviation
    { 549, 390, 148, 24 }, // write to the terminal
    { 548, 431, 148, 24 }, // read from a file
    { 549, 458, 148, 24 }, // write to a file
    { 549, 485, 148, 24 }, // erase settings
};

// Where a button's face is sampled: inside its left edge, at half height, clear of its outline and text.
juce::Point<int> facePoint (juce::Rectangle<int> button) { return { button.getX() + 4, button.getCentreY() }; }

// A button's face as the application's look draws it on the page, enabled or not.
juce::Colour drawnFace (juce::Rectangle<int> bounds, bool enabled)
{
    juce::TextButton button;
    button.setLookAndFeel (&applicationLookAndFeel());
    button.setBounds (bounds.withZeroOrigin());
    button.setEnabled (enabled);
    juce::Image image (juce::Image::ARGB, bounds.getWidth(), bounds.getHeight(), true);
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colour (0xff4d4d4d)); // the page's background
        button.paintEntireComponent (g, true);
    }
    button.setLookAndFeel (nullptr);
    const auto point = facePoint (bounds) - bounds.getPosition();
    return image.getPixelAt (point.x, point.y);
}

int distance (juce::Colour a, juce::Colour b)
{
    return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen()) + std::abs (a.getBlue() - b.getBlue());
}

struct PromptCase
{
    const char* typed;
    const char* key;
    bool administrator;
    bool underOpenbox = false; // Debian's openbox manages the windows, as on many panel PCs
};

std::string promptCaseName (const ::testing::TestParamInfo<PromptCase>& info)
{
    return std::string (info.param.administrator ? "RightCode" : "WrongCodeOrCancelled") + (info.param.underOpenbox ? "UnderOpenbox" : "")
         + std::to_string (info.index);
}

// openbox on the test's display for as long as this lives: it manages the windows
// that appear from then on, as a desktop's window manager does.
struct Openbox
{
    pid_t pid = -1;

    Openbox()
    {
        const std::string program = "/usr/bin/openbox";
        char* argv[] { const_cast<char*> (program.c_str()), nullptr };
        if (::access (program.c_str(), X_OK) != 0 || posix_spawn (&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0)
            pid = -1;
    }

    // The manager has taken the screen: it names itself on the root window.
    bool manages() const
    {
        return pid > 0 && waitFor ([] { return shell ("xprop -root _NET_SUPPORTING_WM_CHECK").find ("window id") != std::string::npos; }, 30000);
    }

    ~Openbox()
    {
        if (pid > 0)
        {
            ::kill (pid, SIGTERM);
            ::waitpid (pid, nullptr, 0);
        }
    }
};

// What xprop says of the window's state, as "Normal" or "Iconic", and whether it is hidden.
std::string windowStateOf (const std::string& window)
{
    const auto text = shell ("xprop -id " + window + " WM_STATE _NET_WM_STATE");
    std::string state = text.find ("window state: Normal") != std::string::npos ? "Normal"
                      : text.find ("window state: Iconic") != std::string::npos ? "Iconic"
                                                                                : "none";
    if (text.find ("_NET_WM_STATE_HIDDEN") != std::string::npos)
        state += ", hidden";
    return state;
}

class AccessMode : public ::testing::TestWithParam<PromptCase>
{};
} // namespace

// The mode the prompt gives, seen on the real program's screen: the administrator
// buttons are drawn enabled only after the right code was confirmed.
TEST_P (AccessMode, AdministratorButtonsAreEnabledOnlyAfterTheRightCode)
{
    if (const auto why = whyTheProgramCannotBeDrivenHere(); ! why.empty())
        GTEST_SKIP() << why;

    const auto c = GetParam();
    std::optional<Openbox> windowManager;
    if (c.underOpenbox)
    {
        if (::access ("/usr/bin/openbox", X_OK) != 0)
            GTEST_SKIP() << "needs Debian's openbox (scripts/install-deps.sh installs it)";
        windowManager.emplace();
        ASSERT_TRUE (windowManager->manages()) << "openbox did not take the display";
    }
    Configurator app;
    ASSERT_GT (app.pid, 0);
    std::string prompt;
    ASSERT_TRUE (waitFor ([&] { return ! (prompt = findWindow (app.pid, juce::String::fromUTF8 ("Вход в конфигуратор ЗЕТ."))).empty(); }, 30000))
        << "the access prompt did not appear";
    // The code field has the keyboard focus: typing goes straight into it.
    shell (std::string ("xdotool type --delay 60 ") + c.typed);
    shell (std::string ("xdotool key ") + c.key);

    std::string window;
    ASSERT_TRUE (waitFor ([&] { return ! (window = findWindow (app.pid, juce::String::fromUTF8 ("Конфигуратор ЗЕТ v0.9 2021-03-22"))).empty(); }, 30000))
        << "the main window did not appear";
    // The main window comes up as it is, neither minimised nor hidden, and in front with the focus.
    if (c.underOpenbox)
    {
        EXPECT_TRUE (waitFor ([&] { return windowStateOf (window) == "Normal"; }, 10000)) << windowStateOf (window);
        EXPECT_TRUE (waitFor ([&] { return shell ("xdotool getwindowfocus") == window; }, 10000))
            << "the focus is on " << shell ("xdotool getwindowfocus") << ", not on the main window " << window;
    }
    else
        EXPECT_EQ (windowStateOf (window), "none") << "without a window manager no one sets the state";
    const auto shot = juce::File (juce::String (ZET_BINARY_DIR) + "/screenshots/access-" + c.typed + "-" + c.key
                                  + (c.underOpenbox ? "-openbox" : "") + ".png");
    const auto image = screenshotWhen (window, shot, [] (const juce::Image& i) { return selectedTabRowTop (i) >= 0; });
    const int top = selectedTabRowTop (image);
    ASSERT_GE (top, 0) << "the main window was never painted";

    for (const auto& bounds : administratorButtons)
    {
        const auto enabledFace = drawnFace (bounds, true);
        const auto disabledFace = drawnFace (bounds, false);
        ASSERT_GT (distance (enabledFace, disabledFace), 60) << "the two looks must be told apart";
        const auto point = facePoint (bounds) + juce::Point<int> (ContentComponent::tabListWidth, top);
        const auto shown = image.getPixelAt (point.x, point.y);
        const bool looksEnabled = distance (shown, enabledFace) < distance (shown, disabledFace);
        EXPECT_EQ (looksEnabled, c.administrator) << bounds.toString() << " shows " << shown.toDisplayString (false)
                                                  << ", enabled " << enabledFace.toDisplayString (false)
                                                  << ", disabled " << disabledFace.toDisplayString (false);
    }

    const auto g = settledGeometryOf (window);
    int code = -1;
    ASSERT_TRUE (app.closedWith (g.x + g.width - 12, g.y + 12, code)) << "the close button did not end the program";
    EXPECT_EQ (code, 0);
}

INSTANTIATE_TEST_SUITE_P (Prompt, AccessMode,
                          ::testing::Values (PromptCase { "2468", "Return", true },
                                             PromptCase { "1357", "Return", false },
                                             PromptCase { "2468", "Escape", false },
                                             PromptCase { "2468", "Return", true, true },
                                             PromptCase { "2468", "Escape", false, true }),
                          promptCaseName);

// The whole program with the workplace: a wrong code at start-up gives the operator,
// "Войти как администратор…" on the status row asks again without a restart and the
// right code enables the administrator's buttons; a CAN id set and not written
// makes closing ask first: Escape keeps the program, Return closes it.
TEST (Application, LoginWhileRunningAndTheQuestionBeforeClosing)
{
    if (const auto why = whyTheProgramCannotBeDrivenHere(); ! why.empty())
        GTEST_SKIP() << why;

    Configurator app;
    ASSERT_GT (app.pid, 0);
    const auto promptTitle = juce::String::fromUTF8 ("Вход в конфигуратор ЗЕТ.");
    std::string prompt;
    ASSERT_TRUE (waitFor ([&] { return ! (prompt = findWindow (app.pid, promptTitle)).empty(); }, 30000)) << "the access prompt did not appear";
    shell ("xdotool type --delay 60 1357");
    shell ("xdotool key Return");

    std::string window;
    ASSERT_TRUE (waitFor ([&] { return ! (window = findWindow (app.pid, juce::String::fromUTF8 ("Конфигуратор ЗЕТ v0.9 2021-03-22"))).empty(); }, 30000))
        << "the main window did not appear";
    const juce::File shots (juce::String (ZET_BINARY_DIR) + "/screenshots");
    const auto first = screenshotWhen (window, shots.getChildFile ("login-operator.png"), [] (const juce::Image& i) { return selectedTabRowTop (i) >= 0; });
    const int top = selectedTabRowTop (first);
    ASSERT_GE (top, 0) << "the main window was never painted";
    const auto g = settledGeometryOf (window);

    const auto administratorButtonsLookEnabled = [&] (const juce::Image& image) {
        int enabled = 0;
        for (const auto& bounds : administratorButtons)
        {
            const auto point = facePoint (bounds) + juce::Point<int> (ContentComponent::tabListWidth, top);
            const auto shown = image.getPixelAt (point.x, point.y);
            enabled += distance (shown, drawnFace (bounds, true)) < distance (shown, drawnFace (bounds, false)) ? 1 : 0;
        }
        return enabled == static_cast<int> (std::size (administratorButtons));
    };
    EXPECT_FALSE (administratorButtonsLookEnabled (first)) << "a wrong code gave the administrator";

    // The login button is the right end of the status row.
    const int buttonX = g.width - ModeStrip::buttonWidth / 2, buttonY = g.height - ContentComponent::statusBarHeight / 2;
    std::string again;
    for (int attempt = 0; attempt < 5 && again.empty(); ++attempt)
    {
        clickAt (g.x + buttonX, g.y + buttonY);
        waitFor ([&] { return ! (again = findWindow (app.pid, promptTitle)).empty(); }, 5000);
    }
    ASSERT_FALSE (again.empty()) << "\"Войти как администратор…\" did not ask for the code";
    shell ("xdotool type --delay 60 2468");
    shell ("xdotool key Return");
    const auto admin = screenshotWhen (window, shots.getChildFile ("login-administrator.png"), administratorButtonsLookEnabled);
    EXPECT_TRUE (administratorButtonsLookEnabled (admin)) << "the right code did not enable the administrator's buttons";

    // The operator's exchange stayed on through the login: off ("Обмен с ТМ" 564,272), then
    // a CAN id for cell 01 (editor 369,280; "Установить" 449,280), not written.
    clickAt (g.x + ContentComponent::tabListWidth + 572, g.y + top + 284);
    clickAt (g.x + ContentComponent::tabListWidth + 400, g.y + top + 292);
    shell ("xdotool type --delay 60 0x55");
    clickAt (g.x + ContentComponent::tabListWidth + 489, g.y + top + 292);

    const auto questionTitle = juce::String::fromUTF8 ("Закрыть программу?");
    const auto askedOnClose = [&] {
        std::string question;
        for (int attempt = 0; attempt < 5 && question.empty(); ++attempt)
        {
            clickAt (g.x + g.width - 12, g.y + 12);
            waitFor ([&] { return ! (question = findWindow (app.pid, questionTitle)).empty(); }, 5000);
        }
        return question;
    };
    const auto question = askedOnClose();
    ASSERT_FALSE (question.empty()) << "closing with an unwritten CAN id did not ask";
    screenshot (question, shots.getChildFile ("close-question.png"));
    shell ("xdotool key --window " + question + " Escape");
    EXPECT_TRUE (waitFor ([&] { return findWindow (app.pid, questionTitle).empty(); }, 10000));
    int code = -1;
    EXPECT_FALSE (app.exitedWith (code, 2000)) << "Escape closed the program";

    const auto second = askedOnClose();
    ASSERT_FALSE (second.empty()) << "the question did not come again";
    shell ("xdotool key --window " + second + " Return");
    ASSERT_TRUE (app.exitedWith (code, 15000)) << "Return did not close the program";
    EXPECT_EQ (code, 0);
}
