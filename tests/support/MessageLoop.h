#pragma once

#include <functional>

namespace zet::test
{
// Runs the JUCE message loop (the test thread is the message thread) until the
// condition holds or the time-out passes. Returns the condition's last value.
bool pumpUntil (const std::function<bool()>& condition, int timeoutMs = 5000);

// Runs the message loop for the given time.
void pumpFor (int milliseconds);
} // namespace zet::test
