// The frame dispatcher over raw bytes put straight into a session's raw ring (no port).
#include "link/FrameDispatcher.h"
#include "link/Setting.h"
#include "support/Pty.h"
#include "support/Simulator.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
using Bytes = std::vector<uint8_t>;

Bytes header (uint8_t type) { return { 0xFF, 0xAA, 0x55, type }; }

Bytes filled (std::size_t count, uint8_t first)
{
    Bytes b (count);
    for (std::size_t i = 0; i < count; ++i)
        b[i] = static_cast<uint8_t> (first + i * 7);
    return b;
}

Bytes operator+ (Bytes a, const Bytes& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}

Bytes take (ByteRing& ring)
{
    Bytes out (ring.bytesHeld());
    ring.readBlock (out.data(), static_cast<uint32_t> (out.size()));
    return out;
}

struct Case
{
    const char* name;
    std::vector<Bytes> cycles; // bytes arriving before each drain
    Bytes config, journal;     // what the payload rings hold at the end
};

class DispatcherCases : public ::testing::TestWithParam<Case>
{};

TEST_P (DispatcherCases, RoutesWholePayloadsOnly)
{
    const Case& c = GetParam();
    Settings session; // comPortNumber 0: reads add nothing, no port opens
    FrameDispatcher dispatcher;
    std::vector<uint8_t> payloadBuffer (65536);
    for (const auto& bytes : c.cycles)
    {
        ASSERT_EQ (session.rxStream.writeBuff (bytes.data(), static_cast<uint32_t> (bytes.size())), bytes.size());
        EXPECT_EQ (dispatcher.dispatchInputStream (session, payloadBuffer.data()), FrameDispatcher::DrainEnd::noPort);
        EXPECT_EQ (session.rxStream.bytesHeld(), 0u) << "a drain ends with the raw ring empty";
    }
    EXPECT_EQ (take (session.configStream), c.config);
    EXPECT_EQ (take (session.journalStream), c.journal);
}

const Bytes image1 = filled (868, 1), image2 = filled (868, 2), record = filled (536, 3);
// A truncated image: 500 bytes of which bytes 100.. are a whole journal frame (4 + 536 > 400, so
// the journal frame runs past the 500 and the ring holds 100 + 540 bytes after the first header).
const Bytes truncatedWithJournal = filled (100, 9) + header (14) + record;

INSTANTIATE_TEST_SUITE_P (Link, DispatcherCases, ::testing::Values (Case { "LeadingGarbageByte", { Bytes { 0x00 } + header (14) + record }, {}, record }, Case { "HeaderSplitAcrossCycles", { Bytes { 0xFF, 0xAA }, Bytes { 0x55, 0x0A } + image1 }, image1, {} }, Case { "TruncatedPayloadHidesALaterHeader", { header (10) + truncatedWithJournal }, {}, record }, Case { "UnknownTypesYieldNothing", { header (2) + header (11) + header (0) + header (15) + filled (40, 4) }, {}, {} }, Case { "UnknownTypeThenRealFrame", { header (2) + header (10) + image1 }, image1, {} }, Case { "TwoFramesBackToBack", { header (10) + image1 + header (10) + image2 }, image1 + image2, {} }, Case { "MarkersInsidePayloadAreNotHeaders", { header (10) + (header (14) + filled (864, 5)) + filled (600, 6) }, header (14) + filled (864, 5), {} }),
                          [] (const auto& testCase) { return std::string (testCase.param.name); });

TEST (Dispatcher, PayloadThatDoesNotFitItsRingIsDroppedWhole)
{
    Settings session;
    FrameDispatcher dispatcher;
    std::vector<uint8_t> payloadBuffer (65536);
    const Bytes filler (65536 - 867, 0);
    session.configStream.writeBuff (filler.data(), static_cast<uint32_t> (filler.size()));
    const Bytes frame = header (10) + image1;
    session.rxStream.writeBuff (frame.data(), static_cast<uint32_t> (frame.size()));
    dispatcher.dispatchInputStream (session, payloadBuffer.data());
    EXPECT_EQ (session.configStream.freeSpace(), 867u);
}

// Reads take only what has arrived, so a frame can be seen while its tail is still
// on the line. Over an open port such a header waits for the next drain.
struct DispatcherOnPty : ::testing::Test
{
    void SetUp() override
    {
        std::filesystem::create_symlink (pty.slavePath(), sandbox.portsDir() + "/COM6");
        session.comPortNumber = 6;
    }

    void arrive (const Bytes& bytes)
    {
        ASSERT_TRUE (pty.deliver (bytes.data(), bytes.size()));
    }

    FrameDispatcher::DrainEnd drain() { return dispatcher.dispatchInputStream (session, payloadBuffer.data()); }

    zet::test::PortSandbox sandbox;
    zet::test::Pty pty;
    Settings session;
    FrameDispatcher dispatcher;
    std::vector<uint8_t> payloadBuffer = std::vector<uint8_t> (65536);
};

TEST_F (DispatcherOnPty, PayloadStillArrivingIsRoutedByTheNextDrain)
{
    const Bytes frame = Bytes { 0x00 } + header (10) + image1;
    arrive (Bytes (frame.begin(), frame.begin() + 300));
    EXPECT_EQ (drain(), FrameDispatcher::DrainEnd::ringEmpty);
    EXPECT_EQ (session.configStream.bytesHeld(), 0u);
    arrive (Bytes (frame.begin() + 300, frame.begin() + 700));
    drain();
    arrive (Bytes (frame.begin() + 700, frame.end()));
    drain();
    EXPECT_EQ (take (session.configStream), image1);
}

TEST_F (DispatcherOnPty, TruncatedFrameIsGivenUpWhenTheLineGoesQuiet)
{
    arrive (header (10) + truncatedWithJournal);
    drain(); // waits: the image might still be arriving
    EXPECT_EQ (session.journalStream.bytesHeld(), 0u);
    for (int quiet = 1; quiet < FrameDispatcher::quietDrainLimit; ++quiet)
        drain();
    EXPECT_EQ (session.journalStream.bytesHeld(), 0u);
    drain(); // nothing more came for quietDrainLimit drains: the header is dropped and its bytes scanned
    EXPECT_EQ (take (session.journalStream), record);
    EXPECT_EQ (session.configStream.bytesHeld(), 0u);
}
} // namespace
