// The whole configurator in a real X window: the access prompt, then the main
// window, driven with xdotool and photographed with ImageMagick's import.
// The programs are those of the build, or those of an unpacked package when
// ZET_PROGRAM_DIR names its bin folder (scripts/check-package.sh).
#include "app/AccessCode.h"
#include "app/MainWindow.h"
#include "serial/PortMap.h"
#include "support/Simulator.h"

#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <random>
#include <csignal>
#include <cstdio>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{
std::string programPath (const std::string& name)
{
    if (const char* folder = std::getenv ("ZET_PROGRAM_DIR"))
        return std::string (folder) + "/" + name;
    return std::string (ZET_BINARY_DIR) + "/" + name;
}

std::string shell (const std::string& command)
{
    std::string output;
    if (FILE* pipe = ::popen ((command + " 2>/dev/null").c_str(), "r"))
    {
        std::array<char, 512> buffer {};
        while (std::fgets (buffer.data(), static_cast<int> (buffer.size()), pipe) != nullptr)
            output += buffer.data();
        ::pclose (pipe);
    }
    while (! output.empty() && (output.back() == '\n' || output.back() == ' '))
        output.pop_back();
    return output;
}

template <typename Condition>
bool waitFor (Condition condition, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
    while (! condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (100));
    }
    return true;
}

void click (int x, int y)
{
    shell ("xdotool mousemove " + std::to_string (x) + " " + std::to_string (y) + " click 1");
}

// Clicks until the condition holds (a click that falls into a window's transition is
// lost on a loaded machine), checking for two seconds after each click.
template <typename Condition>
bool clickUntil (int x, int y, Condition condition, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
    while (std::chrono::steady_clock::now() < deadline)
    {
        click (x, y);
        if (waitFor (condition, 2000))
            return true;
    }
    return false;
}

// The visible top-level window of a process whose title is the given one.
std::string findWindow (pid_t pid, const juce::String& title)
{
    const auto ids = juce::StringArray::fromLines (juce::String (shell ("xdotool search --onlyvisible --pid " + std::to_string (pid))));
    for (const auto& id : ids)
        if (id.isNotEmpty() && juce::String::fromUTF8 (shell ("xdotool getwindowname " + id.toStdString()).c_str()) == title)
            return id.toStdString();
    return {};
}

struct Geometry { int x = 0, y = 0, width = 0, height = 0; };

Geometry geometryOf (const std::string& window)
{
    Geometry g;
    const auto text = juce::String (shell ("xwininfo -id " + window));
    for (const auto& line : juce::StringArray::fromLines (text))
    {
        const auto value = line.fromFirstOccurrenceOf (":", false, false).trim().getIntValue();
        if (line.contains ("Absolute upper-left X")) g.x = value;
        if (line.contains ("Absolute upper-left Y")) g.y = value;
        if (line.trim().startsWith ("Width:")) g.width = value;
        if (line.trim().startsWith ("Height:")) g.height = value;
    }
    return g;
}

juce::Image screenshot (const std::string& window, const juce::File& png)
{
    png.getParentDirectory().createDirectory();
    shell ("import -window " + window + " '" + png.getFullPathName().toStdString() + "'");
    std::cout << "screenshot: " << png.getFullPathName() << std::endl;
    return juce::ImageFileFormat::loadFrom (png);
}

struct Configurator
{
    pid_t pid = -1;
    juce::File home = juce::File::createTempFile ("home");

    // With an access code of its own (HOME points at a fresh folder holding it), or in
    // the user's own environment, where it finds the same port folder as this test.
    explicit Configurator (bool ownHomeWithCode = true)
    {
        home.createDirectory();
        std::string error;
        const auto codeFile = home.getChildFile (".config/zet-configurator/access-code").getFullPathName().toStdString();
        if (ownHomeWithCode && ! adminaccess::writeAccessCodeHash (codeFile, adminaccess::hashAccessCode ("2468"), false, error))
            ADD_FAILURE() << error;

        pid = ::fork();
        if (pid == 0)
        {
            if (ownHomeWithCode)
                ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
            if (::chdir (home.getFullPathName().toRawUTF8()) != 0)
                ::_exit (126);
            const std::string program = programPath ("zet-configurator");
            ::execl (program.c_str(), program.c_str(), static_cast<char*> (nullptr));
            ::_exit (127);
        }
    }

    // Presses the title bar's close button (at x, y) until the program has ended.
    bool closedWith (int x, int y, int& code, int timeoutMs)
    {
        int status = 0;
        const bool ended = clickUntil (x, y, [&] { return ::waitpid (pid, &status, WNOHANG) == pid; }, timeoutMs);
        if (ended)
        {
            code = WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
            pid = -1;
        }
        return ended;
    }

    ~Configurator()
    {
        if (pid > 0)
        {
            ::kill (pid, SIGKILL);
            ::waitpid (pid, nullptr, 0);
        }
        home.deleteRecursively();
    }
};

