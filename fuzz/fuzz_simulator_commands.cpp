// Any bytes from the configurator's side into the terminal simulator: no crash,
// a frame with a wrong CRC changes nothing, and the image it sends is always
// sealed and numbers its cells 1..32.
//
// An input whose first byte is even is the raw line; an odd one is a list of
// commands, 50 input bytes each: type, flags, 48 body bytes. Flag bit 0 seals
// the block (a fuzzer could hardly guess a CRC), bits 1..7 move the clock on.
#include "simulator/SimulatorEngine.h"
#include "wire/Protocol.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string_view>

namespace
{
using Image = std::array<uint8_t, configurationImageSize>;

Image imageOf (const zet::sim::TerminalModel& model)
{
    Image image;
    model.buildImage (image.data());
    return image;
}

void requireSoundImage (const Image& image)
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

void commandList (zet::sim::SimulatorEngine& engine, const zet::sim::TerminalModel& model, const uint8_t* data, std::size_t size,
                  bool checkEachCommand)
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

        if (! checkEachCommand)
        {
            engine.received (frame, sizeof (frame), now);
            continue;
        }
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

// The model every input starts from, made once: assigned to the model of the
// inputs, it makes that one equal to a new model (every member is copied) while
// its memory is kept, where making a new one would seed its random engine and
// allocate its bus and journal for every input.
const zet::sim::TerminalModel& newModel()
{
    static const zet::sim::TerminalModel model = [] {
        zet::sim::ModelSettings settings;
        settings.journalPrefill = 3;
        return zet::sim::TerminalModel (settings);
    }();
    return model;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    // Building and checking an image (its CRC over some 870 bytes) costs more
    // than a command: the image after each command is checked on one input in
    // four (by a hash of its bytes), the final one on every input.
    const bool checkEachCommand = std::hash<std::string_view> {}(std::string_view (reinterpret_cast<const char*> (data), size)) % 4 == 0;
    static const zet::sim::SimulatorOptions options;
    static zet::sim::TraceWriter trace ("");
    static zet::sim::TerminalModel model = newModel();
    {
        zet::sim::SimulatorEngine engine (options, model, trace);
        if (data[0] % 2 == 0)
            rawLine (engine, data + 1, size - 1);
        else
            commandList (engine, model, data + 1, size - 1, checkEachCommand);
    }
    requireSoundImage (imageOf (model));
    // The next input starts from a new model; what this one allocated is freed by
    // its end (else libFuzzer runs it again to look for a leak).
    model = newModel();
    return 0;
}
