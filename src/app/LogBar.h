#pragma once

#include "app/PeriodicWorker.h"
#include "core/MessageLog.h"
#include "core/Singleton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>

class MessageLogWindow;

// The status bar: a one-line strip along the bottom of the main window. A
// message clears itself more than 1500 ms after it was last set; the bar's own
// thread ("log") has the clearing done, and rests while there is nothing to
// clear. A process-wide singleton, deleted by the framework at shut-down.
class LogBar : public juce::Component,
               public juce::DeletedAtShutdown,
               public PeriodicWorker,
               public zet::Singleton<LogBar>
{
public:
    ~LogBar() override;

    // Caller is on the message thread.
    void PrintLog (const juce::String& text);

    void paint (juce::Graphics& g) override;

    // One tick of the clearing rule: clears the message when more than
    // clearAfterMs have passed since it was set at messageTime.
    void clearIfExpired (juce::int64 nowMs);

    static constexpr juce::int64 clearAfterMs = 1500;
    static constexpr int tickMs = 100;

    juce::String message;
    juce::int64 messageTime = 0;

    // ---- The message log ------------------------------------------------
    // Every message shown, with its time, for the run; the bar's button and a click
    // on the bar open its window. The message shows over the bar less the button.
    zet::MessageLog messages;
    void showMessageLog();
    // The window goes with the main window, before the framework's shut-down.
    void closeMessageLog();
    MessageLogWindow* messageLogWindow() const { return logWindow.get(); }
    void resized() override;
    void mouseUp (const juce::MouseEvent& event) override;
    static constexpr int logButtonWidth = 96;
    juce::TextButton logButton;

private:
    friend class zet::Singleton<LogBar>;
    LogBar();

    void periodicWork() override;
    int msUntilWork() override;
    // Tells the thread when the message shown is due to be cleared.
    void scheduleClearing();

    // Wall-clock time (ms) from which the message may be cleared; 0: nothing to clear.
    std::atomic<juce::int64> clearDueMs { 0 };

    std::unique_ptr<MessageLogWindow> logWindow;

    JUCE_DECLARE_NON_COPYABLE (LogBar)
};

// The one way the shell and the pages tell the user something on the status bar:
// the texts come from the models and the layers below, the bar only shows them.
// Caller is on the message thread.
void showOnStatusBar (const juce::String& text);