bool isColour (const juce::Image& image, int x, int y, juce::Colour expected)
{
    const auto c = image.getPixelAt (x, y);
    return std::abs (c.getRed() - expected.getRed()) < 8 && std::abs (c.getGreen() - expected.getGreen()) < 8
        && std::abs (c.getBlue() - expected.getBlue()) < 8;
}

int pixelsOfColour (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
{
    int count = 0;
    area = area.getIntersection (image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            count += isColour (image, x, y, colour) ? 1 : 0;
    return count;
}

// The top of the content: the first row of the tab list is selected (deep sky blue).
int contentTop (const juce::Image& image)
{
    for (int y = 0; y < image.getHeight(); ++y)
        if (isColour (image, 40, y, juce::Colours::deepskyblue))
            return y;
    return -1;
}

// A COM number in the "Выберите COM" list (1..16) that nothing in the port folder or on
// the machine holds; drawn at random above 8, so that parallel runs rarely meet.
int freeComNumber (const std::string& portFolder)
{
    const auto mapping = xserial::listPortMapping();
    std::vector<int> free;
    for (int n = 9; n <= 16; ++n)
    {
        std::error_code error;
        const bool linked = std::filesystem::is_symlink (portFolder + "/COM" + std::to_string (n), error);
        if (! linked && mapping.count (n) == 0)
            free.push_back (n);
    }
    if (free.empty())
        return 0;
    std::random_device random;
    return free[random() % free.size()];
}

std::vector<std::string> visibleWindows (pid_t pid)
{
    std::vector<std::string> ids;
    for (const auto& id : juce::StringArray::fromLines (juce::String (shell ("xdotool search --onlyvisible --pid " + std::to_string (pid)))))
        if (id.isNotEmpty())
            ids.push_back (id.toStdString());
    return ids;
}
} // namespace

TEST (Application, AccessPromptThenMainWindowWithTabsAndStatusBar)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs an X display (the test script starts Xvfb)";
    if (juce::File ("/etc/zet-configurator/access-code").exists())
        GTEST_SKIP() << "a system-wide access code is set on this machine";

    const juce::File shots (juce::String (ZET_BINARY_DIR) + "/screenshots");
    Configurator app;
    ASSERT_GT (app.pid, 0);

    const auto promptTitle = juce::String::fromUTF8 ("Вход в конфигуратор ЗЕТ.");
    std::string prompt;
    ASSERT_TRUE (waitFor ([&] { return ! (prompt = findWindow (app.pid, promptTitle)).empty(); }, 30000))
        << "the access prompt did not appear";
    std::this_thread::sleep_for (std::chrono::milliseconds (500));
    const auto promptImage = screenshot (prompt, shots.getChildFile ("access-prompt.png"));
    EXPECT_TRUE (promptImage.isValid());

    // The code field has the keyboard focus: typing goes straight into it.
    shell ("xdotool type --delay 60 2468");
    shell ("xdotool key Return");

    const auto mainTitle = juce::String::fromUTF8 ("Конфигуратор ЗЕТ v0.9 2021-03-22");
    std::string window;
    ASSERT_TRUE (waitFor ([&] { return ! (window = findWindow (app.pid, mainTitle)).empty(); }, 30000))
        << "the main window did not appear";
    std::this_thread::sleep_for (std::chrono::milliseconds (1500));

    const auto g = geometryOf (window);
    EXPECT_EQ (g.width, 796);
    EXPECT_EQ (g.height, 615);

    // The window carries the application's icon for the desktop's task bar: width, height, pixels.
    EXPECT_EQ (shell ("xprop -id " + window + " -notype -f _NET_WM_ICON 32c '=$0x$1' _NET_WM_ICON"), "_NET_WM_ICON=64x64");

    const auto image = screenshot (window, shots.getChildFile ("main-window.png"));
    ASSERT_TRUE (image.isValid());
    ASSERT_EQ (image.getWidth(), 796);
    // The first tab row is selected (deep sky blue) and the second is not; the
    // status bar's dark strip runs along the bottom.
    int firstRowY = -1;
    for (int y = 0; y < image.getHeight() && firstRowY < 0; ++y)
        if (isColour (image, 40, y, juce::Colours::deepskyblue))
            firstRowY = y;
    ASSERT_GE (firstRowY, 0) << "no selected tab row";
    EXPECT_TRUE (isColour (image, 40, firstRowY + 29, juce::Colours::deepskyblue));
    EXPECT_FALSE (isColour (image, 40, firstRowY + 45, juce::Colours::deepskyblue));
    EXPECT_TRUE (isColour (image, 400, image.getHeight() - 10, juce::Colour (0xff3d3d3d)));

    // Pressing the title bar's close button quits the application normally.
    int code = -1;
    if (! app.closedWith (g.x + g.width - 12, g.y + 12, code, 20000))
    {
        ADD_FAILURE() << "the close button did not end the application";
        return;
    }
    EXPECT_EQ (code, 0);
}

