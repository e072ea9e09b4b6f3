#pragma once

#include "link/FrameDispatcher.h"
#include "link/Setting.h"

#include <juce_events/juce_events.h>

#include <vector>

namespace zet::test
{
// The main window's frame dispatcher in miniature, for page tests that build a
// page without the window: every 10 ms, under the message-manager lock, cut the
// session's received bytes into frames.
class DispatcherThread : public juce::Thread
{
public:
    DispatcherThread() : juce::Thread ("Main") { startThread (juce::Thread::Priority::background); }
    ~DispatcherThread() override { stopThread (-1); }

    void run() override
    {
        while (! threadShouldExit())
        {
            wait (10);
            const juce::MessageManagerLock mml (juce::Thread::getCurrentThread());
            if (! mml.lockWasGained())
                return;
            dispatcher.dispatchInputStream (*Settings::getInstance(), payload.data());
        }
    }

private:
    FrameDispatcher dispatcher;
    std::vector<uint8_t> payload = std::vector<uint8_t> (65536);
};
} // namespace zet::test
