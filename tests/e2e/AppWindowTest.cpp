// The whole configurator in a real X window: the access prompt, then the main
// window, driven with xdotool and photographed with ImageMagick's import.
#include "app/AccessCode.h"

#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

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
            ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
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
    shell ("xdotool mousemove " + std::to_string (g.x + g.width - 12) + " " + std::to_string (g.y + 12) + " click 1");
    int code = -1;
    if (! app.exitedWith (code, 10000))
    {
        ADD_FAILURE() << "the close button did not end the application";
        return;
    }
    EXPECT_EQ (code, 0);
}
