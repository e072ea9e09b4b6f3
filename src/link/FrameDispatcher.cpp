#include "link/FrameDispatcher.h"

#include "link/Setting.h"
#include "wire/Protocol.h"

// Routes the payload of the header just seen (type ptype) when the raw ring holds
// all of it. Reads take only what the port already has, so a frame may be seen
// while its tail is still on the line; with an open port such a header waits for
// the next drain instead of being dropped.
FrameDispatcher::Routing FrameDispatcher::routePayload (Settings& session, uint8_t* payloadBuffer, bool mayWait)
{
    const auto length = static_cast<uint16_t> (inboundPayloadLength (ptype));
    if (session.getSizeRecievedData() < length)
        session.readFromCOM();
    const uint32_t held = session.getSizeRecievedData();
    if (held >= length)
    {
        session.readFromDevice (payloadBuffer, length);
        session.putDataToStream (static_cast<packetType> (ptype), payloadBuffer, length);
        payloadPending = false;
        // The header's four bytes were counted as skipped while they passed the window.
        auto& skipped = session.stats.bytesSkipped;
        skipped -= skipped < frameHeaderSize ? skipped : frameHeaderSize;
        return Routing::routed;
    }
    if (mayWait && session.checkDevice())
    {
        payloadPending = true;
        heldWhenPending = held;
        return Routing::waiting;
    }
    // Dropped: the bytes that did arrive pass through the window like any others.
    payloadPending = false;
    ++session.stats.headersGivenUp;
    return Routing::dropped;
}

// A pending header keeps waiting while bytes keep coming, for a bounded number of drains.
bool FrameDispatcher::resumePendingPayload (Settings& session, uint8_t* payloadBuffer)
{
    const uint32_t heldBefore = heldWhenPending;
    const bool mayWait = ++pendingDrains < pendingDrainLimit;
    if (routePayload (session, payloadBuffer, mayWait) == Routing::waiting)
    {
        quietDrains = session.getSizeRecievedData() > heldBefore ? 0 : quietDrains + 1;
        if (quietDrains < quietDrainLimit)
            return true;
        payloadPending = false; // the line went quiet: the frame is truncated
        ++session.stats.headersGivenUp;
    }
    pendingDrains = 0;
    quietDrains = 0;
    return false;
}

FrameDispatcher::DrainEnd FrameDispatcher::dispatchInputStream (Settings& session, uint8_t* payloadBuffer)
{
    if (payloadPending && resumePendingPayload (session, payloadBuffer))
        return DrainEnd::ringEmpty;

    for (;;)
    {
        uint8_t b = 0;
        if (! session.readFromDevice (b))
            return session.checkDevice() ? DrainEnd::ringEmpty : DrainEnd::noPort;

        z0 = z1;
        z1 = z2;
        z2 = z3;
        z3 = b;
        ++session.stats.bytesSkipped;
        if (z0 != frameMarker[0] || z1 != frameMarker[1] || z2 != frameMarker[2])
            continue;

        ptype = b;
        if (inboundPayloadLength (b) != 0)
        {
            if (routePayload (session, payloadBuffer, true) == Routing::waiting)
                return DrainEnd::ringEmpty;
        }
        else if (b != SetJournalSettings)
        {
            ptype = 0;
        }
    }
}
