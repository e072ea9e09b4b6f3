#pragma once

#include <juce_core/juce_core.h>

#include <string>

namespace zet
{
// Our sources are UTF-8; JUCE reads a plain char literal as ASCII, so every text
// with Cyrillic letters goes through here.
inline juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }
inline juce::String utf8 (const std::string& text) { return juce::String::fromUTF8 (text.data(), static_cast<int> (text.size())); }
} // namespace zet
