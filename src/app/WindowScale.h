#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>
#include <string>

// The scale of every window ("Масштаб: 100 % / 125 % / 150 % / 200 %"), on top of
// the desktop's own scale factor, which the framework follows where the desktop
// announces one (Xft.dpi on X11, the display's scale on Windows): the main window's
// content keeps its fixed 796 × 615 layout and is drawn that much larger.

// The scale a desktop announces through X11's resources ("Xft.dpi: 144" in the
// root window's RESOURCE_MANAGER, as LXDE, Xfce and `xrdb` set it) that the
// framework does not follow by itself, as the nearest offered one; nothing where
// the desktop announces none, or the framework already scales the display.
std::optional<int> desktopScalePercent();
// The dots per inch that resources text names ("Xft.dpi:\t144"); nothing when none.
std::optional<double> xftDpiIn (const std::string& resources);
// The offered scale nearest to a factor (1.5 gives 150).
int nearestOfferedScale (double factor);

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
