// Any received byte stream, cut into pieces by the input itself, through the
// frame dispatcher: the payload rings hold whole payloads copied from the input.
#include "link/FrameDispatcher.h"
#include "link/Setting.h"
#include "wire/Protocol.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

namespace
{
void takePayloads (ByteRing& ring, std::size_t payloadSize, const uint8_t* stream, std::size_t streamSize)
{
    if (ring.bytesHeld() % payloadSize != 0)
        std::abort();
    std::vector<uint8_t> payload (payloadSize);
    while (ring.bytesHeld() != 0)
    {
        ring.readBlock (payload.data(), static_cast<uint32_t> (payloadSize));
        if (std::search (stream, stream + streamSize, payload.begin(), payload.end()) == stream + streamSize)
            std::abort();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    // The first two bytes set the largest piece; the rest is the stream.
    const std::size_t maxPiece = 1 + (static_cast<std::size_t> (data[0]) | static_cast<std::size_t> (data[1]) << 8);
    const uint8_t* stream = data + 2;
    const std::size_t streamSize = size - 2;

    // Fresh each time, so that every input replays alike.
    auto session = std::make_unique<Settings>();
    FrameDispatcher dispatcher;
    std::vector<uint8_t> payloadBuffer (65536);

    std::size_t piece = maxPiece;
    for (std::size_t at = 0; at < streamSize;)
    {
        const std::size_t count = std::min (streamSize - at, piece);
        if (session->rxStream.writeBuff (stream + at, static_cast<uint32_t> (count)) != count)
            std::abort();
        dispatcher.dispatchInputStream (*session, payloadBuffer.data());
        if (session->rxStream.bytesHeld() != 0)
            std::abort(); // without a port a drain takes every byte
        takePayloads (session->configStream, configurationPayloadSize, stream, streamSize);
        takePayloads (session->journalStream, journalPayloadSize, stream, streamSize);
        at += count;
        piece = 1 + (piece * 7 + count) % maxPiece;
    }
    return 0;
}
