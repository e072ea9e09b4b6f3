#pragma once

#include "app/PeriodicWorker.h"
#include "link/FrameDispatcher.h"
#include "link/Setting.h"

#include <cstdint>
#include <vector>

namespace zet::test
{
// The main window's frame dispatcher in miniature, for page tests that build a
// page without the window: every 10 ms, on the message thread, cut the session's
// received bytes into frames (every cycle, port or no port).
class DispatcherThread : public PeriodicWorker
{
public:
    explicit DispatcherThread (Settings& sessionToDrain) : PeriodicWorker ("Main", 10), session (sessionToDrain)
    {
        startThread (juce::Thread::Priority::background);
    }
    ~DispatcherThread() override { stopThread (-1); }

private:
    void periodicWork() override { dispatcher.dispatchInputStream (session, payload.data()); }

    Settings& session;
    FrameDispatcher dispatcher;
    std::vector<uint8_t> payload = std::vector<uint8_t> (65536);
};
} // namespace zet::test
