#pragma once

#include <cstdint>

// Little-endian field access for the terminal's byte layouts. Every multi-byte
// value on the wire is least significant byte first; these helpers read and
// write it byte by byte, so no unaligned pointer is ever dereferenced.
namespace le
{
inline uint16_t get16 (const uint8_t* p) { return static_cast<uint16_t> (p[0] | (p[1] << 8)); }

inline uint32_t get32 (const uint8_t* p)
{
    return static_cast<uint32_t> (p[0]) | (static_cast<uint32_t> (p[1]) << 8)
         | (static_cast<uint32_t> (p[2]) << 16) | (static_cast<uint32_t> (p[3]) << 24);
}

inline uint32_t getU24 (const uint8_t* p)
{
    return static_cast<uint32_t> (p[0]) | (static_cast<uint32_t> (p[1]) << 8) | (static_cast<uint32_t> (p[2]) << 16);
}

// A 24-bit two's complement value: bit 23 is the sign.
inline int32_t getS24 (const uint8_t* p)
{
    const uint32_t raw = getU24 (p);
    return (raw & 0x800000u) != 0 ? static_cast<int32_t> (raw | 0xFF000000u) : static_cast<int32_t> (raw);
}

inline void put16 (uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t> (v);
    p[1] = static_cast<uint8_t> (v >> 8);
}

inline void put32 (uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t> (v >> (8 * i));
}

inline void put24 (uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 3; ++i)
        p[i] = static_cast<uint8_t> (v >> (8 * i));
}
} // namespace le
