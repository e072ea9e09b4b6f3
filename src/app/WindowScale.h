#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The scale of every window ("Масштаб: 100 % / 125 % / 150 % / 200 %"), on top of
// the desktop's own scale factor, which the framework follows where the desktop
// announces one (Xft.dpi on X11, the display's scale on Windows): the main window's
// content keeps its fixed 796 × 615 layout and is drawn that much larger.

// Sets the scale of every window (a percentage the choice offers); the windows
// keep their place and their layout and grow or shrink on the screen.
void applyWindowScale (int percent);
// The scale set now, in per cent.
int windowScalePercent();

// The choice at the foot of the tab list: the caption "Масштаб:" and the list of
// the offered scales. A choice is applied at once and remembered for the next run.
class ScaleChoice : public juce::Component
{
public:
    ScaleChoice();

    void resized() override;

    static constexpr int preferredHeight = 44;

    juce::Label caption;
    juce::ComboBox box;

private:
    void chosen();

    JUCE_DECLARE_NON_COPYABLE (ScaleChoice)
};
