// The command blocks the pages send, byte for byte, and their CRC.
#include "wire/ByteOrder.h"
#include "wire/CommandBlock.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace
{
TEST (CommandBlock, CarriesRecordReferenceMassAndClockWithItsCrc)
{
    // Index 0 gives cell number 1, which is the 0x01 expected at byte 4 below.
    weightPlatformSettings_t record = defaultPlatformRecord (0);
    record.canId = 0x123;
    record.controlMass = 1000;
    record.allowedDeviation = 100;
    record.state = onDuty;

    const TerminalClock clock { 7, 5, 9, 7, 28, 3, 2021 };
    const auto block = buildCommandBlock (record, -1500, clock);

    // Little-endian fields sit at fixed offsets: canId at 0, the cell number at 4, controlMass at
    // 9 (1000 = 0x03E8, so E8 03), allowedDeviation at 13 and the state at 21.
    const uint8_t recordBytes[26] = { 0x23, 0x01, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0xE8, 0x03, 0x00, 0x00,
                                      0x64, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00 };
    for (int i = 0; i < 26; ++i)
        EXPECT_EQ (block[static_cast<std::size_t> (i)], recordBytes[i]) << "byte " << i;

    const uint8_t tail[] = { 0x24, 0xFA, 0xFF, 0xFF,          // -1500 g, little-endian
                             0, 0,                            // 30..31
                             7, 5, 9, 7, 28, 3, 0xE5, 0x07 }; // s m h weekday day month year
    for (int i = 0; i < 14; ++i)
        EXPECT_EQ (block[static_cast<std::size_t> (26 + i)], tail[i]) << "byte " << 26 + i;
    // Bytes 40 to 47 are where SetJournalSettings puts its settings, so a platform block must
    // leave them zero.
    for (std::size_t i = 40; i < 48; ++i)
        EXPECT_EQ (block[i], 0) << "byte " << i;

    const uint16_t crc = CalcCRC16 (block.data(), 48);
    EXPECT_EQ (block[48], crc & 0xFF);
    EXPECT_EQ (block[49], crc >> 8);

    // The CRC is computed last: a different body byte changes it.
    const auto other = buildCommandBlock (record, -1499, clock);
    // -1499 ends in 0x25 where -1500 ends in 0x24, so the two bodies differ in a single bit of
    // byte 26.
    EXPECT_NE (std::make_pair (other[48], other[49]), std::make_pair (block[48], block[49]));
}

TEST (JournalCommandBlock, BodyAndCrcPerType)
{
    const JournalSettingsBody settings { 900, 100 }; // 15 min, 0.1 kg

    const auto apply = journalCommandBlock (SetJournalSettings, 0, settings);
    const std::vector<uint8_t> bytes40to47 (apply.begin() + 40, apply.begin() + 48);
    // Two 32-bit little-endian values: 900 = 0x0384 at byte 40 and 100 = 0x64 at byte 44.
    EXPECT_EQ (bytes40to47, (std::vector<uint8_t> { 0x84, 0x03, 0x00, 0x00, 0x64, 0x00, 0x00, 0x00 }));
    EXPECT_TRUE (payloadCrcMatches (apply.data(), apply.size()));

    // Other types carry no settings, whatever the sliders hold.
    const auto clear = journalCommandBlock (ClearJournal, 0, settings);
    for (std::size_t i = 0; i < commandBodySize; ++i)
        EXPECT_EQ (clear[i], 0) << i;
    // 0xFF55 is the CRC of 48 zero bytes, stored low byte first.
    EXPECT_EQ (clear[48], 0x55);
    EXPECT_EQ (clear[49], 0xFF);

    const auto read1 = journalCommandBlock (ReadJournalRecord, 1, settings);
    for (std::size_t i = 0; i < 46; ++i)
        EXPECT_EQ (read1[i], 0) << i;
    // The record number takes bytes 46 and 47, which in SetJournalSettings are the upper half of
    // the second setting; the packet type decides how they are read.
    EXPECT_EQ (read1[46], 0x01);
    EXPECT_EQ (read1[47], 0x00);
    EXPECT_EQ (read1[48], 0x54);
    EXPECT_EQ (read1[49], 0x6F);

    const auto read513 = journalCommandBlock (ReadJournalRecord, 513, settings);
    // 513 is 0x0201: its two bytes differ, so a swapped order would read back as 258.
    EXPECT_EQ (le::get16 (read513.data() + 46), 513);
}
} // namespace
