#include "app/RepaintWithoutVBlank.h"

#include "app/Main.h"

namespace
{
// Draws the pending repaints of every window, as a display's vertical blank would.
class TimerDrawing : private juce::Timer
{
public:
    void start() { startTimerHz (static_cast<int> (weightPlatformApp::windowRefreshRateHz)); }
    void stop() { stopTimer(); }
    bool isDrawing() const { return isTimerRunning(); }

private:
    void timerCallback() override
    {
        for (int i = juce::ComponentPeer::getNumPeers(); --i >= 0;)
            if (auto* peer = juce::ComponentPeer::getPeer (i))
                peer->performAnyPendingRepaintsNow();
    }
};

TimerDrawing& timerDrawing()
{
    static TimerDrawing drawing;
    return drawing;
}

constexpr int tickMs = 100;
} // namespace

VerticalBlankWatch::VerticalBlankWatch (juce::Component& watched)
    : window (watched), attachment (&watched, [this] { blankSeen(); })
{
    // Where blanks come only while a window has something to draw, this makes one come.
    watched.repaint();
    startTimer (tickMs);
}

VerticalBlankWatch::~VerticalBlankWatch() = default;

bool VerticalBlankWatch::windowsDrawnFromTimer()
{
    return timerDrawing().isDrawing();
}

void VerticalBlankWatch::blankSeen()
{
    if (seen)
        return;
    seen = true;
    timerDrawing().stop();
    startTimer (tickMs); // the attachment goes on the next tick, outside its own call
}

void VerticalBlankWatch::timerCallback()
{
    if (seen)
    {
        stopTimer();
        attachment = juce::VBlankAttachment(); // nothing more to learn
        return;
    }
    // The second of patience counts from when the window is on the screen.
    shownTicks = window.isShowing() ? shownTicks + 1 : 0;
    if (shownTicks * tickMs >= patienceMs)
    {
        timerDrawing().start();
        stopTimer(); // the attachment stays: a blank that comes later ends the timer's drawing
    }
}
