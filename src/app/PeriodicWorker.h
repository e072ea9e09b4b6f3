#pragma once

#include <juce_events/juce_events.h>

// A thread that does a piece of work every `periodMs` while holding the
// message-manager lock, so the work may touch components and the session like
// the message thread. The lock is taken on the thread's own behalf: asking the
// thread to stop ends a wait for the lock, and a lock that cannot be had ends the
// thread. A derived class calls stopThread (-1) in its own destructor, before the
// members its work uses go away.
class PeriodicWorker : public juce::Thread
{
public:
    PeriodicWorker (const juce::String& name, int periodMs);

protected:
    // One period's work, under the lock.
    virtual void periodicWork() = 0;

private:
    void run() final;

    const int periodMs;
};
