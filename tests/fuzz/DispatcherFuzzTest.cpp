// The frame dispatcher fed random streams in random pieces, straight into the
// session's raw ring or through an open line in memory: the payload rings hold
// whole payloads copied from the input, frames are recovered in order, and every
// drain ends.
#include "FuzzSupport.h"
#include "MemoryLine.h"
#include "SessionReset.h"
#include "link/FrameDispatcher.h"
#include "link/Setting.h"
#include "wire/Protocol.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <utility>
#include <vector>

namespace
{
using namespace zet::fuzz;

struct SentFrame
{
    uint8_t type;
    Bytes payload;
    std::size_t typeByteAt; // position of the type byte in the stream
    std::size_t payloadEnd; // one past the last payload byte
};

// Random bytes that never hold 0xFF, so they can neither start a header nor end one.
Bytes garbageWithoutMarker (std::mt19937& random, std::size_t count)
{
    Bytes bytes (count);
    for (auto& b : bytes)
        b = static_cast<uint8_t> (std::uniform_int_distribution<int> (0, 254) (random));
    return bytes;
}

// A dispatcher and its session, without a port or on a line in memory that
// holds the whole stream; the payload rings are emptied after every drain so
// that they never fill up.
class Feeder
{
public:
    explicit Feeder (MemoryLine* memoryLine = nullptr)
        : session (std::make_unique<Settings>()), line (memoryLine), buffer (65536)
    {
        if (line == nullptr)
            return;
        session->openPort = line->opener();
        session->comPortNumber = 1;
    }

    // Puts the next piece into the raw ring or lets it arrive on the line, drains,
    // and collects the payloads routed.
    void feed (const uint8_t* bytes, std::size_t count)
    {
        if (line != nullptr)
            line->arrive (count);
        else
            ASSERT_EQ (session->rxStream.writeBuff (bytes, static_cast<uint32_t> (count)), count);
        const auto end = dispatcher.dispatchInputStream (*session, buffer.data());
        if (line != nullptr)
            EXPECT_EQ (end, FrameDispatcher::DrainEnd::ringEmpty);
        else
        {
            EXPECT_EQ (end, FrameDispatcher::DrainEnd::noPort);
            EXPECT_EQ (session->rxStream.bytesHeld(), 0u) << "a drain without a port leaves no byte behind";
        }
        collect (session->configStream, configurationImageSize, config);
        collect (session->journalStream, journalPayloadSize, journal);
    }

    std::vector<Bytes> config, journal;

private:
    static void collect (ByteRing& ring, std::size_t payloadSize, std::vector<Bytes>& into)
    {
        ASSERT_EQ (ring.bytesHeld() % payloadSize, 0u) << "a payload ring holds a partial payload";
        while (ring.bytesHeld() != 0)
        {
            Bytes payload (payloadSize);
            ring.readBlock (payload.data(), static_cast<uint32_t> (payloadSize));
            into.push_back (std::move (payload));
        }
    }

