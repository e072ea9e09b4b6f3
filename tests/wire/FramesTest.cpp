// Frames on the wire: the CRC and the frames of the commands.
#include "wire/Protocol.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
// The length comes from the text itself, so the terminating zero is not among the bytes and does
// not enter the CRC.
std::vector<uint8_t> bytesOf (const char* text)
{
    return { text, text + std::char_traits<char>::length (text) };
}

TEST (Frames, CrcOfKnownBlocks)
{
    struct Case
    {
        std::vector<uint8_t> bytes;
        uint16_t crc;
    };
    // 0x4B37 is the published check value of CRC-16/MODBUS for this text. An empty block returns
    // the start value 0xFFFF unchanged.
    const Case cases[] = {
        { bytesOf ("123456789"), 0x4B37 },
        { std::vector<uint8_t> (48, 0), 0xFF55 },
        { {}, 0xFFFF },
    };
    for (const auto& c : cases)
        EXPECT_EQ (CalcCRC16 (c.bytes.data(), static_cast<uint16_t> (c.bytes.size())), c.crc) << c.bytes.size() << " bytes";
}

// The frames of the journal commands, byte for byte: header, body, CRC low byte first.
TEST (Frames, JournalCommandFrames)
{
    struct Case
    {
        packetType type;
        uint16_t record;
        uint8_t crcLow, crcHigh;
    };
    const Case cases[] = { { ClearJournal, 0, 0x55, 0xFF }, { ReadJournalRecord, 1, 0x54, 0x6F } };
    for (const auto& c : cases)
    {
        // The block is 48 body bytes followed by two for the CRC. The record number must be in
        // place before sealing, because the seal covers it.
        uint8_t block[commandBlockSize] {};
        block[46] = static_cast<uint8_t> (c.record);
        block[47] = static_cast<uint8_t> (c.record >> 8);
        sealCommandBlock (block);

        // Three fixed bytes and the type precede the block, so a frame is 4 + 50 = 54 bytes long.
        // The CRC covers the body alone, not these four.
        std::vector<uint8_t> expected { 0xFF, 0xAA, 0x55, static_cast<uint8_t> (c.type) };
        expected.insert (expected.end(), block, block + 48);
        expected.push_back (c.crcLow);
        expected.push_back (c.crcHigh);

        uint8_t frame[frameBufferSize];
        const std::size_t length = assembleFrame (c.type, block, commandBlockSize, frame, sizeof (frame));
        ASSERT_EQ (length, 54u);
        EXPECT_EQ (std::vector<uint8_t> (frame, frame + length), expected) << int (c.type);
        EXPECT_TRUE (payloadCrcMatches (block, commandBlockSize));
    }
}

TEST (Frames, CrcIsComputedOverTheFinishedBody)
{
    uint8_t a[commandBlockSize] {}, b[commandBlockSize] {};
    for (int i = 0; i < 48; ++i)
    {
        // Clears the byte set in the previous round and the old CRC, so that b differs from the
        // all-zero body of a in exactly one byte.
        std::fill (std::begin (b), std::end (b), 0);
        b[i] = 1;
        sealCommandBlock (a);
        sealCommandBlock (b);
        EXPECT_NE (std::vector<uint8_t> (a + 48, a + 50), std::vector<uint8_t> (b + 48, b + 50)) << "body byte " << i;
    }
}
} // namespace
