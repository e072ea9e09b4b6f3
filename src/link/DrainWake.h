#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <limits>

// What a reader that asks the terminal itself (the journal read) wants of the
// frame dispatcher, readable from any thread: while it follows the line, the
// dispatcher drains as soon as bytes come, without resting between its cycles,
// and also at the steady millisecond its next request or time-out is due; after
// each such drain the page is called (RoutedFrameListener::journalRecordRouted),
// so an answer's next request leaves at once. Set on the message thread.
class DrainWake
{
public:
    // Follow the line; wake at `steadyMs` (noTime: only when bytes come).
    void follow (int64_t steadyMs = noTime) { dueMs.store (steadyMs, std::memory_order_relaxed); }
    void stop() { dueMs.store (off, std::memory_order_relaxed); }
    bool following() const { return dueMs.load (std::memory_order_relaxed) != off; }

    // Milliseconds from nowMs until the wake is due: 0 when due, -1 when none is set.
    int msUntil (int64_t nowMs) const
    {
        const int64_t due = dueMs.load (std::memory_order_relaxed);
        if (due == off || due == noTime)
            return -1;
        return static_cast<int> (std::clamp<int64_t> (due - nowMs, 0, std::numeric_limits<int>::max()));
    }

    // The same in microseconds from now on the steady clock (whose milliseconds
    // zet::steadyMilliseconds counts): a request due at the next millisecond is
    // often due in much less than one.
    int64_t microsecondsUntil() const
    {
        const int64_t due = dueMs.load (std::memory_order_relaxed);
        if (due == off || due == noTime)
            return -1;
        const auto now = std::chrono::duration_cast<std::chrono::microseconds> (std::chrono::steady_clock::now().time_since_epoch()).count();
        return std::max<int64_t> (0, due * 1000 - now);
    }

    static constexpr int64_t noTime = std::numeric_limits<int64_t>::max();

private:
    static constexpr int64_t off = std::numeric_limits<int64_t>::min();
    std::atomic<int64_t> dueMs { off };
};
