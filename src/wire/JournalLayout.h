#pragma once

#include <cstddef>
#include <cstdint>

// One journal record of the terminal: a snapshot of all 32 platforms with a
// time stamp. Packed wire layouts; read and written field by field.

#pragma pack(push, 1)
struct journalEntry_t
{
    uint32_t canId;              // 0: the slot holds no platform
    uint8_t state;               // bit 0 ОМ, 1 K0, 2 KД, 3 Связь, 4 Деж.
    uint8_t allowedDeviation[3]; // unsigned 24-bit, grams
    int32_t currentMass;         // grams
    uint8_t temperature;         // °C, unsigned
    uint8_t controlMass[3];      // signed 24-bit, grams
};

struct journalRecord_t
{
    journalEntry_t entries[32];
    uint32_t timestamp; // seconds since 1970-01-01 00:00:00, no time-zone shift
    uint8_t unused[16];
    uint16_t recordNumber; // counted from 1
    uint16_t crc;          // CRC-16/MODBUS of bytes 0..533
};
#pragma pack(pop)

constexpr std::size_t journalEntrySize = 16;
constexpr std::size_t journalRecordSize = 536;

static_assert (sizeof (journalEntry_t) == journalEntrySize);
static_assert (offsetof (journalEntry_t, state) == 4);
static_assert (offsetof (journalEntry_t, allowedDeviation) == 5);
static_assert (offsetof (journalEntry_t, currentMass) == 8);
static_assert (offsetof (journalEntry_t, temperature) == 12);
static_assert (offsetof (journalEntry_t, controlMass) == 13);
static_assert (sizeof (journalRecord_t) == journalRecordSize);
static_assert (offsetof (journalRecord_t, timestamp) == 512);
static_assert (offsetof (journalRecord_t, unused) == 516);
static_assert (offsetof (journalRecord_t, recordNumber) == 532);
static_assert (offsetof (journalRecord_t, crc) == 534);
