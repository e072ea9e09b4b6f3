#pragma once

#include "wire/ConfigurationLayout.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <string>

// The one way to read a configuration image received from the terminal: check
// its CRC, then take the clock (clockOf), the version text and the journal settings out of
// it. Every page that shows a part of a received image goes through these.

// True when bytes 866..867 (low byte first) hold CalcCRC16 of bytes 0..865.
bool imageIsValid (const uint8_t* image868);

// Decodes the 868 bytes into `image` only when their CRC matches; a corrupt image
// leaves `image` untouched and gives false.
bool readValidImage (const uint8_t* image868, configuration_t& image);

// The terminal's software version: the bytes of its 16-byte field up to the first
// zero byte, or all 16 when there is none. Never longer than 16 bytes.
std::string terminalVersionText (const configuration_t& image);

// The same text for display. The field should be ASCII; a byte that is not
// valid UTF-8 is shown as the Latin-1 character of that value instead of being
// dropped or breaking the string.
juce::String terminalVersionString (const configuration_t& image);

// A CAN id as every page, file and record shows it: "0x00001A2B".
std::string canIdHex (uint32_t canId);

struct JournalSettings
{
    uint16_t recordCount;
    uint32_t interval;      // seconds
    uint16_t massThreshold; // grams
};
JournalSettings journalSettingsOf (const configuration_t& image);
