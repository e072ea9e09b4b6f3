#pragma once

#include <cstdint>

class Settings;

// Cuts the inbound byte stream into frames: slides a four-byte window over the
// bytes of the session's raw ring and stores the payload of each recognised
// frame whole in the ring of its type. The window outlives reconnections.
class FrameDispatcher
{
public:
    enum class DrainEnd
    {
        ringEmpty, // the raw ring ran dry (or a payload is still arriving); the port is open
        noPort     // the raw ring ran dry and no port is open
    };

    // One drain: runs until the session has no further byte, or until a header
    // whose payload is still on its way through an open port.
    DrainEnd dispatchInputStream (Settings& session, uint8_t* payloadBuffer);

    // A header whose payload is still arriving is kept for at most this many
    // further drains, and given up sooner when this many drains in a row bring no
    // new byte (the sender stalled or the frame is truncated); its bytes are then scanned.
    static constexpr int pendingDrainLimit = 50;
    static constexpr int quietDrainLimit = 10; // about the 100 ms interval time-out a blocking read would have waited

    // A header was seen whose payload is still arriving: the next drains wait for it.
    bool awaitsPayload() const { return payloadPending; }

    uint8_t z0 = 0, z1 = 0, z2 = 0, z3 = 0;
    uint8_t ptype = 0;

private:
    enum class Routing
    {
        routed,
        waiting,
        dropped
    };
    Routing routePayload (Settings& session, uint8_t* payloadBuffer, bool mayWait);
    bool resumePendingPayload (Settings& session, uint8_t* payloadBuffer);

    bool payloadPending = false; // ptype's header was seen, its payload not yet whole
    uint32_t heldWhenPending = 0;
    int pendingDrains = 0;
    int quietDrains = 0;
};
