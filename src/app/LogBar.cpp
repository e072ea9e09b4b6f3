#include "app/LogBar.h"

std::atomic<LogBar*> LogBar::instance { nullptr };
juce::CriticalSection LogBar::creationLock;
bool LogBar::alreadyInside = false;
bool LogBar::createdOnceAlready = false;

LogBar* LogBar::getInstance()
{
    if (auto* existing = instance.load())
        return existing;

    const juce::ScopedLock lock (creationLock);
    if (instance.load() == nullptr && ! alreadyInside)
    {
        createdOnceAlready = true;
        alreadyInside = true;
        auto* created = new LogBar();
        alreadyInside = false;
        instance = created;
    }
    return instance.load();
}

LogBar::LogBar() : juce::Thread ("log")
{
    startThread (juce::Thread::Priority::background);
}

LogBar::~LogBar()
{
    stopThread (-1);
    LogBar* self = this;
    instance.compare_exchange_strong (self, nullptr);
}

void LogBar::PrintLog (const juce::String& text)
{
    // The dispatcher posts its message every cycle while the link is down: the
    // time moves on, the bar is drawn again only when the text changes.
    messageTime = juce::Time::currentTimeMillis();
    if (text == message)
        return;
    message = text;
    repaint();
}

void LogBar::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff3d3d3d));
    g.setFont (16.0f);
    g.setColour (juce::Colour (0xfff0f000));
    const auto clip = g.getClipBounds();
    g.drawText (message, 0, 0, clip.getWidth(), clip.getHeight(), juce::Justification::centredLeft, false);
}

void LogBar::clearIfExpired (juce::int64 nowMs)
{
    if (message.isNotEmpty() && nowMs - messageTime > clearAfterMs)
    {
        message.clear();
        repaint();
    }
}

void LogBar::run()
{
    while (! threadShouldExit())
    {
        wait (tickMs);
        const juce::MessageManagerLock mml (juce::Thread::getCurrentThread());
        if (! mml.lockWasGained())
            return;
        clearIfExpired (juce::Time::currentTimeMillis());
    }
}
