#pragma once

// Driving the desktop the way a person does, for the whole-program tests: find a
// window by its title, click, type, photograph it (xdotool, xwininfo, ImageMagick).

#include "support/Wait.h"

#include <juce_graphics/juce_graphics.h>

#include <filesystem>
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace zet::test::desktop
{
// The command's standard output, without its trailing line end and spaces.
std::string shell (const std::string& command);

// X round trips and the program under test are slow on a loaded machine: look every 100 ms.
template <typename Condition>
bool waitFor (Condition condition, int timeoutMs)
{
    return zet::test::waitUntil (condition, timeoutMs, 100);
}

// The visible top-level window of a process whose title is the given one; "" when there is none.
std::string findWindow (pid_t pid, const juce::String& title);
// The visible top-level window whose title is the given one, of whatever process.
std::string findWindowTitled (const juce::String& title);
// The visible top-level windows of a process.
std::vector<std::string> visibleWindows (pid_t pid);

struct Geometry
{
    int x = 0, y = 0, width = 0, height = 0;
};
Geometry geometryOf (const std::string& window);
// The window's place once it has stopped moving (it is centred after it appears).
Geometry settledGeometryOf (const std::string& window);

// A click at a screen position; the pointer arrives from the corner.
void clickAt (int x, int y);

// The window as the screen shows it, also written to `png`.
juce::Image screenshot (const std::string& window, const juce::File& png);

// Screenshots the window until `ready` holds for the image (or the time-out passes); returns the last one.
template <typename Ready>
juce::Image screenshotWhen (const std::string& window, const juce::File& png, Ready ready, int timeoutMs = 30000)
{
    juce::Image image;
    waitFor ([&] { image = screenshot (window, png); return ready (image); }, timeoutMs);
    return image;
}

bool isColour (const juce::Image& image, int x, int y, juce::Colour expected);
// A window that has been painted shows more than a colour or two.
bool isDrawn (const juce::Image& image);
// The top of the main window's content: the first pixel row of the selected (first) tab row, -1 before it is drawn.
int selectedTabRowTop (const juce::Image& image);
int pixelsOfColour (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour);
// Whether the main window's platform grid (content at `top`) shows the simulator's
// cells: green ones within tolerance and red for cell 3, which only configuration
// images can bring.
bool showsTheSimulatorsPlatforms (const juce::Image& image, int top);

// Clicks the Control page's duty button (the main window at `g`, its content at `top`)
// until one of the history's month files that `historyFiles` lists holds a "SetDuty"
// entry made from now on that the terminal's images confirmed: at most five clicks,
// ten seconds each. A click lost while the window is busy is made again.
bool switchDutyUntilTheHistoryHoldsItConfirmed (const Geometry& g, int top,
                                                const std::function<std::vector<std::filesystem::path>()>& historyFiles);
} // namespace zet::test::desktop
