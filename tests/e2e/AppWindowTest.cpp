// The whole configurator in a real X window: the access prompt, then the main
// window, driven with xdotool and photographed with ImageMagick's import.
#include "app/AccessCode.h"
#include "support/Wait.h"

#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

#include <array>
#include <set>
#include <string>
#include <vector>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{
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

// X round trips and the program under test are slow on a loaded machine: look every 100 ms.
template <typename Condition>
bool waitFor (Condition condition, int timeoutMs)
{
    return zet::test::waitUntil (condition, timeoutMs, 100);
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

// A click at a screen position. The pointer is first taken to the corner, so that the
// window under the target sees it arrive even when a previous test left it there.
void clickAt (int x, int y)
{
    shell ("xdotool mousemove 0 0 mousemove " + std::to_string (x) + " " + std::to_string (y) + " click 1");
}

// The window's place once it has stopped moving (it is centred after it appears):
// the same in two looks in a row.
Geometry settledGeometryOf (const std::string& window)
{
    Geometry last = geometryOf (window), now;
    waitFor ([&] {
        now = geometryOf (window);
        const bool same = now.x == last.x && now.y == last.y && now.width == last.width && now.height == last.height;
        last = now;
        return same;
    }, 30000);
    return now;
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

    Configurator()
    {
        home.createDirectory();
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
            const std::string program = std::string (ZET_BINARY_DIR) + "/zet-configurator";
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

// A window that has been painted shows more than a colour or two.
bool isDrawn (const juce::Image& image)
{
    if (! image.isValid())
        return false;
    std::set<juce::uint32> colours;
    for (int y = 0; y < image.getHeight(); y += 4)
        for (int x = 0; x < image.getWidth(); x += 4)
            colours.insert (image.getPixelAt (x, y).getARGB());
    return colours.size() > 3;
}

// The top of the main window's content: the first pixel row of the selected (first) tab row, -1 before it is drawn.
int selectedTabRowTop (const juce::Image& image)
{
    for (int y = 0; y < image.getHeight(); ++y)
        if (isColour (image, 40, y, juce::Colours::deepskyblue))
            return y;
    return -1;
}

// Screenshots the window until `ready` holds for the image (or the time-out passes); returns the last one.
template <typename Ready>
juce::Image screenshotWhen (const std::string& window, const juce::File& png, Ready ready, int timeoutMs = 30000)
{
    juce::Image image;
    waitFor ([&] { image = screenshot (window, png); return ready (image); }, timeoutMs);
    return image;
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
    ASSERT_TRUE (image.isValid());
    ASSERT_EQ (image.getWidth(), 796);
    const int firstRowY = selectedTabRowTop (image);
    ASSERT_GE (firstRowY, 0) << "no selected tab row";
    EXPECT_TRUE (isColour (image, 40, firstRowY + 29, juce::Colours::deepskyblue));
    EXPECT_FALSE (isColour (image, 40, firstRowY + 45, juce::Colours::deepskyblue));
    EXPECT_TRUE (isColour (image, 400, image.getHeight() - 10, juce::Colour (0xff3d3d3d)));

    // Pressing the title bar's close button quits the application normally.
    // On a loaded machine a click that comes while the window is still busy starting
    // may be lost; it is given again (a close button that does not work fails every time).
    int code = -1;
    bool ended = false;
    for (int attempt = 0; attempt < 5 && ! ended; ++attempt)
    {
        clickAt (g.x + g.width - 12, g.y + 12);
        ended = app.exitedWith (code, 6000);
    }
    if (! ended)
    {
        ADD_FAILURE() << "the close button did not end the application";
        return;
    }
    EXPECT_EQ (code, 0);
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
        const std::string program = std::string (ZET_BINARY_DIR) + "/zet-terminal-sim";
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
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs an X display (the test script starts Xvfb)";
    if (juce::File ("/etc/zet-configurator/access-code").exists())
        GTEST_SKIP() << "a system-wide access code is set on this machine";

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
    }, 30000)) << "the simulator did not publish " << link;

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
