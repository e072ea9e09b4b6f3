// Why "Нет связи с ТМ!": each cause made for real (a missing device, a port another
// program holds, a file without permission, a file that is no port, a silent
// line) and the reason the link page shows under the port's state and the status
// bar after its text, in the window's content on a real message loop.
#include "LinkHealthTestSupport.h"

#include "app/LogBar.h"
#include "app/MainWindow.h"
#include "pages/LinkHealth.h"
#include "support/Pty.h"
#include "support/RefusingDevices.h"
#include "support/Screenshot.h"
#include "support/Unprivileged.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

using namespace linkhealth_test;
using zet::test::pumpUntil;
namespace fs = std::filesystem;

namespace
{
struct Cause
{
    const char* what;
    uint16_t port;
    bool unprivileged; // made real for an ordinary user only (root opens it regardless)
    const char* state;
    const char* reason;
};

const char* const noPermission = "нет доступа: добавьте пользователя в группу dialout "
                                 "(sudo usermod -aG dialout $USER) и войдите в систему заново";

bool isSilenceOfAtLeast (const juce::String& text, int seconds)
{
    const auto prefix = utf8 ("линия молчит: нет образов ");
    return text.startsWith (prefix) && text.endsWith (utf8 (" с"))
        && text.substring (prefix.length()).getIntValue() >= seconds;
}
} // namespace

TEST (LinkTroublePage, EachCauseShowsItsReasonOnThePageAndTheStatusBar)
{
    zet::test::PortSandbox sandbox;
    for (const auto& folder : { sandbox.root(), sandbox.portsDir() })
        zet::test::RefusingDevices::letOthersThrough (folder);
    zet::test::Pty heldPty;
    zet::test::RefusingDevices refusing (sandbox.root());
    ASSERT_TRUE (refusing.held && heldPty.isOpen());
    // Another configurator that has the port open (its lock keeps out root as well).
    auto link = [&] (int number, const std::string& target) {
        fs::create_symlink (target, fs::path (sandbox.portsDir()) / ("COM" + std::to_string (number)));
    };
    link (5, heldPty.slavePath());
    xserial::ComPort otherProgram (5, 9000000);
    ASSERT_TRUE (otherProgram.getStateComPort());
    link (3, sandbox.root() + "/unplugged");
    link (4, refusing.exclusivePty.slavePath());
    link (6, refusing.lockedFile);
    link (7, refusing.plainFile);

    const Cause causes[] = {
        { "a link to a device that is not there", 3, false, "Порт закрыт", "порта нет или его устройство отключено" },
        { "a terminal another opener holds with TIOCEXCL", 4, true, "Порт закрыт", "порт занят другой программой" },
        { "a port another program has locked", 5, false, "Порт закрыт", "порт занят другой программой" },
        { "a file this user may not open", 6, true, "Порт закрыт", noPermission },
        { "a plain file", 7, false, "Порт закрыт", "это не последовательный порт" },
    };
    auto* bar = LogBar::getInstance();
    juce::Image longestReasonPicture;
    for (const auto& cause : causes)
    {
        SCOPED_TRACE (cause.what);
        bar->PrintLog ({});
        auto& session = freshSession (cause.port);
        const auto reason = utf8 (cause.reason);
        const auto statusText = utf8 ("Нет связи с ТМ! COM") + juce::String (cause.port) + ": " + reason;
        {
            // The content's thread tries the port (again every half second) as the user it runs as.
            std::unique_ptr<zet::test::Unprivileged> unprivileged (cause.unprivileged ? new zet::test::Unprivileged : nullptr);
            ContentComponent content (session);
            content.setSize (MainAppWindow::windowWidth, MainAppWindow::windowHeight);
            content.tabList.selectRow (2);
            auto* page = dynamic_cast<LinkHealth*> (content.currentPage.get());
            ASSERT_NE (page, nullptr);
            EXPECT_TRUE (pumpUntil ([&] { return page->troubleLabel->getText() == reason && bar->message == statusText; }))
                << page->troubleLabel->getText() << " / " << bar->message;
            EXPECT_EQ (page->stateLabel->getText(), utf8 (cause.state));
            if (cause.port == 6)
                longestReasonPicture = content.createComponentSnapshot (content.getLocalBounds());
        }
    }
    // The longest reason, for the eye: its three lines on the page, the status bar squeezing it into one.
    EXPECT_TRUE (zet::test::writeScreenshot (longestReasonPicture, juce::File (ZET_BINARY_DIR "/screenshots/linkhealth-no-permission.png")));

    // The simulator falls silent for six seconds: the port stays open, and after a
    // few seconds without an image the line counts as silent until images come again.
    bar->PrintLog ({});
    auto& session = freshSession (8);
    zet::test::TerminalSimulator simulator (zet::test::simulatorProgram(), sandbox.portsDir(), 8,
                                            { "--silence-after", "1", "--silence-for", "6" });
    ASSERT_TRUE (simulator.start());
    ContentComponent content (session);
    content.setSize (MainAppWindow::windowWidth, MainAppWindow::windowHeight);
    content.tabList.selectRow (2);
    auto* page = dynamic_cast<LinkHealth*> (content.currentPage.get());
    ASSERT_NE (page, nullptr);
    ASSERT_TRUE (pumpUntil ([&] { return session.stats.lastImageMs != 0 && page->stateLabel->getText() == utf8 ("Порт открыт"); }));
    EXPECT_TRUE (page->troubleLabel->getText().isEmpty()) << page->troubleLabel->getText();

    EXPECT_TRUE (pumpUntil ([&] {
        return isSilenceOfAtLeast (page->troubleLabel->getText(), 3)
            && bar->message == utf8 ("Нет связи с ТМ! COM8: ") + page->troubleLabel->getText();
    },
                            20000))
        << page->troubleLabel->getText() << " / " << bar->message;
    EXPECT_EQ (page->stateLabel->getText(), utf8 ("Порт открыт"));

    // Images again: the reason leaves the page, and the status bar clears.
    EXPECT_TRUE (pumpUntil ([&] { return page->troubleLabel->getText().isEmpty(); }, 20000)) << page->troubleLabel->getText();
    EXPECT_TRUE (pumpUntil ([&] { return bar->message.isEmpty(); })) << bar->message;
}
