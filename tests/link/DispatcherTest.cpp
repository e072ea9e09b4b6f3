// The frame dispatcher over raw bytes put straight into a session's raw ring (no port).
#include "link/FrameDispatcher.h"
#include "link/Setting.h"

#include <gtest/gtest.h>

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

class DispatcherCases : public ::testing::TestWithParam<Case> {};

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

INSTANTIATE_TEST_SUITE_P (Link, DispatcherCases, ::testing::Values (
    Case { "LeadingGarbageByte", { Bytes { 0x00 } + header (14) + record }, {}, record },
    Case { "HeaderSplitAcrossCycles", { Bytes { 0xFF, 0xAA }, Bytes { 0x55, 0x0A } + image1 }, image1, {} },
    Case { "TruncatedPayloadHidesALaterHeader", { header (10) + truncatedWithJournal }, {}, record },
    Case { "UnknownTypesYieldNothing", { header (2) + header (11) + header (0) + header (15) + filled (40, 4) }, {}, {} },
    Case { "UnknownTypeThenRealFrame", { header (2) + header (10) + image1 }, image1, {} },
    Case { "TwoFramesBackToBack", { header (10) + image1 + header (10) + image2 }, image1 + image2, {} },
    Case { "MarkersInsidePayloadAreNotHeaders", { header (10) + (header (14) + filled (864, 5)) + filled (600, 6) }, header (14) + filled (864, 5), {} }),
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
} // namespace
