#include "app/PeriodicWorker.h"

PeriodicWorker::PeriodicWorker (const juce::String& name, int period)
    : juce::Thread (name), periodMs (period)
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
