// Any received byte stream through the session and its frame dispatcher on an
// open line in memory, cut into pieces and interrupted by the input itself: the
// payload rings hold whole payloads, each with its header right before it in the
// bytes the session read and after the one of its type before it; every byte
// read is counted, and once the stream has stopped a bounded number of drains
// takes every byte.
//
// Input: two bytes set the largest piece, one after how many pieces the device
// is pulled out for a drain (0: never); the rest is the stream, in at most 64
// pieces. A stream byte at
// the start of a piece that is a multiple of 4 adds quiet drains. (The payload
// rings are emptied after every drain: filling one takes some 65,000 bytes, and
// the link's counter tests fill them.)
#include "MemoryLine.h"
#include "SessionReset.h"
#include "link/FrameDispatcher.h"
#include "link/Setting.h"
#include "wire/Protocol.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstdio>

namespace
{
constexpr std::size_t controlSize = 3;
constexpr std::size_t frameLogCapacity = 16; // wraps often; the program's 4096 frames add nothing but time
constexpr unsigned resetCheckEvery = 1024;   // inputs between two checks that the reset leaves nothing behind
// The drains are an input's cost: a stream in 1-byte pieces would take one each.
// The last piece takes what is left; every cut a piece boundary makes stays
// reachable within the first pieces.
constexpr std::size_t maxPieces = 64;

void require (bool condition)
{
    if (! condition)
        std::abort();
}

// One session and one line serve every input (a new session zeroes 192 KiB of
// rings and allocates its frame log, more than most inputs cost). After each
// input a reset returns the session to its new state, so every input replays
// alike, and frees its port: what an input allocates is freed by its end (else
// libFuzzer runs it again to look for a leak); only the memory of the frame
// log's slots and of the line's record stays from one input to the next.
struct Rig
{
    Rig()
    {
        session.openPort = line.opener();
        session.frameLog = FrameLog (frameLogCapacity);
    }

    void start (const uint8_t* stream, std::size_t size)
    {
        if (inputs++ % resetCheckEvery == 0 && ! zet::fuzz::matchesNewSession (session))
        {
            std::fputs ("the session's reset left state of an earlier input behind\n", stderr);
            std::abort();
        }
        line.restart (stream, size);
        session.comPortNumber = 1;
    }

    void finish() { zet::fuzz::resetSession (session); }

    zet::fuzz::MemoryLine line { nullptr, 0 };
    Settings session;
    unsigned inputs = 0;
};

class Run
{
public:
    Run (Rig& shared, const uint8_t* data, std::size_t size)
        : stream (data + controlSize), streamSize (size - controlSize), line (shared.line), rig (shared), session (shared.session)
    {
        rig.start (stream, streamSize);
    }

    ~Run() { rig.finish(); }

    void drain()
    {
        dispatcher.dispatchInputStream (session, payloadBuffer);
        require (session.stats.bytesReceived == line.delivered.size());
        takePayloads (ConfigurationImage, session.configStream, configRoutedUpTo);
        takePayloads (JournalRecord, session.journalStream, journalRoutedUpTo);
    }

    bool settled() const { return session.rxStream.bytesHeld() == 0 && line.waiting() == 0; }
    bool portOpen() const { return session.checkDevice(); }

    const uint8_t* const stream;
    const std::size_t streamSize;
    zet::fuzz::MemoryLine& line;

private:
    // The frames of one type are found in order: `routedUpTo` is where the last one ended.
    void takePayloads (uint8_t type, ByteRing& ring, std::size_t& routedUpTo)
    {
        const std::size_t payloadSize = inboundPayloadLength (type);
        require (ring.bytesHeld() % payloadSize == 0);
        frame[3] = type;
        while (ring.bytesHeld() != 0)
        {
            ring.readBlock (frame + frameHeaderSize, static_cast<uint32_t> (payloadSize));
            const auto& read = line.delivered;
            const auto found = std::search (read.begin() + static_cast<std::ptrdiff_t> (routedUpTo), read.end(),
                                            frame, frame + frameHeaderSize + payloadSize);
            require (found != read.end());
            routedUpTo = static_cast<std::size_t> (found - read.begin()) + frameHeaderSize + payloadSize;
        }
    }

    Rig& rig;
    Settings& session;
    FrameDispatcher dispatcher;
    uint8_t payloadBuffer[frameBufferSize] {};
    uint8_t frame[frameBufferSize] { frameMarker[0], frameMarker[1], frameMarker[2] };
    std::size_t configRoutedUpTo = 0, journalRoutedUpTo = 0;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, std::size_t size)
{
    if (size <= controlSize)
        return 0;
    const std::size_t maxPiece = 1 + (static_cast<std::size_t> (data[0]) | static_cast<std::size_t> (data[1]) << 8);
    const std::size_t unplugEvery = data[2];
    static Rig rig;
    Run run (rig, data, size);

    std::size_t piece = maxPiece;
    for (std::size_t at = 0, pieces = 1; at < run.streamSize; ++pieces)
    {
        const uint8_t first = run.stream[at];
        if (pieces == maxPieces)
            piece = run.streamSize - at;
        run.line.arrive (piece);
        at += piece;
        const bool unplugged = unplugEvery != 0 && pieces % unplugEvery == 0;
        if (unplugged)
            run.line.unplug();
        run.drain();
        if (unplugged)
            run.line.plug();
        for (unsigned quiet = first % 4 == 0 ? first / 16 % 12 : 0; quiet != 0; --quiet)
            run.drain();
        piece = 1 + (piece * 7 + first) % maxPiece;
    }

    // The stream has stopped: every header still waiting is given up after a
    // bounded number of quiet drains, and then every byte has been scanned.
    const std::size_t drainBound = (run.streamSize / frameHeaderSize + 2) * (FrameDispatcher::pendingDrainLimit + 1);
    for (std::size_t drains = 0; run.portOpen() && ! run.settled(); ++drains)
    {
        require (drains < drainBound);
        run.drain();
    }
    return 0;
}
