// The Windows configurator under Wine, in a real X window, against the terminal
// simulator on Linux: the Wine prefix maps COM<n> to the simulator's pseudo-terminal,
// as a null-modem cable would join a Windows laptop to the terminal. Runs when
// ZET_WINDOWS_CONFIGURATOR names the .exe (scripts/windows/test.sh: the one its
// installer put into the prefix ZET_WINE_PREFIX).
#include "Desktop.h"
#include "app/MainWindow.h"
#include "support/Simulator.h"

#include <gtest/gtest.h>

#include <csignal>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <system_error>
#include <vector>

extern char** environ;

using namespace zet::test::desktop;

namespace
{
const std::string wineEnv = ZET_SOURCE_DIR "/scripts/windows/wine-env.sh";

// The configurator started in the prefix; whatever of it is left is stopped with the prefix.
struct WindowsConfigurator
{
    pid_t pid = -1;

    // Started in its own folder, as a shortcut without a folder of its own starts it.
    explicit WindowsConfigurator (const std::string& program)
    {
        const char* argv[] { wineEnv.c_str(), "wine", program.c_str(), nullptr };
        posix_spawn_file_actions_t inItsFolder;
        posix_spawn_file_actions_init (&inItsFolder);
        posix_spawn_file_actions_addchdir_np (&inItsFolder, std::filesystem::path (program).parent_path().c_str());
        if (posix_spawn (&pid, wineEnv.c_str(), &inItsFolder, nullptr, const_cast<char**> (argv), environ) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy (&inItsFolder);
    }

    // The program's exit status once it ended within the time, else -1.
    int exitCode (int timeoutMs)
    {
        int status = 0;
        if (! waitFor ([&] { return ::waitpid (pid, &status, WNOHANG) == pid; }, timeoutMs))
            return -1;
        pid = -1;
        return WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
    }

    ~WindowsConfigurator()
    {
        if (pid > 0)
        {
            shell (wineEnv + " stop");
            ::kill (pid, SIGKILL);
            ::waitpid (pid, nullptr, 0);
        }
    }
};

// A JUCE pop-up menu's rows, as the port list shows them.
constexpr int menuRowHeight = 22;

// The folders the program writes to when it was started in its own folder:
// Documents\Конфигуратор ЗЕТ of each user of the prefix (there or not yet).
std::vector<std::filesystem::path> filesFoldersInDocuments()
{
    const std::filesystem::path users = shell (wineEnv + " run printenv WINEPREFIX") + "/drive_c/users";
    std::vector<std::filesystem::path> folders;
    std::error_code missing;
    for (const auto& user : std::filesystem::directory_iterator (users, missing))
        folders.push_back (user.path() / "Documents" / "Конфигуратор ЗЕТ");
    return folders;
}

// The month files of the history in %APPDATA%\zet-configurator\history of each user of the prefix.
std::vector<std::filesystem::path> historyFilesInAppData()
{
    std::vector<std::filesystem::path> found;
    std::error_code missing;
    for (const auto& documents : filesFoldersInDocuments())
    {
        const auto folder = documents.parent_path().parent_path() / "AppData" / "Roaming" / "zet-configurator" / "history";
        for (const auto& file : std::filesystem::directory_iterator (folder, missing))
            found.push_back (file.path());
    }
    return found;
}

std::vector<std::filesystem::path> exportsIn (const std::vector<std::filesystem::path>& folders)
{
    std::vector<std::filesystem::path> found;
    std::error_code missing;
    for (const auto& folder : folders)
        for (const auto& file : std::filesystem::directory_iterator (folder, missing))
            if (file.path().extension() == ".log")
                found.push_back (file.path());
    return found;
}

std::string textOf (const std::filesystem::path& file)
{
    std::ifstream in (file, std::ios::binary);
    return std::string (std::istreambuf_iterator<char> (in), {});
}
} // namespace

// An operator ("Отмена" at the access prompt) chooses the COM port that leads to the
// simulator and sees the platforms: the port opened and configuration images arrived.
// Started in its own folder, the program puts its journal export into Documents.
TEST (WindowsApplication, OperatorChoosesTheSimulatorsPortAndSeesThePlatforms)
{
    const char* program = std::getenv ("ZET_WINDOWS_CONFIGURATOR");
    if (std::getenv ("DISPLAY") == nullptr || program == nullptr)
        GTEST_SKIP() << "runs with the Windows programs under Wine (scripts/windows/test.sh sets ZET_WINDOWS_CONFIGURATOR)";

    constexpr int port = 17; // above COM16: the list offers it after COM1 to COM16
    zet::test::SimulatedTerminal terminal ({ "--steady", "--journal", "3" }, port);
    ASSERT_TRUE (terminal.simulator.start());
    ASSERT_EQ (std::system ((wineEnv + " map-port " + std::to_string (port) + " '" + terminal.simulator.linkPath() + "'").c_str()), 0);
    const juce::File shots (juce::String (ZET_BINARY_DIR) + "/screenshots");

    WindowsConfigurator app (program);
    ASSERT_GT (app.pid, 0);

    // The prompt is answered with its "Отмена" button, the operator's way in.
    std::string prompt;
    ASSERT_TRUE (waitFor ([&] { return ! (prompt = findWindowTitled (juce::String::fromUTF8 ("Вход в конфигуратор ЗЕТ."))).empty(); }, 60000))
        << "the access prompt did not appear";
    ASSERT_TRUE (isDrawn (screenshotWhen (prompt, shots.getChildFile ("windows-access-prompt.png"), isDrawn)));
    const auto p = settledGeometryOf (prompt);
    const auto mainTitle = juce::String::fromUTF8 ("Конфигуратор ЗЕТ v0.9 2021-03-22");
    std::string window;
    const auto mainWindowShown = [&] { return ! (window = findWindowTitled (mainTitle)).empty(); };
    for (int attempt = 0; attempt < 5 && ! mainWindowShown(); ++attempt)
    {
        clickAt (p.x + p.width * 63 / 100, p.y + p.height - 30);
        waitFor (mainWindowShown, 10000);
    }
    ASSERT_FALSE (window.empty()) << "the main window did not appear";

    const int top = selectedTabRowTop (screenshotWhen (window, shots.getChildFile ("windows-start.png"),
                                                       [] (const juce::Image& i) { return selectedTabRowTop (i) >= 0; }));
    ASSERT_GE (top, 0) << "the main window was never painted";
    const auto g = settledGeometryOf (window);

    // "Выберите COM": open the list, then point at COM<port> and take it. The platform
    // grid then shows the simulator's cells.
    const int pageX = ContentComponent::tabListWidth;
    const auto platformsShown = [&] {
        return showsTheSimulatorsPlatforms (screenshot (window, shots.getChildFile ("windows-control-operator.png")), top);
    };
    std::string menu;
    bool shown = false;
    for (int attempt = 0; attempt < 5 && ! shown; ++attempt)
    {
        clickAt (g.x + pageX + 566, g.y + top + 26);
        if (! waitFor ([&] { return ! (menu = findWindowTitled ("menu")).empty(); }, 5000))
            continue;
        const auto m = settledGeometryOf (menu);
        const int x = m.x + m.width / 2, y = m.y + menuRowHeight * (port - 1) + menuRowHeight / 2;
        shell ("xdotool mousemove " + std::to_string (x) + " " + std::to_string (y - 20) + " sleep 0.3 mousemove "
               + std::to_string (x) + " " + std::to_string (y) + " sleep 0.3 click 1");
        shown = waitFor (platformsShown, 15000);
    }
    EXPECT_TRUE (shown) << "no platform cells from COM" << port << " (" << terminal.simulator.linkPath() << ")";

    // The duty button: the command goes into the history in %APPDATA%\zet-configurator,
    // and the simulator's next images confirm it.
    EXPECT_TRUE (switchDutyUntilTheHistoryHoldsItConfirmed (g, top, historyFilesInAppData))
        << "no confirmed SetDuty in the history of %APPDATA%\\zet-configurator";

    // Started in its own folder (Program Files), the program writes its journal export
    // into Documents\Конфигуратор ЗЕТ: the "2 Журнал" tab, "Читать записи", and the file is looked at.
    const auto folders = filesFoldersInDocuments();
    std::vector<std::filesystem::path> madeFolders;
    for (const auto& folder : folders)
        if (! std::filesystem::exists (folder))
            madeFolders.push_back (folder);
    const auto before = exportsIn (folders);
    std::vector<std::filesystem::path> made;
    const auto exported = [&] {
        made.clear();
        bool whole = false;
        for (const auto& file : exportsIn (folders))
            if (std::find (before.begin(), before.end(), file) == before.end())
            {
                made.push_back (file);
                const auto text = textOf (file);
                whole = whole || (text.rfind ("Легенда: \r\n", 0) == 0 && text.find ("\r\n\tВП:32") != std::string::npos);
            }
        return whole;
    };
    clickAt (g.x + 40, g.y + top + ContentComponent::tabRowHeight + 15);
    bool written = false;
    for (int attempt = 0; attempt < 8 && ! written; ++attempt)
    {
        clickAt (g.x + pageX + 82, g.y + top + 213); // "Читать записи", enabled once an image told the record count
        written = waitFor (exported, 4000);
    }
    EXPECT_TRUE (written) << "no journal export in Documents\\Конфигуратор ЗЕТ";
    for (const auto& file : made) // Wine's Documents is often the Linux home folder: the test's files leave it
    {
        std::printf ("journal export: %s, %ju bytes\n", file.c_str(), static_cast<uintmax_t> (std::filesystem::file_size (file)));
        std::filesystem::remove (file);
    }
    std::error_code notEmpty;
    for (const auto& folder : madeFolders)
        std::filesystem::remove (folder, notEmpty);
    const auto ownFolder = std::filesystem::path (program).parent_path();
    for (const auto& file : std::filesystem::directory_iterator (ownFolder))
        EXPECT_NE (file.path().extension(), ".log") << file.path() << ": written into the program's own folder";

    // The title bar's close button quits the program normally.
    int code = -1;
    for (int attempt = 0; attempt < 5 && code < 0; ++attempt)
    {
        clickAt (g.x + g.width - 12, g.y + 12);
        code = app.exitCode (10000);
    }
    EXPECT_EQ (code, 0) << "the close button did not end the program";
}
