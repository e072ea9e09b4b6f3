#pragma once

#include <cstddef>
#include <cstdint>

// The serial protocol with the terminal: a frame is 0xFF 0xAA 0x55, a type
// byte and a payload whose length the type fixes. Every payload ends with its
// own CRC-16/MODBUS, little-endian.

enum packetType : uint8_t
{
    SetJournalSettings = 0,
    PollCan = 1,
    SetControlMass = 3,
    SetAllowedDeviation = 4,
    SetDuty = 5,
    CalibrateZero = 6,
    CalibrateSpan = 7,
    SyncTime = 8,
    WritePlatform = 9,
    ConfigurationImage = 10,
    SearchPlatforms = 11,
    ClearJournal = 12,
    ReadJournalRecord = 13,
    JournalRecord = 14
};

constexpr uint8_t frameMarker[3] = { 0xFF, 0xAA, 0x55 };
constexpr std::size_t frameHeaderSize = 4;
constexpr std::size_t commandBlockSize = 50;
constexpr std::size_t commandBodySize = 48;
constexpr std::size_t journalPayloadSize = 536;
constexpr std::size_t frameBufferSize = 1024; // an outbound frame is assembled in this many bytes

#pragma pack(push, 1)
struct commandBlock_t
{
    uint8_t body[48]; // layout by the sending page; unused bytes are zero
    uint16_t crc;     // CRC-16/MODBUS of bytes 0..47
};
#pragma pack(pop)
static_assert (sizeof (commandBlock_t) == commandBlockSize);
static_assert (offsetof (commandBlock_t, crc) == 48);

// CRC-16/MODBUS: reflected 0x8005, initial 0xFFFF, no final XOR.
uint16_t CalcCRC16 (const uint8_t* data, uint16_t count);

// True when the last two bytes of the payload hold the CRC of the bytes before them.
bool payloadCrcMatches (const uint8_t* payload, std::size_t length);

// Writes the CRC of the bytes before the last two into the last two, little-endian.
void sealPayload (uint8_t* payload, std::size_t length);

// Writes the CRC of bytes 0..47 into bytes 48 and 49 of a 50-byte command block.
void sealCommandBlock (uint8_t* block50);

// Inbound payload length of a type: 868 for ConfigurationImage, 536 for JournalRecord, 0 for every other.
std::size_t inboundPayloadLength (uint8_t type);

// Header and payload in one contiguous frame. Returns the frame length, or 0
// (nothing written) when the frame would not fit into the given capacity.
std::size_t assembleFrame (packetType type, const uint8_t* payload, uint16_t length, uint8_t* out, std::size_t capacity);
