// Any bytes from the configurator's side into the terminal simulator: no crash,
// a frame with a wrong CRC changes nothing, and the image it sends is always
// sealed and numbers its cells 1..32.
//
// An input whose first byte is even is the raw line; an odd one is a list of
// commands, 50 input bytes each: type, flags, 48 body bytes. Flag bit 0 seals
// the block (a fuzzer could hardly guess a CRC), bits 1..7 move the clock on.
#include "tools/SimulatorEngine.h"
#include "wire/Protocol.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
std::vector<uint8_t> imageOf (const zet::sim::TerminalModel& model)
{
    std::vector<uint8_t> image (configurationPayloadSize);
    model.buildImage (image.data());
    return image;
}

void requireSoundImage (const std::vector<uint8_t>& image)
{
    if (! payloadCrcMatches (image.data(), image.size()))
        std::abort();
    for (std::size_t i = 0; i < platformCount; ++i)
        if (image[i * platformRecordSize + 4] != i + 1)
            std::abort();
}

void rawLine (zet::sim::SimulatorEngine& engine, const uint8_t* data, std::size_t size)
{
    // Pieces of up to 64 bytes, 0..255 ms apart, taken from the input itself.
    int64_t now = 0;
    for (std::size_t at = 0; at < size;)
    {
        const std::size_t count = std::min<std::size_t> (size - at, 1 + data[at] % 64);
        engine.received (data + at, count, now);
        now += data[at];
        engine.tick (now);
        at += count;
    }
}

void commandList (zet::sim::SimulatorEngine& engine, const zet::sim::TerminalModel& model, const uint8_t* data, std::size_t size)
{
    int64_t now = 0;
    for (std::size_t at = 0; at + 50 <= size; at += 50)
    {
        uint8_t frame[frameHeaderSize + commandBlockSize] { frameMarker[0], frameMarker[1], frameMarker[2], data[at] };
        std::memcpy (frame + frameHeaderSize, data + at + 2, commandBodySize);
        const uint8_t flags = data[at + 1];
        sealCommandBlock (frame + frameHeaderSize);
        if ((flags & 1) == 0)
            frame[frameHeaderSize + 49] ^= 0x5A; // a wrong CRC
        now += flags >> 1;
        engine.tick (now);

        if ((flags & 1) != 0)
        {
            engine.received (frame, sizeof (frame), now);
            requireSoundImage (imageOf (model));
            continue;
        }
        const auto before = imageOf (model);
        engine.received (frame, sizeof (frame), now);
        if (imageOf (model) != before)
            std::abort();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    zet::sim::ModelSettings settings;
    settings.journalPrefill = 3;
    zet::sim::TerminalModel model (settings);
    zet::sim::SimulatorOptions options;
    zet::sim::TraceWriter trace ("");
    zet::sim::SimulatorEngine engine (options, model, trace);

    if (data[0] % 2 == 0)
        rawLine (engine, data + 1, size - 1);
    else
        commandList (engine, model, data + 1, size - 1);
    requireSoundImage (imageOf (model));
    return 0;
}
