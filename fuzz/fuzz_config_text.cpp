// Any text as a configuration file: it loads as 32 well-formed records, or it is
// refused with a reason and the target stays as it was.
#include "config/ConfigFile.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, std::size_t size)
{
    const std::string text (reinterpret_cast<const char*> (data), size);
    configfile::LoadedConfiguration loaded;
    std::memset (loaded.records.data(), 0xA5, sizeof (loaded.records));
    const configfile::LoadedConfiguration before = loaded;
    juce::String reason;

    if (configfile::parseConfigurationText (text, loaded, reason))
    {
        for (std::size_t i = 0; i < platformCount; ++i)
            if (loaded.records[i].cellNumber != i + 1 || (loaded.records[i].state & ~onDuty) != 0)
                std::abort();
        // What was loaded saves again.
        if (configfile::documentText (configfile::platformsToJson (loaded.records.data())).empty())
            std::abort();
    }
    else if (reason.isEmpty() || std::memcmp (loaded.records.data(), before.records.data(), sizeof (loaded.records)) != 0
             || loaded.document != before.document)
    {
        std::abort();
    }
    return 0;
}
