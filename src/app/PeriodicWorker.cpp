#include "app/PeriodicWorker.h"

PeriodicWorker::PeriodicWorker (const juce::String& threadName, int period)
    : juce::Thread (threadName), periodMs (period)
{
}

void PeriodicWorker::run()
{
    while (! threadShouldExit())
    {
        wait (periodMs);
        const juce::MessageManagerLock mml (this);
        if (! mml.lockWasGained())
            return;
        periodicWork();
    }
}
