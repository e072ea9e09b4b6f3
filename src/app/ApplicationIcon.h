#pragma once

#include <juce_graphics/juce_graphics.h>

// The application's icon (the one the desktop entry names), drawn at size × size pixels.
juce::Image applicationIcon (int size);
