#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <cstdint>
#include <memory>

// A thread that has a piece of work done every `periodMs` on the message thread,
// so the work may touch components and the session like any message-thread code.
// The thread never takes the message-manager lock: it posts each cycle's work to
// the message thread as a message and learns that the work is done from a
// completion the message and the thread share (reference-counted), so no signal
// is ever sent to an object that has gone. Each cycle's work is done before the
// next is posted, in order.
//
// A cycle whose work is not due (msUntilWork) posts nothing: the thread rests
// until the work comes due or requestWork()/notify() wakes it.
//
// A derived class calls stopThread (-1) in its own destructor, before the
// members its work uses go away; stopping from the message thread never waits
// for a posted work that the blocked message thread could not run: that work is
// abandoned and does nothing when it is delivered.
class PeriodicWorker : public juce::Thread,
                       private juce::Thread::Listener
{
public:
    PeriodicWorker (const juce::String& name, int periodMs);
    ~PeriodicWorker() override;

    // From any thread: the next cycle has work whatever msUntilWork says, and a
    // resting thread wakes up for it at once.
    void requestWork();

    // How many cycles' work the thread has posted to the message thread.
    uint64_t handOvers() const noexcept { return handOverCount.load(); }

    static constexpr int restUntilWoken = -1;

protected:
    // One cycle's work, on the message thread.
    virtual void periodicWork() = 0;

    // Asked on the thread at the start of a cycle, never while the cycle before
    // is still being worked: 0 when the cycle has work; otherwise the milliseconds
    // before work may come due without anyone waking the thread (restUntilWoken:
    // never). It reads only what is safe to read from any thread. The default:
    // every cycle has work.
    virtual int msUntilWork() { return 0; }

    // How the thread rests while work is not due: up to `ms`, or less when work
    // may have come (msUntilWork is asked again after it). The default waits for
    // a notify(). A class that sleeps on something else (the port's input) wakes
    // from it in interruptRest, which requestWork and a request to stop call.
    virtual void rest (int ms) { wait (ms); }
    // The pause at the start of each cycle, which a notify() ends early. The
    // default: the period. A class that rests on something else may cut it to 0.
    virtual int msBeforeCycle() { return periodMs; }
    virtual void interruptRest() {}

private:
    struct Completion;
    struct WorkMessage;

    void run() final;
    bool waitForPreviousWork();
    bool restUntilWorkIsDue();
    bool postWork();
    void exitSignalSent() override;

    const int periodMs;
    std::atomic<bool> workRequested { true }; // the first cycle always works
    std::atomic<uint64_t> handOverCount { 0 };
    juce::CriticalSection completionLock;
    std::shared_ptr<Completion> lastPosted; // guarded by completionLock
};
