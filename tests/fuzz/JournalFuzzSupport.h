#pragma once

// Journal values and the wire bytes they come from, for the export reader's
// harness and randomized test: a record's values written back into a record,
// and an exact comparison of two sets of values.

#include "wire/ByteOrder.h"
#include "wire/JournalLayout.h"
#include "wire/JournalValues.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace zet::fuzz
{
// True when the values fit the record's fields (24-bit deviation and control mass).
inline bool fitsTheWire (const JournalRecordValues& values)
{
    for (const auto& p : values.platforms)
        if (p.allowedDeviationGrams > 0xFFFFFF || p.controlMassGrams < -0x800000 || p.controlMassGrams > 0x7FFFFF)
            return false;
    return true;
}

inline std::array<uint8_t, journalRecordSize> recordBytesOf (const JournalRecordValues& values)
{
    std::array<uint8_t, journalRecordSize> bytes {};
    for (std::size_t i = 0; i < values.platforms.size(); ++i)
    {
        const auto& p = values.platforms[i];
        uint8_t* entry = bytes.data() + i * journalEntrySize;
        le::put32 (entry + offsetof (journalEntry_t, canId), p.canId);
        entry[offsetof (journalEntry_t, state)] = p.state;
        le::put24 (entry + offsetof (journalEntry_t, allowedDeviation), p.allowedDeviationGrams);
        le::put32 (entry + offsetof (journalEntry_t, currentMass), static_cast<uint32_t> (p.massGrams));
        entry[offsetof (journalEntry_t, temperature)] = p.temperature;
        le::put24 (entry + offsetof (journalEntry_t, controlMass), static_cast<uint32_t> (p.controlMassGrams));
    }
    le::put32 (bytes.data() + offsetof (journalRecord_t, timestamp), values.timestamp);
    le::put16 (bytes.data() + offsetof (journalRecord_t, recordNumber), static_cast<uint16_t> (values.recordNumber));
    return bytes;
}

inline bool samePlatform (const JournalPlatformValues& a, const JournalPlatformValues& b)
{
    return a.canId == b.canId && a.state == b.state && a.massKnown == b.massKnown && a.massGrams == b.massGrams
        && a.temperature == b.temperature && a.controlMassGrams == b.controlMassGrams
        && a.allowedDeviationGrams == b.allowedDeviationGrams;
}

inline bool sameValues (const JournalRecordValues& a, const JournalRecordValues& b)
{
    if (a.recordNumber != b.recordNumber || a.timestamp != b.timestamp)
        return false;
    for (std::size_t i = 0; i < a.platforms.size(); ++i)
        if (! samePlatform (a.platforms[i], b.platforms[i]))
            return false;
    return true;
}
} // namespace zet::fuzz
