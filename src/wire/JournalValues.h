#pragma once

#include <array>
#include <cstdint>

// The values of one journal record, decoded: what the charts draw and the
// spreadsheet export writes. Both the records the Logbook page receives and the
// records read back from an export file end up in this form, so the two
// sources are drawn and exported alike.

struct JournalPlatformValues
{
    uint32_t canId = 0;      // 0: the slot holds no platform
    uint8_t state = 0;       // platformStateBit: ОМ, K0, KД, Связь, Деж.
    bool massKnown = false;  // the platform had a link: mass and temperature were reported
    int32_t massGrams = 0;   // meaningful only when massKnown
    uint8_t temperature = 0; // °C; meaningful only when massKnown
    int32_t controlMassGrams = 0;
    uint32_t allowedDeviationGrams = 0;
};

struct JournalRecordValues
{
    // As the terminal numbers it, from 1; 0 when not known: an export file does
    // not print it (a read may begin at any record).
    uint32_t recordNumber = 0;
    uint32_t timestamp = 0; // seconds since 1970-01-01 00:00:00 in the journal's own time, no time-zone shift
    std::array<JournalPlatformValues, 32> platforms {};
    // Bit i: the record holds platform i + 1. A record of an export file that was
    // cut off, or has a damaged platform line, holds fewer than 32.
    uint32_t platformsHeld = 0xFFFFFFFFu;
    bool holds (std::size_t index) const { return index < 32 && (platformsHeld >> index & 1u) != 0; }
};

// The values of a 536-byte journal record as it came over the line. They are
// what the export file prints: an empty slot keeps only its allowed deviation
// (no state, no control mass), and the state only its five defined bits.
JournalRecordValues journalRecordValues (const uint8_t* record536);
