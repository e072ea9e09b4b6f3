#pragma once

#include "wire/Protocol.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// The last frames that crossed the line, both directions, for the frame monitor:
// a ring of fixed capacity, allocated once with the first frame (a session that
// never sees one costs nothing), filled by the session as frames are
// routed and written. Recording is a copy of the payload into the next slot;
// nothing is allocated or decoded on the way. No lock, like the session: writers
// and readers run on the message thread.
class FrameLog
{
public:
    static constexpr std::size_t defaultCapacity = 4096;
    static constexpr std::size_t maxPayload = frameBufferSize - frameHeaderSize;

    struct Record
    {
        uint64_t sequence = 0; // counts every frame ever recorded, from 0
        int64_t timeMs = 0;    // wall clock, milliseconds since 1970 (juce::Time)
        bool outbound = false; // a command to the terminal
        bool delivered = true; // outbound: the write succeeded; inbound: its ring took it
        uint8_t type = 0;
        uint16_t length = 0; // payload bytes
        uint8_t payload[maxPayload];
    };

    explicit FrameLog (std::size_t capacity = defaultCapacity);

    // Stores a frame unless the log is paused. A payload longer than maxPayload is cut.
    void record (bool outbound, uint8_t type, const uint8_t* payload, std::size_t length, bool delivered = true);

    // The frame with this sequence number while the ring still holds it, else nullptr.
    const Record* find (uint64_t sequence) const;

    uint64_t nextSequence() const { return next; }
    // The first sequence number still held (equal to nextSequence when none is).
    uint64_t oldestSequence() const
    {
        const uint64_t ringStart = next > slotCount ? next - slotCount : 0;
        return ringStart > cleared ? ringStart : cleared;
    }
    std::size_t capacity() const { return slotCount; }

    // Forgets every frame; sequence numbers go on.
    void clear() { cleared = next; }

    bool paused = false;

private:
    std::size_t slotCount;
    std::vector<Record> slots; // slotCount records from the first frame on
    uint64_t next = 0;
    uint64_t cleared = 0;
};
