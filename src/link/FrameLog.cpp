/*
 * Keeps frames in a ring where the sequence number modulo slotCount picks the slot, so record and
 * find agree on the place without an index.
 */
#include "link/FrameLog.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cstring>

FrameLog::FrameLog (std::size_t capacityToHold) : slotCount (std::max<std::size_t> (capacityToHold, 1))
{
}

void FrameLog::record (bool outbound, uint8_t type, const uint8_t* payload, std::size_t length, bool delivered)
{
    if (paused)
        return;
    if (slots.empty())
        slots.resize (slotCount);
    // With 4096 slots, frame 4096 lands in slot 0 and replaces frame 0.
    Record& slot = slots[next % slotCount];
    slot.sequence = next;
    slot.timeMs = juce::Time::currentTimeMillis();
    slot.outbound = outbound;
    slot.delivered = delivered;
    slot.type = type;
    slot.length = static_cast<uint16_t> (std::min (length, maxPayload));
    if (slot.length > 0)
        std::memcpy (slot.payload, payload, slot.length);
    ++next;
}

const FrameLog::Record* FrameLog::find (uint64_t sequence) const
{
    // Before the first frame `next` is 0, so this test also keeps the empty vector from being
    // indexed.
    if (sequence >= next || sequence < oldestSequence())
        return nullptr;
    return &slots[sequence % slotCount];
}
