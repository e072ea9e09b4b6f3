#pragma once

#include <cstdint>

// Decides when the link may try to open its port. Nothing is tried while no
// port is chosen (number 0 can never open); after a failed open the next try
// waits retryDelayMs, so a missing device costs a diagnostic line or two a
// second instead of one every reader cycle. Choosing a port tries it at once.
class OpenAttempts
{
public:
    static constexpr int64_t retryDelayMs = 500;

    bool due (uint16_t portNumber, int64_t nowMs) const
    {
        return portNumber != 0 && (! lastFailed || nowMs - lastAttemptMs >= retryDelayMs);
    }

    void record (bool opened, int64_t nowMs)
    {
        lastFailed = ! opened;
        lastAttemptMs = nowMs;
    }

    void portChosen() { lastFailed = false; }

private:
    bool lastFailed = false;
    int64_t lastAttemptMs = 0;
};
