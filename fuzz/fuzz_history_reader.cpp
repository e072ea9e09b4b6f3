// Any text as a history month file: the reader never fails, accounts for each
// line once, and every record it reads writes back to lines that read as the
// same values.
#include "HistoryFuzzSupport.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, std::size_t size)
{
    const std::string_view text (reinterpret_cast<const char*> (data), size);
    if (! zet::fuzz::historyReadingFault (text).empty())
        std::abort();
    return 0;
}
