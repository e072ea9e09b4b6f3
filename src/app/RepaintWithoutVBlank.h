#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A window draws what was repainted when its display's vertical blank comes. On
// Windows the blank comes from the display adapter (DXGI); where the display has
// none (a virtual machine or remote session without one, Wine on a bare X server)
// nothing repainted would ever be drawn, and the window would look frozen.
//
// A watch looks at one window for a vertical blank. When none came within a
// second of the window showing, every window of the program is drawn from a timer
// from then on, at the rate the windows are limited to; a blank seen later ends
// that. The watch ends at the first blank, so where blanks come it costs nothing.
class VerticalBlankWatch : private juce::Timer
{
public:
    // The window must outlive the watch.
    explicit VerticalBlankWatch (juce::Component& window);
    ~VerticalBlankWatch() override;

    // Whether the window has had a vertical blank.
    bool sawVerticalBlank() const { return seen; }
    // Whether the program's windows are being drawn from the timer.
    static bool windowsDrawnFromTimer();

    static constexpr int patienceMs = 1000;

private:
    void timerCallback() override;
    void blankSeen();

    juce::Component& window;
    juce::VBlankAttachment attachment;
    bool seen = false;
    int shownTicks = 0;
};
