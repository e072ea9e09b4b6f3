// Any text as a history month file: the reader never fails, accounts for each
// line once, and every record it reads writes back to lines that read as the
// same values.
#include "HistoryFuzzSupport.h"

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, std::size_t size)
{
    const std::string_view text (reinterpret_cast<const char*> (data), size);
    // Every input is read; parsing each line once more costs as much again, and
    // writing every record back more: those run on one input in four and in
    // sixteen (chosen by a hash of the input, so a replay does the same).
    const std::size_t hash = std::hash<std::string_view> {}(text);
    const zet::fuzz::HistoryChecks checks { hash % 4 == 0, hash % 16 == 0 };
    if (! zet::fuzz::historyReadingFault (text, checks).empty())
        std::abort();
    return 0;
}
