// The value boxes whose values a button sends, under the mouse, on a real message
// loop with the pointer's events delivered by the page's window as the desktop
// delivers them: the wheel never changes a value, a drag changes it only while the
// thumb is held, and a click anywhere opens the box for typing.
#include "pages/Control.h"
#include "pages/Logbook.h"
#include "support/MessageLoop.h"
#include "support/Session.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <functional>
#include <vector>

using zet::test::freshSession;

namespace
{
// The pointer over a page on the desktop: every event goes through the page's peer.
class Pointer
{
public:
    explicit Pointer (juce::Component& pageOnDesktop) : page (pageOnDesktop) {}

    void press (juce::Slider& slider, float x) { send (at (slider, x), juce::ModifierKeys::noModifiers), send (at (slider, x), juce::ModifierKeys::leftButtonModifier); }
    void moveHeld (juce::Slider& slider, float x) { send (at (slider, x), juce::ModifierKeys::leftButtonModifier); }
    void release (juce::Slider& slider, float x) { send (at (slider, x), juce::ModifierKeys::noModifiers); }

    void wheel (juce::Slider& slider, float x, float deltaY)
    {
        juce::MouseWheelDetails details {};
        details.deltaY = deltaY;
        page.getPeer()->handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, at (slider, x), nextTime(), details);
    }

    // A drag in steps of 2 pixels from `from` to `to`, then the release there.
    void drag (juce::Slider& slider, float from, float to)
    {
        press (slider, from);
        const float step = to > from ? 2.0f : -2.0f;
        for (float x = from + step; std::abs (x - from) <= std::abs (to - from); x += step)
            moveHeld (slider, x);
        release (slider, to);
    }

private:
    juce::Point<float> at (juce::Slider& slider, float x) const
    {
        return page.getLocalPoint (&slider, juce::Point<float> (x, static_cast<float> (slider.getHeight()) / 2.0f));
    }

    void send (juce::Point<float> position, int modifiers)
    {
        page.getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, juce::ModifierKeys (modifiers),
                                          juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, nextTime());
    }

    juce::int64 nextTime() { return time += 20; }

    juce::Component& page;
    juce::int64 time = juce::Time::currentTimeMillis();
};

juce::Label* valueBoxOf (juce::Slider& slider)
{
    for (auto* child : slider.getChildren())
        if (auto* box = dynamic_cast<juce::Label*> (child))
            return box;
    return nullptr;
}

struct Box
{
    const char* name;
    juce::Slider& slider;
    double start; // the value before the mouse comes
};

// What the mouse does to each box: the wheel nothing, a small drag off the thumb
// nothing, a drag of the thumb moves the value, a click opens the box for typing.
void expectDeliberateMouse (juce::Component& page, const std::vector<Box>& boxes)
{
    page.addToDesktop (0);
    page.setVisible (true);
    Pointer pointer (page);
    for (const auto& box : boxes)
    {
        SCOPED_TRACE (box.name);
        auto& slider = box.slider;
        slider.setValue (box.start, juce::dontSendNotification);
        const double start = slider.getValue(); // on the slider's grid
        const float thumb = static_cast<float> (slider.getPositionOfValue (start));
        const float width = static_cast<float> (slider.getWidth());
        const float offThumb = thumb + 15.0f < width - 2.0f ? thumb + 15.0f : thumb - 15.0f;

        for (const float delta : { 1.0f, -1.0f, 0.25f })
        {
            pointer.wheel (slider, thumb, delta);
            pointer.wheel (slider, offThumb, delta);
        }
        ASSERT_TRUE (zet::test::deliverPending());
        EXPECT_EQ (slider.getValue(), start) << "the wheel changed the value";

        pointer.drag (slider, offThumb, offThumb + 6.0f);
        ASSERT_TRUE (zet::test::deliverPending());
        EXPECT_EQ (slider.getValue(), start) << "a small drag off the thumb changed the value";

        pointer.drag (slider, thumb, thumb + 12.0f);
        ASSERT_TRUE (zet::test::deliverPending());
        EXPECT_GT (slider.getValue(), start) << "the thumb held and dragged to the right";
        slider.setValue (start, juce::dontSendNotification);

        auto* valueBox = valueBoxOf (slider);
        ASSERT_NE (valueBox, nullptr);
        pointer.press (slider, offThumb);
        pointer.release (slider, offThumb);
        ASSERT_TRUE (zet::test::deliverPending());
        EXPECT_NE (valueBox->getCurrentTextEditor(), nullptr) << "a click does not open the box for typing";
        valueBox->hideEditor (true);
        EXPECT_EQ (slider.getValue(), start);
    }
    page.removeFromDesktop();
}
} // namespace

TEST (ValueBoxMouse, ControlPageControlMassAndAllowedDeviation)
{
    auto& session = freshSession (true);
    Control page (session);
    expectDeliberateMouse (page, { { "control mass", *page.controlMassSlider, 0.1 },
                                   { "allowed deviation", *page.allowedDeviationSlider, 0.1 } });
}

TEST (ValueBoxMouse, LogbookPageSettingsAndRange)
{
    auto& session = freshSession (true);
    Logbook page (session);
    page.toSlider->setValue (84.0, juce::dontSendNotification); // the range's bounds stay apart
    expectDeliberateMouse (page, { { "threshold", *page.thresholdSlider, 0.1 },
                                   { "interval", *page.intervalSlider, 900.0 },
                                   { "first record", *page.fromSlider, 1.0 } });
}
