#pragma once

#include <juce_graphics/juce_graphics.h>

namespace zet::test
{
// Writes a picture taken by a test as a PNG file (replacing an older one) and
// prints where it is, for the eye and for the user guide. False when it cannot be written.
bool writeScreenshot (const juce::Image& image, const juce::File& file);
} // namespace zet::test
