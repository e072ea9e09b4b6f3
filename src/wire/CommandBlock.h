#pragma once

#include "wire/Protocol.h"
#include "wire/TerminalClock.h"

#include <cstddef>
#include <cstdint>

// The fields of the 48-byte body of the command block (commandBlock_t) every
// command frame carries. Each command uses some of them; unused bytes are zero.
#pragma pack(push, 1)
struct commandFields_t
{
    uint8_t  platformRecord[26]; // the addressed platform's record (platform commands)
    int32_t  referenceMass;      // grams: the load on the platform (calibration)
    uint8_t  unused[2];
    uint8_t  clock[8];           // the computer's clock, in the terminal clock's layout
    uint32_t journalInterval;    // seconds (SetJournalSettings)
    uint16_t journalThreshold;   // grams (SetJournalSettings)
    uint16_t journalValue;       // the record asked for (ReadJournalRecord)
};
#pragma pack(pop)

static_assert (sizeof (commandFields_t) == commandBodySize);
static_assert (offsetof (commandBlock_t, body) == 0); // so the body's offsets are the block's
static_assert (offsetof (commandFields_t, platformRecord) == 0);
static_assert (offsetof (commandFields_t, referenceMass) == 26);
static_assert (offsetof (commandFields_t, clock) == 32);
static_assert (offsetof (commandFields_t, journalInterval) == 40);
static_assert (offsetof (commandFields_t, journalThreshold) == 44);
static_assert (offsetof (commandFields_t, journalValue) == 46);
static_assert (sizeof (commandFields_t::clock) == terminalClockSize);

// Where each field starts in the block.
namespace commandField
{
constexpr std::size_t platformRecord = offsetof (commandFields_t, platformRecord);
constexpr std::size_t referenceMass = offsetof (commandFields_t, referenceMass);
constexpr std::size_t clock = offsetof (commandFields_t, clock);
constexpr std::size_t journalInterval = offsetof (commandFields_t, journalInterval);
constexpr std::size_t journalThreshold = offsetof (commandFields_t, journalThreshold);
constexpr std::size_t journalValue = offsetof (commandFields_t, journalValue);
} // namespace commandField
