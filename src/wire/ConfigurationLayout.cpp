/*
 * Converts the terminal's 868-byte configuration image and its 26-byte platform records between
 * wire bytes and structs, in both directions. The image functions walk the table through the
 * record functions, then handle the tail from offset 832, passing the eight clock bytes to the
 * shared clock codec. No CRC is computed or checked here: the field is carried as held, so an
 * encoded image needs sealing after its last change.
 */
#include "wire/ConfigurationLayout.h"

#include "wire/ByteOrder.h"

#include <cstring>

weightPlatformSettings_t defaultPlatformRecord (std::size_t index)
{
    // The braces zero every field, and canId 0 is what marks the cell as empty; index 0 becomes
    // cell 1.
    weightPlatformSettings_t record {};
    record.cellNumber = static_cast<uint8_t> (index + 1);
    return record;
}

weightPlatformSettings_t platformRecordFromBytes (const uint8_t* b)
{
    weightPlatformSettings_t r {};
    r.canId = le::get32 (b + 0);
    r.cellNumber = b[4];
    // Signed values travel as their 32-bit pattern: bytes FE FF FF FF give 0xFFFFFFFE, which is -2
    // grams.
    r.currentMass = static_cast<int32_t> (le::get32 (b + 5));
    r.controlMass = static_cast<int32_t> (le::get32 (b + 9));
    r.allowedDeviation = static_cast<int32_t> (le::get32 (b + 13));
    r.currentDeviation = static_cast<int32_t> (le::get32 (b + 17));
    r.state = b[21];
    r.temperature = static_cast<int16_t> (le::get16 (b + 22));
    r.version = le::get16 (b + 24);
    return r;
}

void platformRecordToBytes (const weightPlatformSettings_t& r, uint8_t* b)
{
    le::put32 (b + 0, r.canId);
    b[4] = r.cellNumber;
    le::put32 (b + 5, static_cast<uint32_t> (r.currentMass));
    le::put32 (b + 9, static_cast<uint32_t> (r.controlMass));
    le::put32 (b + 13, static_cast<uint32_t> (r.allowedDeviation));
    le::put32 (b + 17, static_cast<uint32_t> (r.currentDeviation));
    b[21] = r.state;
    le::put16 (b + 22, static_cast<uint16_t> (r.temperature));
    le::put16 (b + 24, r.version);
}

configuration_t configurationFromBytes (const uint8_t* b)
{
    configuration_t image {};
    for (std::size_t i = 0; i < platformCount; ++i)
        image.platforms[i] = platformRecordFromBytes (b + i * platformRecordSize);
    image.reserved = le::get16 (b + 832);
    // The struct is packed, so offsetof gives the wire offset itself, 834.
    setClock (image, clockFromBytes (b + offsetof (configuration_t, seconds)));
    // All 16 bytes are copied and none need be zero, so whoever reads the text must stop at the
    // field's end.
    std::memcpy (image.terminalVersion, b + 842, sizeof (image.terminalVersion));
    image.journalRecordCount = le::get16 (b + 858);
    image.journalInterval = le::get32 (b + 860);
    image.journalMassThreshold = le::get16 (b + 864);
    image.crc = le::get16 (b + 866);
    return image;
}

void configurationToBytes (const configuration_t& image, uint8_t* b)
{
    for (std::size_t i = 0; i < platformCount; ++i)
        platformRecordToBytes (image.platforms[i], b + i * platformRecordSize);
    le::put16 (b + 832, image.reserved);
    clockToBytes (clockOf (image), b + offsetof (configuration_t, seconds));
    std::memcpy (b + 842, image.terminalVersion, sizeof (image.terminalVersion));
    le::put16 (b + 858, image.journalRecordCount);
    le::put32 (b + 860, image.journalInterval);
    le::put16 (b + 864, image.journalMassThreshold);
    le::put16 (b + 866, image.crc);
}

TerminalClock clockOf (const configuration_t& image)
{
    return { image.seconds, image.minutes, image.hours, image.weekday, image.day, image.month, image.year };
}

void setClock (configuration_t& image, const TerminalClock& clock)
{
    image.seconds = clock.seconds;
    image.minutes = clock.minutes;
    image.hours = clock.hours;
    image.weekday = clock.weekday;
    image.day = clock.day;
    image.month = clock.month;
    image.year = clock.year;
}
