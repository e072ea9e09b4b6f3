#pragma once

#include "wire/ConfigurationLayout.h"

#include <juce_core/juce_core.h>
#include <nlohmann/json.hpp>

#include <array>
#include <string>

// Configuration files (".wp"): the settings of the 32 platform cells as JSON.
// Everything here is free of dialogs and of the session, so the conversion and
// the file I/O can be driven with plain values and paths.
namespace configfile
{
using PlatformRecords = std::array<weightPlatformSettings_t, platformCount>;

// {"Platforms": {"1": {"deviation", "id", "isWorked", "weight"}, …, "32": {…}}}
// from the settings of the records; the reported fields are not stored.
nlohmann::json platformsToJson (const weightPlatformSettings_t* records32);

// The file text of a document: indentation of 4, keys in byte-wise order,
// CR LF line ends, no line break after the final brace.
std::string documentText (const nlohmann::json& document);

struct LoadedConfiguration
{
    nlohmann::json document; // the whole parsed file, extra keys included
    PlatformRecords records; // default records carrying the file's settings
};

// Parses a file's text strictly. On failure gives false and, in `reason`, what
// is wrong (the cell and key where it is one); `loaded` is then left as it was.
bool parseConfigurationText (const std::string& text, LoadedConfiguration& loaded, juce::String& reason);

// Reads the file's bytes up to the first zero byte (a text file has none).
bool readFileText (const juce::File& file, std::string& text, juce::String& reason);

// Writes the text to a temporary file beside `file` and renames it over `file`,
// so a failed save never leaves the previous file damaged or half-written.
bool writeFileReplacing (const juce::File& file, const std::string& text, juce::String& reason);

// The messages the user sees, naming the file and the reason.
juce::String saveFailureMessage (const juce::File& file, const juce::String& reason);
juce::String loadFailureMessage (const juce::File& file, const juce::String& reason);

// A whole file read and parsed, or written: false with the message the user sees
// (naming the file and the reason); `loaded` is left as it was on failure.
bool loadConfigurationFile (const juce::File& file, LoadedConfiguration& loaded, juce::String& error);
bool saveConfigurationFile (const juce::File& file, const nlohmann::json& document, juce::String& error);
} // namespace configfile
