#pragma once

#include "wire/TerminalClock.h"

#include <cstddef>
#include <cstdint>

// The terminal's configuration and status image and its platform record.
// Both are packed byte layouts; the structs mirror the wire offsets and are
// converted to and from bytes field by field (little-endian), never by casting.

enum platformStateBit : uint8_t
{
    massDeviation = 0x01,
    zeroCalibration = 0x02,
    spanCalibration = 0x04,
    linkPresent = 0x08,
    onDuty = 0x10
};

#pragma pack(push, 1)
struct weightPlatformSettings_t
{
    uint32_t canId;           // 0: the cell holds no platform
    uint8_t cellNumber;       // 1..32
    int32_t currentMass;      // grams, reported
    int32_t controlMass;      // grams, setting
    int32_t allowedDeviation; // grams, setting
    int32_t currentDeviation; // grams, reported
    uint8_t state;            // platformStateBit
    int16_t temperature;      // tenths of a degree Celsius, reported
    uint16_t version;         // high byte major, low byte minor
};

struct configuration_t
{
    weightPlatformSettings_t platforms[32];
    uint16_t reserved;
    uint8_t seconds;
    uint8_t minutes;
    uint8_t hours;
    uint8_t weekday; // 1 = Monday … 7 = Sunday
    uint8_t day;
    uint8_t month; // 1..12
    uint16_t year;
    char terminalVersion[16]; // ASCII, ends at the first zero byte or the end of the field
    uint16_t journalRecordCount;
    uint32_t journalInterval;      // seconds
    uint16_t journalMassThreshold; // grams
    uint16_t crc;                  // CRC-16/MODBUS of bytes 0..865
};
#pragma pack(pop)

constexpr std::size_t platformRecordSize = 26;
constexpr std::size_t platformCount = 32;
constexpr std::size_t platformTableSize = platformRecordSize * platformCount; // 832
constexpr std::size_t configurationImageSize = 868;

static_assert (sizeof (weightPlatformSettings_t) == platformRecordSize, "platform record is 26 bytes");
static_assert (offsetof (weightPlatformSettings_t, canId) == 0);
static_assert (offsetof (weightPlatformSettings_t, cellNumber) == 4);
static_assert (offsetof (weightPlatformSettings_t, currentMass) == 5);
static_assert (offsetof (weightPlatformSettings_t, controlMass) == 9);
static_assert (offsetof (weightPlatformSettings_t, allowedDeviation) == 13);
static_assert (offsetof (weightPlatformSettings_t, currentDeviation) == 17);
static_assert (offsetof (weightPlatformSettings_t, state) == 21);
static_assert (offsetof (weightPlatformSettings_t, temperature) == 22);
static_assert (offsetof (weightPlatformSettings_t, version) == 24);

static_assert (sizeof (configuration_t) == configurationImageSize, "configuration image is 868 bytes");
static_assert (offsetof (configuration_t, reserved) == 832);
static_assert (offsetof (configuration_t, seconds) == 834);
static_assert (offsetof (configuration_t, minutes) == 835);
static_assert (offsetof (configuration_t, hours) == 836);
static_assert (offsetof (configuration_t, weekday) == 837);
static_assert (offsetof (configuration_t, day) == 838);
static_assert (offsetof (configuration_t, month) == 839);
static_assert (offsetof (configuration_t, year) == 840);
static_assert (offsetof (configuration_t, terminalVersion) == 842);
static_assert (offsetof (configuration_t, journalRecordCount) == 858);
static_assert (offsetof (configuration_t, journalInterval) == 860);
static_assert (offsetof (configuration_t, journalMassThreshold) == 864);
static_assert (offsetof (configuration_t, crc) == 866);

// The record of an empty cell: every byte zero except the cell number, index + 1.
weightPlatformSettings_t defaultPlatformRecord (std::size_t index);

// Conversions between the structs and their wire bytes.
weightPlatformSettings_t platformRecordFromBytes (const uint8_t* bytes26);
void platformRecordToBytes (const weightPlatformSettings_t& record, uint8_t* bytes26);
configuration_t configurationFromBytes (const uint8_t* bytes868);
void configurationToBytes (const configuration_t& image, uint8_t* bytes868);

// The image's clock fields (834..841) as one clock, and back.
TerminalClock clockOf (const configuration_t& image);
void setClock (configuration_t& image, const TerminalClock& clock);
