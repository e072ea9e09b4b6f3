#pragma once

#include <array>
#include <cstdint>

// The health of the line, counted where the link does its work. A plain struct
// without a lock: the session, the frame dispatcher and the pages touch it only
// on the message thread, like the rest of the session. Every update is an
// increment, so counting costs nothing noticeable at the full line rate.
struct LinkStats
{
    // Why a port that was in use was closed and opened anew.
    enum class ReopenReason : uint8_t
    {
        noImages,     // the Control page saw no status image for too long
        writeFailure, // a command could not be written
        deviceGone,   // a read failed: the device went away or hung up
        comChoice,    // the operator chose a port
        count
    };

    static constexpr int typeCount = 16; // packet types 0..14 and room for one more

    uint64_t bytesReceived = 0;
    std::array<uint64_t, typeCount> framesReceived {}; // whole frames routed, by type
    uint64_t imageCrcFailures = 0;                     // status images whose CRC the image intake found wrong
    uint64_t journalCrcFailures = 0;                   // journal records likewise
    uint64_t bytesSkipped = 0;                         // bytes scanned while looking for a header that were no routed frame's
    uint64_t headersGivenUp = 0;                       // headers whose payload never came whole
    uint64_t framesDroppedRingFull = 0;
    std::array<uint64_t, typeCount> commandsSent {}; // frames written, by type
    uint64_t writesFailed = 0;
    uint64_t portOpens = 0;
    uint64_t portOpenFailures = 0;
    std::array<uint64_t, static_cast<int> (ReopenReason::count)> reopens {};

    // When the last whole status image was routed (juce::Time::getMillisecondCounter), 0: none yet.
    uint32_t lastImageMs = 0;

    // What made the session ask for a new port; taken when it does.
    bool reasonPending = false;
    ReopenReason pendingReason = ReopenReason::comChoice;
    uint16_t lastPortNumberTried = 0;

    void countFrame (uint8_t type) { ++framesReceived[type & (typeCount - 1)]; }
    void countCommand (uint8_t type) { ++commandsSent[type & (typeCount - 1)]; }
    void countReopen (ReopenReason reason) { ++reopens[static_cast<int> (reason)]; }
    uint64_t reopensFor (ReopenReason reason) const { return reopens[static_cast<int> (reason)]; }

    void noteReconnectReason (ReopenReason reason)
    {
        reasonPending = true;
        pendingReason = reason;
    }

    // The reason of the reconnect the session is doing now: a changed port
    // number is the operator's choice; otherwise what the link noted, and when it
    // noted nothing, the operator chose the same port again.
    ReopenReason takeReconnectReason (uint16_t portNumber)
    {
        const ReopenReason reason = portNumber != lastPortNumberTried ? ReopenReason::comChoice
                                  : reasonPending                     ? pendingReason
                                                                      : ReopenReason::comChoice;
        reasonPending = false;
        return reason;
    }

    uint64_t totalFrames() const;
    uint64_t totalCommands() const;
    // Everything that spoiled a frame in either direction: CRC failures, given-up
    // headers, frames dropped for a full ring and failed writes.
    uint64_t errors() const;

    // Zeroes every counter; what the session remembers about its port stays.
    void reset();
};
