#include "pages/NumberBoxes.h"

#include "app/LogBar.h"
#include "app/Theme.h"
#include "core/DecimalText.h"

#include <cmath>
#include <utility>

namespace
{
void readTypedNumbers (juce::Slider& slider, const juce::String& field, const juce::String& example)
{
    // The slider owns the function, so the reference to it cannot outlive it. The
    // grid is read at each typing: the Logbook's record range follows the journal.
    slider.valueFromTextFunction = [&slider, field, example] (const juce::String& text) {
        const ValueGrid grid { slider.getMinimum(), slider.getMaximum(), slider.getInterval() };
        const auto typed = readTypedValue (text, grid);
        switch (typed.verdict)
        {
            case TypedValue::Verdict::taken: return typed.value;
            case TypedValue::Verdict::notANumber: showOnStatusBar (notANumberMessage (field, example)); break;
            case TypedValue::Verdict::offGrid: showOnStatusBar (offGridMessage (field, text, grid)); break;
        }
        return slider.getValue();
    };
}
} // namespace

SentValueSlider::SentValueSlider()
{
    setScrollWheelEnabled (false);
}

bool SentValueSlider::holdsThumb (float x) const
{
    return std::abs (x - static_cast<float> (getPositionOfValue (getValue()))) <= thumbReach;
}

// The slider hears its value box's mouse as the box's listener (a bar's box lies
// over the whole bar), with the same positions: a press off the thumb is left to
// the box alone, and so are the drag and release that follow it.
void SentValueSlider::mouseDown (const juce::MouseEvent& e)
{
    thumbHeld = holdsThumb (e.getEventRelativeTo (this).position.x);
    if (thumbHeld)
        juce::Slider::mouseDown (e);
}

void SentValueSlider::mouseDrag (const juce::MouseEvent& e)
{
    if (thumbHeld)
        juce::Slider::mouseDrag (e);
}

void SentValueSlider::mouseUp (const juce::MouseEvent& e)
{
    if (std::exchange (thumbHeld, false))
        juce::Slider::mouseUp (e);
}

void SentValueSlider::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (thumbHeld)
        juce::Slider::mouseDoubleClick (e);
}

std::unique_ptr<juce::Slider> makeSentValueBox (double minimum, double maximum, double step, const juce::String& field,
                                                const juce::String& example)
{
    auto slider = std::make_unique<SentValueSlider>();
    theme::setUpBarSlider (*slider, minimum, maximum, step, true);
    readTypedNumbers (*slider, field, example);
    return slider;
}
