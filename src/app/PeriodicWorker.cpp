#include "app/PeriodicWorker.h"

#include <utility>

// What a posted work and its thread share. The message holds one reference, the
// thread another: whichever goes last frees it, so neither side ever signals or
// reads an object the other has destroyed.
struct PeriodicWorker::Completion
{
    enum State
    {
        queued,
        running,
        done,
        abandoned
    };

    std::atomic<int> state { queued };
    // Signalled when the work is done, and by a request to stop the thread.
    juce::WaitableEvent settled;
};

struct PeriodicWorker::WorkMessage : public juce::CallbackMessage
{
    WorkMessage (PeriodicWorker& workerToServe, std::shared_ptr<Completion> shared)
        : worker (workerToServe), completion (std::move (shared))
    {
    }

    void messageCallback() override
    {
        // An abandoned work belongs to a thread that has ended: its worker may be gone.
        int expected = Completion::queued;
        if (! completion->state.compare_exchange_strong (expected, Completion::running))
            return;
        // While the state is `running` the thread does not end (waitForPreviousWork),
        // so its owner's stopThread, and so the worker, outlive this call.
        worker.periodicWork();
        completion->state = Completion::done;
        // From here on the worker may be gone; the event is the completion's, which this message still holds.
        completion->settled.signal();
    }

    PeriodicWorker& worker;
    const std::shared_ptr<Completion> completion;
};

PeriodicWorker::PeriodicWorker (const juce::String& name, int period)
    : juce::Thread (name), periodMs (period)
{
    addListener (this);
}

PeriodicWorker::~PeriodicWorker()
{
    removeListener (this);
}

void PeriodicWorker::requestWork()
{
    workRequested = true;
    notify();
    interruptRest();
}

// The thread ends only where no work it posted can still be run: after the work
// before was done or abandoned (waitForPreviousWork), or when posting failed.
void PeriodicWorker::run()
{
    for (;;)
    {
        wait (msBeforeCycle());
        if (! waitForPreviousWork() || ! restUntilWorkIsDue() || ! postWork())
            return;
    }
}

// False when the thread is to end. A posted work still queued is then abandoned;
// one the message thread is running is waited for: it ends without needing this thread.
bool PeriodicWorker::waitForPreviousWork()
{
    const juce::ScopedLock sl (completionLock);
    for (;;)
    {
        if (lastPosted == nullptr)
            return ! threadShouldExit();
        if (lastPosted->state == Completion::done)
        {
            lastPosted.reset();
            continue;
        }
        if (threadShouldExit())
        {
            int expected = Completion::queued;
            if (lastPosted->state.compare_exchange_strong (expected, Completion::abandoned))
            {
                lastPosted.reset();
                return false;
            }
        }
        // The lock is not held while waiting: a request to stop signals the same event.
        const auto waitingFor = lastPosted;
        const juce::ScopedUnlock unlocked (completionLock);
        waitingFor->settled.wait (-1);
    }
}

bool PeriodicWorker::restUntilWorkIsDue()
{
    for (;;)
    {
        if (threadShouldExit())
            return false;
        if (workRequested.exchange (false))
            return true;
        const int dueInMs = msUntilWork();
        if (dueInMs == 0)
            return true;
        rest (dueInMs);
    }
}

bool PeriodicWorker::postWork()
{
    auto completion = std::make_shared<Completion>();
    {
        const juce::ScopedLock sl (completionLock);
        lastPosted = completion;
    }
    ++handOverCount;
    // Fails only when the message manager is gone or quitting: no work can be done any more.
    return (new WorkMessage (*this, std::move (completion)))->post();
}

// Called by signalThreadShouldExit (from stopThread), on the stopping thread,
// after the exit flag is set: wakes the thread if it waits for a posted work.
void PeriodicWorker::exitSignalSent()
{
    interruptRest();
    const juce::ScopedLock sl (completionLock);
    if (lastPosted != nullptr)
        lastPosted->settled.signal();
}
