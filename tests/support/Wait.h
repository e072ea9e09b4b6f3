#pragma once

// Bounded waits on conditions, for tests that run on a loaded machine: a test
// never sleeps a fixed time and then assumes that something has happened; it
// waits until it has, up to a deadline generous enough for a busy two-core
// machine, and fails (instead of hanging) when the deadline passes.

#include <chrono>
#include <thread>

namespace zet::test
{
// Enough for anything a test waits on to happen on a loaded machine under sanitizers.
constexpr int patientMs = 10000;

// Checks the condition every `pollMs` until it holds or `timeoutMs` have passed; returns
// the condition's last value. Threads other than the caller's do the work meanwhile
// (for the message thread's own work see pumpUntil in MessageLoop.h).
template <typename Condition>
bool waitUntil (Condition&& condition, int timeoutMs = patientMs, int pollMs = 1)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
    while (! condition())
    {
        if (std::chrono::steady_clock::now() >= deadline)
            return condition();
        std::this_thread::sleep_for (std::chrono::milliseconds (pollMs));
    }
    return true;
}
} // namespace zet::test