// An operator (no administrator code: Escape) starts the configurator with the terminal
// simulator running, chooses the simulator's COM number and sees the platforms: the
// port opened and configuration images arrived. Then the Logbook page.
TEST (Application, OperatorChoosesTheSimulatorsPortAndSeesThePlatforms)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs an X display (the test script starts Xvfb)";
    // Built with the sanitizers the configurator is too slow for its own pop-up list on a
    // bare X server (no window manager: the list closes before the keys arrive).
    if (std::getenv ("ZET_PROGRAM_DIR") == nullptr)
        GTEST_SKIP() << "runs against Release programs named by ZET_PROGRAM_DIR "
                        "(scripts/check-package.sh: the unpacked package; scripts/guide-screenshots.sh)";

    // The simulator publishes its line where the configurator, started in this test's
    // environment, looks for COM links.
    const auto portFolder = xserial::defaultPortMapConfig().portFolder;
    const int port = freeComNumber (portFolder);
    ASSERT_GT (port, 0) << "COM9..COM16 are all taken";
    zet::test::TerminalSimulator simulator (programPath ("zet-terminal-sim"), portFolder, port, { "--steady", "--journal", "40" });
    ASSERT_TRUE (simulator.start()) << programPath ("zet-terminal-sim");
    std::filesystem::remove (simulator.tracePath()); // nothing is left in the user's settings folder
    const juce::File shots (juce::String (ZET_BINARY_DIR) + "/screenshots");

    Configurator app (false);
    ASSERT_GT (app.pid, 0);
    const auto promptTitle = juce::String::fromUTF8 ("Вход в конфигуратор ЗЕТ.");
    std::string prompt;
    ASSERT_TRUE (waitFor ([&] { return ! (prompt = findWindow (app.pid, promptTitle)).empty(); }, 30000))
        << "the access prompt did not appear";
    shell ("xdotool key --window " + prompt + " Escape");

    const auto mainTitle = juce::String::fromUTF8 ("Конфигуратор ЗЕТ v0.9 2021-03-22");
    std::string window;
    ASSERT_TRUE (waitFor ([&] { return ! (window = findWindow (app.pid, mainTitle)).empty(); }, 30000))
        << "the main window did not appear";
    const auto g = geometryOf (window);
    int top = -1;
    ASSERT_TRUE (waitFor ([&] { return (top = contentTop (screenshot (window, shots.getChildFile ("operator-start.png")))) >= 0; }, 10000));

    // "Выберите COM": open the list (a pop-up window of its own), step down to COM<port>, take
    // it. Without a window manager the program is not the desktop's foreground process, so
    // the list closes by itself after a moment: the keys follow at once, and the choice is
    // made again if the platforms do not come.
    const auto listIsOpen = [&]
    {
        const auto windows = visibleWindows (app.pid);
        return std::any_of (windows.begin(), windows.end(), [&] (const std::string& id) { return id != window; });
    };
    std::string choose = "xdotool key --delay 20";
    for (int step = 0; step < port; ++step)
        choose += " Down";
    choose += " Return";

    // The platform grid (page 6,14 … 406,254) shows the simulator's cells: green ones within
    // tolerance and red for cell 3, which only configuration images can bring.
    const int pageX = ContentComponent::tabListWidth;
    const juce::Rectangle<int> grid (pageX + 6, top + 14, 400, 240);
    juce::Image control;
    const auto platformsShown = [&]
    {
        control = screenshot (window, shots.getChildFile ("control-operator.png"));
        return pixelsOfColour (control, grid, juce::Colour (0xff008000)) > 50 && pixelsOfColour (control, grid, juce::Colours::red) > 50;
    };
    bool shown = false;
    for (int attempt = 0; attempt < 3 && ! shown; ++attempt)
    {
        if (! clickUntil (g.x + pageX + 566, g.y + top + 26, listIsOpen, 10000))
            continue;
        shell (choose);
        shown = waitFor (platformsShown, 10000);
    }
    EXPECT_TRUE (shown) << "no platform cells from COM" << port << " (" << simulator.linkPath() << ")";

    // The Logbook page: its record count and settings come from the next image; the picture
    // is taken once the page has stopped changing and the status bar is clear.
    // A click may fall into the closing of the COM list; it is repeated until the row is selected.
    const int logbookRowY = top + ContentComponent::tabRowHeight + 15;
    const auto clickLogbookRow = [&] { click (g.x + 40, g.y + logbookRowY); };
    clickLogbookRow();
    juce::Image previous, logbook;
    EXPECT_TRUE (waitFor ([&]
    {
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
    }, 15000)) << "the Logbook page did not come up";

    int code = -1;
    ASSERT_TRUE (app.closedWith (g.x + g.width - 12, g.y + 12, code, 20000)) << "the close button did not end the application";
    EXPECT_EQ (code, 0);
}
