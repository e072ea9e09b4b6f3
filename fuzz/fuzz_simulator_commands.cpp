// Any bytes from the configurator's side into the terminal simulator: no crash,
// and the image it sends next is sealed and numbers its cells 1..32.
#include "link/Protocol.h"
#include "tools/SimulatorEngine.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, std::size_t size)
{
    zet::sim::ModelSettings settings;
    settings.journalPrefill = 3;
    zet::sim::TerminalModel model (settings);
    zet::sim::SimulatorOptions options;
    zet::sim::TraceWriter trace ("");
    zet::sim::SimulatorEngine engine (options, model, trace);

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

    std::vector<uint8_t> image (configurationPayloadSize);
    model.buildImage (image.data());
    if (! payloadCrcMatches (image.data(), image.size()))
        std::abort();
    for (std::size_t i = 0; i < platformCount; ++i)
        if (image[i * platformRecordSize + 4] != i + 1)
            std::abort();
    return 0;
}
