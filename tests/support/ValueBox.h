#pragma once

#include "app/LogBar.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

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

// A text typed into a slider's value box, the value the slider must then hold and
// what the status bar must say (nothing when the number is taken).
struct TypedValue
{
    juce::Slider& slider;
    const char* text;
    double value;
    juce::String message;
};

// Types each text in turn and checks the slider's value, what its box shows and the status bar.
inline void expectTypedValues (const std::vector<TypedValue>& cases)
{
    for (const auto& c : cases)
    {
        LogBar::getInstance()->message.clear();
        ASSERT_TRUE (typeIntoValueBox (c.slider, juce::String::fromUTF8 (c.text))) << c.text;
        EXPECT_NEAR (c.slider.getValue(), c.value, 1e-9) << '"' << c.text << '"';
        EXPECT_EQ (valueBoxText (c.slider), c.slider.getTextFromValue (c.value)) << c.text;
        EXPECT_EQ (LogBar::getInstance()->message, c.message) << '"' << c.text << '"';
    }
}
} // namespace zet::test
