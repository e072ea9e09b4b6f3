#include "app/LogBar.h"

#include "app/MessageLogWindow.h"
#include "core/Utf8.h"

LogBar::LogBar() : PeriodicWorker ("log", tickMs), logButton (zet::utf8 ("Сообщения"))
{
    logButton.setTooltip (zet::utf8 ("Все сообщения этого сеанса со временем"));
    logButton.onClick = [this] { showMessageLog(); };
    addAndMakeVisible (logButton);
    startThread (juce::Thread::Priority::background);
}

LogBar::~LogBar()
{
    stopThread (-1);
    forgetInstance (this);
}

void LogBar::PrintLog (const juce::String& text)
{
    // The dispatcher posts its message again and again while the link is down: the
    // time moves on, the bar is drawn again only when the text changes.
    messageTime = juce::Time::currentTimeMillis();
    messages.add (text, messageTime);
    const bool changed = text != message;
    message = text;
    scheduleClearing();
    if (changed)
        repaint();
}

void LogBar::scheduleClearing()
{
    const juce::int64 due = message.isEmpty() ? 0 : messageTime + clearAfterMs + 1;
    if (clearDueMs.exchange (due) == 0 && due != 0)
        notify(); // the thread rests until woken while there is nothing to clear
}

void LogBar::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff3d3d3d));
    g.setFont (16.0f);
    g.setColour (juce::Colour (0xfff0f000));
    const auto clip = g.getClipBounds();
    // A long message (a reason with its command) is squeezed to fit the one line rather than cut.
    g.drawFittedText (message, 0, 0, juce::jmin (clip.getWidth(), getWidth() - logButtonWidth), clip.getHeight(),
                      juce::Justification::centredLeft, 1, 0.6f);
}

void LogBar::resized()
{
    logButton.setBounds (getLocalBounds().removeFromRight (logButtonWidth).reduced (1));
}

void LogBar::mouseUp (const juce::MouseEvent& event)
{
    if (! event.mouseWasDraggedSinceMouseDown())
        showMessageLog();
}

void LogBar::closeMessageLog()
{
    logWindow.reset();
}

void LogBar::showMessageLog()
{
    if (logWindow == nullptr)
        logWindow = std::make_unique<MessageLogWindow> (messages);
    logWindow->view.refresh();
    logWindow->setVisible (true);
    logWindow->toFront (true);
}

void LogBar::clearIfExpired (juce::int64 nowMs)
{
    if (message.isNotEmpty() && nowMs - messageTime > clearAfterMs)
    {
        message.clear();
        repaint();
    }
}

void LogBar::periodicWork()
{
    clearIfExpired (juce::Time::currentTimeMillis());
    scheduleClearing();
}

int LogBar::msUntilWork()
{
    const juce::int64 due = clearDueMs.load();
    if (due == 0)
        return restUntilWoken;
    // Bounded, so that a wall clock set back does not put the clearing off for long.
    return static_cast<int> (juce::jlimit<juce::int64> (0, clearAfterMs + 1, due - juce::Time::currentTimeMillis()));
}

void showOnStatusBar (const juce::String& text)
{
    LogBar::getInstance()->PrintLog (text);
}
