#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace zet::test
{
// Types a text into a slider's value box as a user does: opens the box's editor,
// puts the text in and ends the editing as Return does. False when the box has no
// editor to type in.
inline bool typeIntoValueBox (juce::Slider& slider, const juce::String& text)
{
    slider.showTextBox();
    for (auto* child : slider.getChildren())
        if (auto* box = dynamic_cast<juce::Label*> (child))
            if (auto* editor = box->getCurrentTextEditor())
            {
                editor->setText (text, false);
                box->hideEditor (false);
                return true;
            }
    return false;
}

// What the slider's value box shows.
inline juce::String valueBoxText (const juce::Slider& slider)
{
    for (auto* child : slider.getChildren())
        if (auto* box = dynamic_cast<juce::Label*> (child))
            return box->getText();
    return {};
}
} // namespace zet::test
