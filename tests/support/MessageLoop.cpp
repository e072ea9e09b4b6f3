/*
 * Pumps the JUCE message loop in 5 ms slices, looking at the condition or the clock between
 * slices.
 */
#include "support/MessageLoop.h"

#include <juce_events/juce_events.h>

#include <memory>

namespace zet::test
{
bool pumpUntil (const std::function<bool()>& condition, int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMs);
    while (! condition())
    {
        // The condition gets a last look, since it may have come true after the loop's test.
        if (juce::Time::getMillisecondCounter() >= deadline)
            return condition();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }
    return true;
}

bool deliverPending (int timeoutMs)
{
    // Shared ownership keeps the flag alive for a message that runs after a time-out has ended
    // this call.
    auto delivered = std::make_shared<bool> (false);
    juce::MessageManager::callAsync ([delivered] { *delivered = true; });
    return pumpUntil ([delivered] { return *delivered; }, timeoutMs);
}

void pumpFor (int milliseconds)
{
    const auto deadline = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (milliseconds);
    while (juce::Time::getMillisecondCounter() < deadline)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
}
} // namespace zet::test
