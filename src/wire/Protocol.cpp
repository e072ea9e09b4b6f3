/*
 * Computes, checks and writes payload CRCs, and puts the frame header in front of a payload.
 * assembleFrame copies the payload as it is, so an outgoing payload has to be sealed before it is
 * framed.
 */
#include "wire/Protocol.h"

#include "wire/ByteOrder.h"
#include "wire/Commands.h"

#include <cstring>

namespace
{
// The CRC of each byte value, eight shifts at once: every image and journal
// record is checked, up to 900,000 bytes a second at the line's rate.
struct Crc16Table
{
    constexpr Crc16Table()
    {
        for (unsigned value = 0; value < 256; ++value)
        {
            auto crc = static_cast<uint16_t> (value);
            // 0xA001 is 0x8005 with its bits reversed, to match the right shifts. Value 1 ends as
            // 0xC0C1 after the eight steps.
            for (int bit = 0; bit < 8; ++bit)
                crc = (crc & 1u) != 0 ? static_cast<uint16_t> ((crc >> 1) ^ 0xA001u) : static_cast<uint16_t> (crc >> 1);
            entries[value] = crc;
        }
    }
    uint16_t entries[256] {};
};
constexpr Crc16Table crc16Table;
} // namespace

uint16_t CalcCRC16 (const uint8_t* data, uint16_t count)
{
    uint16_t crc = 0xFFFF;
    for (uint16_t i = 0; i < count; ++i)
        crc = static_cast<uint16_t> ((crc >> 8) ^ crc16Table.entries[(crc ^ data[i]) & 0xFFu]);
    return crc;
}

bool payloadCrcMatches (const uint8_t* payload, std::size_t length)
{
    // Without this, length - 2 would wrap round to a huge unsigned number.
    if (length < 2)
        return false;
    const auto covered = static_cast<uint16_t> (length - 2);
    return CalcCRC16 (payload, covered) == le::get16 (payload + covered);
}

void sealPayload (uint8_t* payload, std::size_t length)
{
    if (length < 2)
        return;
    const auto covered = static_cast<uint16_t> (length - 2);
    le::put16 (payload + covered, CalcCRC16 (payload, covered));
}

void sealCommandBlock (uint8_t* block)
{
    sealPayload (block, commandBlockSize);
}

std::size_t inboundPayloadLength (uint8_t type)
{
    const auto* info = packetInfo (type);
    // 0 stands both for a byte that names no type and for a command, which the terminal does not
    // send.
    return info != nullptr && ! info->command ? info->payloadLength : 0;
}

std::size_t assembleFrame (packetType type, const uint8_t* payload, uint16_t length, uint8_t* out, std::size_t capacity)
{
    // Added as std::size_t, so a length near 65535 cannot wrap and slip past the capacity check.
    const std::size_t total = frameHeaderSize + length;
    if (total > capacity)
        return 0;
    std::memcpy (out, frameMarker, sizeof (frameMarker));
    out[3] = static_cast<uint8_t> (type);
    // With length 0 the payload pointer is not touched, so it may be null.
    if (length > 0)
        std::memcpy (out + frameHeaderSize, payload, length);
    return total;
}
