/*
 * Adds up the link counters on request and zeroes them, keeping no running totals.
 */
#include "link/LinkStats.h"

#include <numeric>

uint64_t LinkStats::totalFrames() const
{
    // The start value sets the type of the sum; a plain 0 would add in int.
    return std::accumulate (framesReceived.begin(), framesReceived.end(), uint64_t { 0 });
}

uint64_t LinkStats::totalCommands() const
{
    return std::accumulate (commandsSent.begin(), commandsSent.end(), uint64_t { 0 });
}

uint64_t LinkStats::errors() const
{
    return imageCrcFailures + journalCrcFailures + headersGivenUp + framesDroppedRingFull + writesFailed;
}

void LinkStats::reset()
{
    // The whole struct is overwritten below, so a field that must survive a reset has to be saved
    // here and restored afterwards.
    const bool pending = reasonPending;
    const ReopenReason reason = pendingReason;
    const uint16_t portTried = lastPortNumberTried;
    const uint32_t lastImage = lastImageMs;
    *this = LinkStats {};
    reasonPending = pending;
    pendingReason = reason;
    lastPortNumberTried = portTried;
    lastImageMs = lastImage;
}
