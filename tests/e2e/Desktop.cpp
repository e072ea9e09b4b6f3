/*
 * Drives an X desktop from tests by running command-line tools and reading back their text or
 * image files. The window finders yield an id string, which the geometry and screenshot functions
 * put into their own commands. Image checks work in window pixels, while clicks need screen
 * pixels, so a caller adds the window's geometry to an image position before clicking. No state is
 * kept here between calls, and a look that finds nothing gives an empty string, an empty list,
 * zeros, false or -1 instead of an exception.
 */
#include "Desktop.h"

#include "app/MainWindow.h"
#include "history/History.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <iostream>
#include <set>

namespace zet::test::desktop
{
// Blocks until the command closes its output. The exit status is dropped, so a command that fails
// without printing looks the same as one that found nothing: both give "".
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

// The visible top-level window of a process whose title is the given one.
std::string findWindow (pid_t pid, const juce::String& title)
{
    const auto ids = juce::StringArray::fromLines (juce::String (shell ("xdotool search --onlyvisible --pid " + std::to_string (pid))));
    for (const auto& id : ids)
        if (id.isNotEmpty() && juce::String::fromUTF8 (shell ("xdotool getwindowname " + id.toStdString()).c_str()) == title)
            return id.toStdString();
    return {};
}

// Picks the numbers out of xwininfo's labelled lines: "Width: 800" is cut after its first colon
// and read as 800. A field whose line does not appear stays 0.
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
        // Moves the reference on at every look, so each reading is compared with the one just
        // before it and not with the first. If the time runs out, the latest reading is returned.
        last = now;
        return same;
    },
             30000);
    return now;
}

juce::Image screenshot (const std::string& window, const juce::File& png)
{
    png.getParentDirectory().createDirectory();
    shell ("import -window " + window + " '" + png.getFullPathName().toStdString() + "'");
    std::cout << "screenshot: " << png.getFullPathName() << std::endl;
    // An unreadable file gives an invalid image, which the checks below accept as "not there yet",
    // so polling can go on.
    return juce::ImageFileFormat::loadFrom (png);
}

// Each channel may differ by up to 7, and alpha is ignored: for a green of 128, values 121 to 135
// pass.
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
    // Samples every fourth pixel of every fourth row, and needs at least four distinct colours.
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

int pixelsOfColour (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
{
    int count = 0;
    // Clipping keeps the loops inside the picture; an invalid image has empty bounds and counts 0.
    area = area.getIntersection (image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            count += isColour (image, x, y, colour) ? 1 : 0;
    return count;
}

std::vector<std::string> visibleWindows (pid_t pid)
{
    std::vector<std::string> ids;
    for (const auto& id : juce::StringArray::fromLines (juce::String (shell ("xdotool search --onlyvisible --pid " + std::to_string (pid)))))
        if (id.isNotEmpty())
            ids.push_back (id.toStdString());
    return ids;
}

bool showsTheSimulatorsPlatforms (const juce::Image& image, int top)
{
    // The grid spans the Control page's 6,14 … 406,254.
    const juce::Rectangle<int> grid (ContentComponent::tabListWidth + 6, top + 14, 400, 240);
    return pixelsOfColour (image, grid, juce::Colour (0xff008000)) > 50 && pixelsOfColour (image, grid, juce::Colours::red) > 50;
}

// The "." pattern lists windows with any non-empty name; the exact comparison is made here, so
// dots in a title are not taken as wildcards.
std::string findWindowTitled (const juce::String& title)
{
    const auto ids = juce::StringArray::fromLines (juce::String (shell ("xdotool search --onlyvisible --name .")));
    for (const auto& id : ids)
        if (id.isNotEmpty() && juce::String::fromUTF8 (shell ("xdotool getwindowname " + id.toStdString()).c_str()) == title)
            return id.toStdString();
    return {};
}

bool switchDutyUntilTheHistoryHoldsItConfirmed (const Geometry& g, int top,
                                                const std::function<std::vector<std::filesystem::path>()>& historyFiles)
{
    // Taken once before the first click, so older entries never count, while one from an earlier
    // attempt can still be confirmed during a later wait.
    const auto since = juce::Time::currentTimeMillis();
    const auto confirmedDuty = [&] {
        for (const auto& file : historyFiles())
        {
            // The files are listed and read afresh at every look, since the program under test
            // writes to them meanwhile.
            std::ifstream in (file, std::ios::binary);
            const std::string text (std::istreambuf_iterator<char> (in), {});
            for (const auto& record : history::readFileText (text).records)
                if (record.entry.command == "SetDuty" && record.entry.timeMs >= since && record.completion
                    && record.completion->outcome == history::Outcome::confirmed)
                    return true;
        }
        return false;
    };
    // Relative to the window: with `top` 30 and `g.y` 50, the click lands at screen row 50 + 30 +
    // 457 = 537.
    const juce::Point<int> dutyButton (ContentComponent::tabListWidth + 328 + 100, top + 443 + 14);
    for (int attempt = 0; attempt < 5; ++attempt)
    {
        clickAt (g.x + dutyButton.x, g.y + dutyButton.y);
        if (waitFor (confirmedDuty, 10000))
            return true;
    }
    return false;
}
} // namespace zet::test::desktop
