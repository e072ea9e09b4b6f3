#pragma once

#include <juce_core/juce_core.h>

namespace zet
{
// A moment of the computer's clock as people read it: "04.01.2027 10:44:19", the
// one form of the program's own texts (the message log, the saved pictures, the report).
inline juce::String dayAndTimeText (const juce::Time& moment)
{
    return moment.formatted ("%d.%m.%Y %H:%M:%S");
}
} // namespace zet
