#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// A bar slider whose value a button later sends (a control mass, a journal
// setting, a range of records). Its value changes only as the user means it: typed
// into its box, or dragged while the thumb is held, the press
// landing on the end of the bar's filled part. The wheel never moves it, and a press
// anywhere else on the box only opens the box for typing (a small drag there once
// moved 0,1 kg to 342,9 kg).
//
// What is typed is read with readTypedValue: "12,5" is 12.5 as "12.5" is. A number
// is taken only as typed: one that the slider's step or range would change is
// refused, and so is a text that is no number; the box shows the old value again
// and the status bar says why ("Контрольная масса: введите число, например 12,5",
// or the range and step the field allows).
class SentValueSlider : public juce::Slider
{
public:
    // How far from the end of the filled part a press still holds the thumb, in pixels.
    static constexpr float thumbReach = 4.0f;

    SentValueSlider();

    // The press at `x` (in the slider's pixels) holds the thumb.
    bool holdsThumb (float x) const;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;

private:
    bool thumbHeld = false;
};

// A SentValueSlider set up as the pages' editable bar sliders (theme::setUpBarSlider)
// whose typed numbers are those of `field`; `example` is a number the field takes.
std::unique_ptr<juce::Slider> makeSentValueBox (double minimum, double maximum, double step, const juce::String& field,
                                                const juce::String& example);
