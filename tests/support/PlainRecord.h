#pragma once

#include "wire/ConfigurationLayout.h"

#include <cstdint>

// The fields of a packed record copied into an ordinary struct. Test macros take
// their arguments by reference, and a reference to a packed field may be
// misaligned; these copies are not.
struct PlainRecord
{
    uint32_t canId;
    uint8_t cellNumber;
    int32_t currentMass;
    int32_t controlMass;
    int32_t allowedDeviation;
    int32_t currentDeviation;
    uint8_t state;
    int16_t temperature;
    uint16_t version;
};

inline PlainRecord plain (const weightPlatformSettings_t& r)
{
    return { r.canId, r.cellNumber, r.currentMass, r.controlMass, r.allowedDeviation,
             r.currentDeviation, r.state, r.temperature, r.version };
}
