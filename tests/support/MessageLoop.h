#pragma once

#include <functional>

namespace zet::test
{
// Runs the JUCE message loop (the test thread is the message thread) until the
// condition holds or the time-out passes. Returns the condition's last value.
bool pumpUntil (const std::function<bool()>& condition, int timeoutMs = 10000);

// Runs the message loop until every message posted before the call (clicks, change
// notifications, modal callbacks) has been delivered: the queue is first in, first out.
// False when that takes longer than the time-out.
bool deliverPending (int timeoutMs = 10000);

// Runs the message loop for the given time. Only for giving something the chance to
// happen that must not (then checked); never for waiting until something has happened.
void pumpFor (int milliseconds);
} // namespace zet::test
