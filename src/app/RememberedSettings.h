#pragma once

#include "config/Remembered.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <string>

class Settings;

// What this run remembers for the next (config/Remembered.h): read once, when
// first asked, from the settings folder; written at once whenever a value
// changes, and the status bar says so when that fails. Message thread only.
class RememberedSettings
{
public:
    explicit RememberedSettings (std::string filePath);

    // The program's own, in the user's settings folder.
    static RememberedSettings& program();

    const remembered::Values& values() const { return held; }
    const std::string& path() const { return filePath; }

    // Changes the values and writes them when they differ; false when the write failed.
    bool change (const std::function<void (remembered::Values&)>& edit);

    // The folder a file dialog of this kind starts in: where it was last left, while
    // that folder is there; else `fallback`.
    juce::File folderFor (const std::string& kind, const juce::File& fallback) const;
    void rememberFolder (const std::string& kind, const juce::File& chosenFile);

    // The COM port chosen last time, when the same adapter is there again: the port
    // leads to the device it led to then. 0 when none is.
    uint16_t portToChooseAgain (const std::function<std::string (int)>& deviceOfPort) const;
    void rememberPort (uint16_t number, const std::function<std::string (int)>& deviceOfPort);

private:
    std::string filePath;
    remembered::Values held;
};
