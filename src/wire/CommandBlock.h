#pragma once

#include "wire/ConfigurationLayout.h"
#include "wire/Protocol.h"
#include "wire/TerminalClock.h"

#include <array>
#include <cstddef>
#include <cstdint>

// The fields of the 48-byte body of the command block (commandBlock_t) every
// command frame carries, and the blocks the pages send built and read back.
// Each command uses some of the fields (wire/Commands.h says which); unused
// bytes are zero.
#pragma pack(push, 1)
struct commandFields_t
{
    uint8_t platformRecord[26]; // the addressed platform's record (platform commands)
    int32_t referenceMass;      // grams: the load on the platform (calibration)
    uint8_t unused[2];
    uint8_t clock[8];          // the computer's clock, in the terminal clock's layout
    uint32_t journalInterval;  // seconds (SetJournalSettings)
    uint16_t journalThreshold; // grams (SetJournalSettings)
    uint16_t journalValue;     // the record asked for (ReadJournalRecord)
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

using CommandBlock = std::array<uint8_t, commandBlockSize>;

// The Control page's command block: the 26 record bytes, the reference mass in
// grams at 26..29, the clock at 32..39, zeros elsewhere; CRC of bytes 0..47 in 48..49.
CommandBlock buildCommandBlock (const weightPlatformSettings_t& record, int32_t referenceMassGrams, const TerminalClock& clock);

// The same fields read back from a block, as the frame monitor shows a sent command.
struct CommandBlockFields
{
    weightPlatformSettings_t record;
    int32_t referenceMassGrams;
    TerminalClock clock;
};
CommandBlockFields readCommandBlock (const uint8_t* block50);

// The Logbook page's command block: bytes 40..43 the recording interval and
// 44..45 the mass-change threshold (SetJournalSettings only, else zero),
// bytes 46..47 the value (a record number), the rest zero, CRC in 48..49.
struct JournalSettingsBody
{
    uint32_t intervalSeconds = 0;
    uint16_t thresholdGrams = 0;
};
CommandBlock journalCommandBlock (packetType type, uint16_t value, const JournalSettingsBody& settings);

// The fields of a Logbook command block read back, as the frame monitor shows a sent command.
struct JournalCommandFields
{
    JournalSettingsBody settings;
    uint16_t value = 0;
};
JournalCommandFields readJournalCommandBlock (const uint8_t* block50);
