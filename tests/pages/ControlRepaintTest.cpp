// What the Control page asks to have drawn again. Every repaint of the page or
// of one of its widgets reaches the page's cached-image hook with its area in
// page coordinates; the test records them while it runs the page's cycles. Only
// what changed is drawn again, and the link lamp for every image.
#include "ControlTestSupport.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

using namespace control_test;

namespace
{
class RepaintRecorder : public juce::CachedComponentImage
{
public:
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override
    {
        areas.push_back (everything);
        return false;
    }
    bool invalidate (const juce::Rectangle<int>& area) override
    {
        areas.push_back (area);
        return false;
    }
    void releaseResources() override {}

    // The areas a change asked to have drawn again.
    std::vector<juce::Rectangle<int>> after (const std::function<void()>& change)
    {
        areas.clear();
        change();
        return std::exchange (areas, {});
    }

    juce::Rectangle<int> everything;
    std::vector<juce::Rectangle<int>> areas;
};

const juce::Rectangle<int> lampArea (Control::lampX, Control::lampY, Control::lampSize, Control::lampSize);

// Every area lies within one of `allowed`, and together they cover each of them.
bool exactlyWithin (const std::vector<juce::Rectangle<int>>& areas, const std::vector<juce::Rectangle<int>>& allowed)
{
    juce::RectangleList<int> covered;
    for (const auto& area : areas)
    {
        if (std::none_of (allowed.begin(), allowed.end(), [&] (const auto& a) { return a.contains (area); }))
            return false;
        covered.add (area);
    }
    return std::all_of (allowed.begin(), allowed.end(), [&] (const auto& a) { return covered.containsRectangle (a); });
}

std::string describe (const std::vector<juce::Rectangle<int>>& areas)
{
    std::string text;
    for (const auto& area : areas)
        text += area.toString().toStdString() + "; ";
    return text.empty() ? "nothing" : text;
}

configuration_t steadyImage()
{
    configuration_t image {};
    for (std::size_t i = 0; i < platformCount; ++i)
        image.platforms[i] = defaultPlatformRecord (i);
    for (std::size_t i : { 0, 4, 5 })
    {
        image.platforms[i].canId = static_cast<uint32_t> (0x101 + i);
        image.platforms[i].state = onDuty | linkPresent;
    }
    image.hours = 7;
    image.day = 1;
    image.month = 2;
    image.year = 2024;
    std::memcpy (image.terminalVersion, "R-1", 3);
    return image;
}
} // namespace

TEST (ControlRepaint, OnlyWhatChangedIsDrawnAgainAndTheLampForEveryImage)
{
    auto& session = freshSession (false); // no port: every cycle without an image puts the lamp out
    Control page (session);
    page.stopThread (-1); // the test runs the cycles
    page.setBounds (80, 0, 716, 569);
    page.setVisible (true);
    auto& recorder = *new RepaintRecorder(); // the page owns it
    recorder.everything = page.getLocalBounds();
    page.setCachedComponentImage (&recorder);
    page.runCycle(); // the first cycle fills the data block

    auto send = [&] (const configuration_t& image, int copies = 1) {
        const auto bytes = imageBytes (image);
        for (int i = 0; i < copies; ++i)
            session.configStream.writeBuff (bytes.data(), static_cast<uint32_t> (bytes.size()));
        page.runCycle();
    };

    auto drawn = recorder.after ([&] { page.runCycle(); page.runCycle(); });
    EXPECT_TRUE (drawn.empty()) << "nothing changed, yet drawn: " << describe (drawn);

    auto image = steadyImage();
    drawn = recorder.after ([&] { send (image); });
    ASSERT_TRUE (page.model.lampLit());
    EXPECT_FALSE (exactlyWithin (drawn, { lampArea })) << "the first image changes cells and texts: " << describe (drawn);

    for (int round = 0; round < 3; ++round)
    {
        drawn = recorder.after ([&] { page.runCycle(); });
        EXPECT_FALSE (page.model.lampLit());
        EXPECT_TRUE (exactlyWithin (drawn, { lampArea })) << "lamp out, round " << round << ": " << describe (drawn);

        drawn = recorder.after ([&] { send (image); });
        EXPECT_TRUE (page.model.lampLit());
        EXPECT_TRUE (exactlyWithin (drawn, { lampArea })) << "same image, round " << round << ": " << describe (drawn);
    }

    // A platform goes off duty and back: its cell changes its image, nothing else but the lamp.
    const auto cell = page.platformButtons[5]->getBounds();
    for (const uint8_t state : { uint8_t (linkPresent), uint8_t (onDuty | linkPresent) })
    {
        image.platforms[5].state = state;
        drawn = recorder.after ([&] { page.runCycle(); send (image); });
        EXPECT_TRUE (page.model.lampLit());
        EXPECT_EQ (shownImage (*page.platformButtons[5]), (state & onDuty) != 0 ? Shown::offline : Shown::offDuty);
        EXPECT_TRUE (exactlyWithin (drawn, { lampArea, cell })) << "state " << int (state) << ": " << describe (drawn);
    }

    // Two images in one cycle leave the lamp as it was: nothing to draw.
    page.runCycle();
    ASSERT_FALSE (page.model.lampLit());
    drawn = recorder.after ([&] { send (image, 2); });
    EXPECT_FALSE (page.model.lampLit());
    EXPECT_TRUE (drawn.empty()) << describe (drawn);
}
