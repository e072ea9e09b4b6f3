// The window's scale and what is remembered between runs, on a real message loop:
// the choice draws the main window larger and is kept; the next window takes the
// kept scale and place; a damaged file of kept values is no memory.
#include "app/MainWindow.h"
#include "app/RememberedSettings.h"
#include "app/WindowScale.h"
#include "support/MessageLoop.h"
#include "support/Session.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace
{
class WindowScaleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
            GTEST_SKIP() << "needs a display (run under xvfb-run)";
        forget();
    }

    void TearDown() override
    {
        applyWindowScale (100);
        forget();
    }

    // The kept values as a new run reads them from `text` (none: no file).
    static void startWith (const std::string* text)
    {
        auto& kept = RememberedSettings::program();
        std::remove (kept.path().c_str());
        if (text != nullptr)
        {
            std::filesystem::create_directories (std::filesystem::u8path (kept.path()).parent_path());
            std::ofstream (kept.path(), std::ios::binary) << *text;
        }
        kept = RememberedSettings (kept.path());
    }
    static void forget() { startWith (nullptr); }

    // The window's size on the screen, as its native window has it.
    static juce::Rectangle<int> onScreen (MainAppWindow& window)
    {
        auto* peer = window.getPeer();
        return peer != nullptr ? peer->getBounds() : juce::Rectangle<int>();
    }
};
} // namespace

TEST_F (WindowScaleTest, ChoosingAScaleDrawsTheWindowLargerKeepsItsLayoutAndIsRemembered)
{
    MainAppWindow window (zet::test::freshSession());
    auto& box = window.content->scaleChoice.box;
    EXPECT_EQ (box.getNumItems(), 4);
    EXPECT_EQ (box.getItemText (0), "100 %");
    EXPECT_EQ (box.getItemText (3), "200 %");
    EXPECT_EQ (box.getSelectedId(), 100);
    EXPECT_EQ (window.content->scaleChoice.caption.getText(), juce::String::fromUTF8 ("Масштаб:"));
    const auto before = onScreen (window);
    const auto contentSize = window.content->getBounds().getBottomRight();

    box.setSelectedId (150); // as a choice in the list does
    ASSERT_TRUE (zet::test::pumpUntil ([] { return windowScalePercent() == 150; }));
    EXPECT_EQ (window.getWidth(), MainAppWindow::windowWidth) << "the window keeps its layout";
    EXPECT_EQ (window.getHeight(), MainAppWindow::windowHeight);
    EXPECT_EQ (window.content->getBounds().getBottomRight(), contentSize);
    const auto after = onScreen (window);
    EXPECT_NEAR (after.getWidth(), before.getWidth() * 1.5, 2);
    EXPECT_NEAR (after.getHeight(), before.getHeight() * 1.5, 2);
    EXPECT_EQ (RememberedSettings (RememberedSettings::program().path()).values().scalePercent, 150);

    // At 200 % the window is larger than the test's 1280 × 1024 screen: its title bar stays in reach.
    box.setSelectedId (200);
    ASSERT_TRUE (zet::test::pumpUntil ([] { return windowScalePercent() == 200; }));
    const auto screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    EXPECT_EQ (window.getScreenPosition(), screen.getTopLeft());
}

TEST_F (WindowScaleTest, TheNextWindowTakesTheRememberedScaleAndPlace)
{
    const std::string kept = R"({"scale": 125, "window": {"x": 40, "y": 48}})";
    startWith (&kept);
    {
        MainAppWindow window (zet::test::freshSession());
        EXPECT_EQ (windowScalePercent(), 125);
        EXPECT_EQ (window.content->scaleChoice.box.getSelectedId(), 125);
        EXPECT_EQ (window.getScreenPosition(), juce::Point<int> (40, 48));
        window.setTopLeftPosition (52, 60);
    }
    // As the window went it kept its place for the next run.
    const auto next = RememberedSettings (RememberedSettings::program().path()).values();
    ASSERT_TRUE (next.window.has_value());
    EXPECT_EQ (next.window->x, 52);
    EXPECT_EQ (next.window->y, 60);
    EXPECT_EQ (next.scalePercent, 125);

    // A place on no screen there is now (a monitor unplugged since): centred instead.
    const std::string offScreen = R"({"window": {"x": 90000, "y": 40}})";
    startWith (&offScreen);
    MainAppWindow window (zet::test::freshSession());
    const auto screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    EXPECT_TRUE (screen.contains (window.getBounds())) << window.getBounds().toString();
}