    std::unique_ptr<Settings> session;
    MemoryLine* line;
    FrameDispatcher dispatcher;
    Bytes buffer;
};

// Cuts the stream into pieces of 1..maxPiece bytes; returns the end of every piece.
std::vector<std::size_t> pieceEnds (std::mt19937& random, std::size_t total, std::size_t maxPiece)
{
    std::vector<std::size_t> ends;
    for (std::size_t at = 0; at < total;)
    {
        at = std::min (total, at + 1 + randomIndex (random, maxPiece));
        ends.push_back (at);
    }
    return ends;
}

void feedInPieces (Feeder& feeder, const Bytes& stream, const std::vector<std::size_t>& ends)
{
    std::size_t from = 0;
    for (const std::size_t end : ends)
    {
        feeder.feed (stream.data() + from, end - from);
        from = end;
    }
}

bool occursIn (const Bytes& stream, const Bytes& payload)
{
    return std::search (stream.begin(), stream.end(), payload.begin(), payload.end()) != stream.end();
}

// Valid frames between stretches of junk without 0xFF, their payloads random
// but free of 0xFF as well.
Bytes framesBetweenJunk (std::mt19937& random, std::vector<SentFrame>& frames)
{
    Bytes stream;
    const int frameCount = 4 + static_cast<int> (random() % 12);
    for (int f = 0; f < frameCount; ++f)
    {
        const Bytes junk = garbageWithoutMarker (random, random() % 64);
        stream.insert (stream.end(), junk.begin(), junk.end());
        const uint8_t type = random() % 2 != 0 ? ConfigurationImage : JournalRecord;
        SentFrame frame { type, garbageWithoutMarker (random, inboundPayloadLength (type)), 0, 0 };
        stream.insert (stream.end(), frameMarker, frameMarker + 3);
        frame.typeByteAt = stream.size();
        stream.push_back (type);
        stream.insert (stream.end(), frame.payload.begin(), frame.payload.end());
        frame.payloadEnd = stream.size();
        frames.push_back (std::move (frame));
    }
    return stream;
}

// Without a port a frame is recovered exactly when its payload is all in the raw
// ring when its type byte is taken, i.e. when the piece that brings the type byte
// also brings the payload's last byte.
TEST (DispatcherFuzz, FramesBetweenJunkAreRecoveredInOrder)
{
    std::mt19937 random (0xD15);
    for (int round = 0; round < 40; ++round)
    {
        std::vector<SentFrame> frames;
        const Bytes stream = framesBetweenJunk (random, frames);

        // Small pieces split many frames; large ones keep most whole.
        const std::size_t maxPiece = round % 2 == 0 ? 4096 : 1 + random() % 900;
        const auto ends = pieceEnds (random, stream.size(), maxPiece);
        Feeder feeder;
        feedInPieces (feeder, stream, ends);

        std::vector<Bytes> expectedConfig, expectedJournal;
        for (const auto& frame : frames)
        {
            const auto piece = std::upper_bound (ends.begin(), ends.end(), frame.typeByteAt);
            if (frame.payloadEnd <= *piece)
                (frame.type == ConfigurationImage ? expectedConfig : expectedJournal).push_back (frame.payload);
        }
        ASSERT_EQ (feeder.config, expectedConfig) << "round " << round;
        ASSERT_EQ (feeder.journal, expectedJournal) << "round " << round;
        if (maxPiece == 4096)
        {
            ASSERT_FALSE (expectedConfig.empty() && expectedJournal.empty()) << "round " << round;
        }
    }
}

// On an open line a header whose payload is still arriving waits for it: every
// frame is recovered, in order, whenever each payload is whole within the drains
// a header may wait (pieces of at least a 40th of an image).
TEST (DispatcherFuzz, FramesSplitOnAnOpenLineAreAllRecoveredInOrder)
{
    std::mt19937 random (0x11FE);
    for (int round = 0; round < 40; ++round)
    {
        std::vector<SentFrame> frames;
        const Bytes stream = framesBetweenJunk (random, frames);
        MemoryLine line (stream.data(), stream.size());
        Feeder feeder (&line);
        const std::size_t minPiece = configurationImageSize / 40;
        for (std::size_t at = 0; at < stream.size();)
        {
            const std::size_t piece = minPiece + randomIndex (random, round % 2 == 0 ? 64 : 1200);
            feeder.feed (nullptr, piece);
            at += piece;
        }

        std::vector<Bytes> expectedConfig, expectedJournal;
        for (const auto& frame : frames)
            (frame.type == ConfigurationImage ? expectedConfig : expectedJournal).push_back (frame.payload);
        ASSERT_EQ (feeder.config, expectedConfig) << "round " << round;
        ASSERT_EQ (feeder.journal, expectedJournal) << "round " << round;
        EXPECT_EQ (line.delivered, stream);
        EXPECT_EQ (line.opens, 1);
    }
}

// Pure random input, with headers sprinkled in now and then: whatever is stored
// is a whole payload copied from the input.
TEST (DispatcherFuzz, RandomStreamsStoreOnlyCopiesOfInput)
{
    std::mt19937 random (0xF00D);
    std::size_t stored = 0;
    for (int round = 0; round < 25; ++round)
    {
        Bytes stream = randomBytes (random, 2000 + random() % 20000);
        for (int h = 0; h < 12; ++h)
        {
            const std::size_t at = randomIndex (random, stream.size() - 4);
            const uint8_t types[] = { ConfigurationImage, JournalRecord, 0, 2, 13, 255 };
            std::copy (frameMarker, frameMarker + 3, stream.begin() + static_cast<std::ptrdiff_t> (at));
            stream[at + 3] = types[randomIndex (random, std::size (types))];
        }
        Feeder feeder;
        feedInPieces (feeder, stream, pieceEnds (random, stream.size(), 1 + random() % 3000));
        for (const auto* payloads : { &feeder.config, &feeder.journal })
            for (const auto& payload : *payloads)
                ASSERT_TRUE (occursIn (stream, payload)) << "round " << round << ": a stored payload is not in the input";
        stored += feeder.config.size() + feeder.journal.size();
    }
    EXPECT_GT (stored, 0u) << "the sprinkled headers should route some payloads";
}

// A stream that fills the raw ring to the brim in one piece is drained in one go.
TEST (DispatcherFuzz, FullRawRingDrainsInOneCall)
{
    std::mt19937 random (0xF111);
    Bytes stream = randomBytes (random, 65536);
    Feeder feeder;
    feeder.feed (stream.data(), stream.size());
    for (const auto* payloads : { &feeder.config, &feeder.journal })
        for (const auto& payload : *payloads)
            EXPECT_TRUE (occursIn (stream, payload));
}
// The fuzz harness runs every input on one session and one line: after a stream
// that routed frames, counted them, opened a port and lost the device, the reset
// leaves a session equal to a new one, and the line starts again as a new one.
TEST (DispatcherFuzz, ResetSessionAndLineAreNew)
{
    std::mt19937 random (0x5E7);
    std::vector<SentFrame> frames;
    const Bytes stream = framesBetweenJunk (random, frames);
    MemoryLine line (stream.data(), stream.size());
    auto session = std::make_unique<Settings>();
    session->openPort = line.opener();
    session->comPortNumber = 1;
    session->frameLog = FrameLog (16);
    FrameDispatcher dispatcher;
    Bytes buffer (65536);
    line.arrive (stream.size() / 2);
    dispatcher.dispatchInputStream (*session, buffer.data());
    line.unplug();
    dispatcher.dispatchInputStream (*session, buffer.data());
    ASSERT_GT (session->stats.totalFrames(), 0u);
    ASSERT_FALSE (zet::fuzz::matchesNewSession (*session));

    zet::fuzz::resetSession (*session);
    EXPECT_TRUE (zet::fuzz::matchesNewSession (*session));
    EXPECT_EQ (session->frameLog.capacity(), 16u) << "the caller's wiring stays";
    line.restart (stream.data(), stream.size());
    EXPECT_TRUE (line.delivered.empty() && line.written.empty());
    EXPECT_EQ (line.opens, 0);
    line.arrive (stream.size());
    EXPECT_EQ (line.waiting(), stream.size()) << "a restarted line is plugged in and holds the whole stream";
}

// The comparison with a new session sees every kind of state a run leaves
// behind, and the reset undoes each. (A byte stored with the ring's indices
// wound back by hand, which the session never does, shows that the ring's bytes
// are compared too; the reset zeroes only what the indices say was written.)
TEST (DispatcherFuzz, MatchesNewSessionSeesWhatARunLeaves)
{
    struct Leftover
    {
        std::function<void (Settings&)> leave;
        bool undoneByReset = true;
    };
    const std::vector<Leftover> leftovers {
        { [] (Settings& s) { s.configStream.pushByte (1); } },
        { [] (Settings& s) { s.journalStream.pushByte (7); s.journalStream.writeIndex = 0; }, false },
        { [] (Settings& s) { uint8_t b = 0; s.rxStream.pushByte (0); s.rxStream.popByte (b); } },
        { [] (Settings& s) { s.stats.bytesReceived = 1; } },
        { [] (Settings& s) { s.frameLog.record (false, JournalRecord, nullptr, 0); } },
        { [] (Settings& s) { s.needReconnect = true; } },
        { [] (Settings& s) { s.isAdmin = true; } },
        { [] (Settings& s) { s.comPortNumber = 3; } },
        { [] (Settings& s) { s.config.platforms[0].canId = 5; } },
        { [] (Settings& s) { s.json["Platforms"] = 1; } },
        { [] (Settings& s) { s.openAttempts.record (false, 100); } },
        { [] (Settings& s) { s.portOpenSinceMs = 9; } },
        { [] (Settings& s) { s.lastOpenFailure = xserial::OpenFailure::noSuchPort; } },
    };
    for (std::size_t i = 0; i < leftovers.size(); ++i)
    {
        auto session = std::make_unique<Settings>();
        ASSERT_TRUE (zet::fuzz::matchesNewSession (*session)) << i;
        leftovers[i].leave (*session);
        EXPECT_FALSE (zet::fuzz::matchesNewSession (*session)) << "leftover " << i << " went unseen";
        if (! leftovers[i].undoneByReset)
            continue;
        zet::fuzz::resetSession (*session);
        EXPECT_TRUE (zet::fuzz::matchesNewSession (*session)) << "leftover " << i << " stayed after the reset";
    }
}
} // namespace