TEST_F (WindowScaleTest, ADamagedFileIsIgnored)
{
    for (const std::string damaged : { std::string ("{\"scale\": 150, \"window\": {\"x\": 5"), std::string ("\0\0\0\xff", 4),
                                       std::string ("{\"scale\": 175, \"port\": 4}") })
    {
        startWith (&damaged);
        MainAppWindow window (zet::test::freshSession());
        EXPECT_EQ (windowScalePercent(), 100);
        EXPECT_EQ (window.content->session.comPortNumber, 0);
        const auto screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
        EXPECT_EQ (window.getBounds().getCentre().x, screen.getCentre().x) << "centred as without a file";
    }
}

// The port of the last run is chosen again only when it leads to the same adapter.
TEST_F (WindowScaleTest, TheLastPortIsChosenAgainOnlyWithTheSameAdapter)
{
    const std::string adapter = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";
    auto& kept = RememberedSettings::program();
    kept.rememberPort (4, [&] (int number) { return number == 4 ? adapter : std::string(); });
    const RememberedSettings nextRun (kept.path());
    EXPECT_EQ (nextRun.portToChooseAgain ([&] (int number) { return number == 4 ? adapter : std::string(); }), 4);
    EXPECT_EQ (nextRun.portToChooseAgain ([] (int number) { return number == 4 ? std::string ("/dev/serial/by-id/usb-Prolific-port0") : std::string(); }), 0)
        << "another adapter has the number now";
    EXPECT_EQ (nextRun.portToChooseAgain ([] (int) { return std::string(); }), 0) << "the adapter is not there";
}

TEST (DesktopScale, TheResourcesDpiAsTheNearestOfferedScale)
{
    EXPECT_EQ (xftDpiIn ("Xcursor.size:\t24\nXft.dpi:\t144\nXft.antialias:\t1\n"), 144.0);
    EXPECT_EQ (xftDpiIn ("Xft.dpi: 120"), 120.0);
    EXPECT_FALSE (xftDpiIn ("Xcursor.size:\t24\n").has_value());
    EXPECT_FALSE (xftDpiIn ("!Xft.dpi:\t144\nmy.Xft.dpi: 200\nXft.dpi:\tmany\n").has_value());
    const struct
    {
        double factor;
        int percent;
    } cases[] { { 1.0, 100 }, { 1.1, 100 }, { 1.25, 125 }, { 1.4, 150 }, { 1.5, 150 }, { 2.0, 200 }, { 3.0, 200 } };
    for (const auto& c : cases)
        EXPECT_EQ (nearestOfferedScale (c.factor), c.percent) << c.factor;
}

// A desktop that announces 144 dpi in the X resources, as LXDE and xrdb do, and no
// choice kept: the main window starts at 150 %.
TEST_F (WindowScaleTest, TheMainWindowFollowsTheScaleTheDesktopAnnounces)
{
    if (std::system ("xprop -root -f RESOURCE_MANAGER 8s -set RESOURCE_MANAGER 'Xft.dpi:\t144\n' 2>/dev/null") != 0)
        GTEST_SKIP() << "needs xprop (x11-utils)";
    struct Unset
    {
        ~Unset() { std::system ("xprop -root -remove RESOURCE_MANAGER 2>/dev/null"); }
    } unset;
    ASSERT_EQ (desktopScalePercent(), 150);
    {
        MainAppWindow window (zet::test::freshSession());
        EXPECT_EQ (windowScalePercent(), 150);
        EXPECT_EQ (window.content->scaleChoice.box.getSelectedId(), 150);
    }
    // The user's choice, once made, counts before the desktop's.
    applyWindowScale (100);
    const std::string chosen = R"({"scale": 125})";
    startWith (&chosen);
    MainAppWindow window (zet::test::freshSession());
    EXPECT_EQ (windowScalePercent(), 125);
}
