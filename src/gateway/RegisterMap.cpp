/*
 * Lays the latest terminal image out as 16-bit registers and describes that layout in a table.
 * buildRegisters() starts from zeros, writes the fields that need no image, then fills either "no
 * value" marks or the image's values, first for the terminal and then for one block per cell.
 * linkStateOf() supplies the link register and also decides whether measurements count as live. In
 * the table the rows marked false hold addresses in the whole map, those marked true offsets
 * within a cell's block; table and buildRegisters() must be changed together.
 */
#include "gateway/RegisterMap.h"

#include <algorithm>

namespace gateway
{
namespace
{
// clang-format off
constexpr RegisterField fields[] = {
    { false, regLayout,         1, "u16",  "layout of this map (1)" },
    { false, regLinkState,      1, "u16",  "link state: 0 port closed, 1 port open but no valid image for 3 s, 2 images coming" },
    { false, regImageAge,       1, "u16",  "seconds since the last valid image (65535: none, or that many or more)" },
    { false, regYear,           1, "u16",  "terminal clock: year" },
    { false, regMonth,          1, "u16",  "terminal clock: month (1-12)" },
    { false, regDay,            1, "u16",  "terminal clock: day" },
    { false, regHours,          1, "u16",  "terminal clock: hours" },
    { false, regMinutes,        1, "u16",  "terminal clock: minutes" },
    { false, regSeconds,        1, "u16",  "terminal clock: seconds" },
    { false, regJournalCount,   1, "u16",  "journal records" },
    { false, regVersionText,    8, "text", "terminal version: 16 ASCII bytes, two a register, high byte first, zero-padded" },
    { false, regImageCount,     2, "u32",  "valid images received since the gateway started (not \"no value\": 0 before the first)" },
    { false, regPlatformStart,  1, "u16",  "address of cell 1's block (100)" },
    { false, regPlatformStride, 1, "u16",  "registers a cell's block (16)" },
    { false, regPlatformCount,  1, "u16",  "cells (32)" },
    { true,  regCanId,            2, "u32", "CAN id (0: the cell holds no platform)" },
    { true,  regCurrentMass,      2, "s32", "current mass, g (live)" },
    { true,  regControlMass,      2, "s32", "control mass, g" },
    { true,  regAllowedDeviation, 2, "s32", "allowed deviation, g" },
    { true,  regCurrentDeviation, 2, "s32", "current deviation, g (live)" },
    { true,  regTemperature,      1, "s16", "temperature, tenths of a degree Celsius (live)" },
    { true,  regState,            1, "u16", "state: bit 0 mass deviation, 1 zero calibrated, 2 span calibrated, 3 link, 4 on duty" },
    { true,  regVersion,          1, "u16", "platform version: high byte major, low byte minor" },
};
// clang-format on

void put32 (RegisterImage& registers, std::size_t at, uint32_t value)
{
    // High word first: 100000 is 0x000186A0 and becomes 0x0001 then 0x86A0. Each 32-bit field
    // therefore takes two neighbouring registers, and a client has to join them in this order.
    registers[at] = static_cast<uint16_t> (value >> 16);
    registers[at + 1] = static_cast<uint16_t> (value & 0xFFFFu);
}

void putSigned32 (RegisterImage& registers, std::size_t at, int32_t value)
{
    // The conversion keeps the two's complement bits: -5 becomes 0xFFFFFFFB, stored as 0xFFFF and
    // 0xFFFB.
    put32 (registers, at, static_cast<uint32_t> (value));
}
} // namespace

RegisterFields registerFields()
{
    // The table is a constant with static storage, so a pointer to it stays valid for the whole
    // run.
    return { fields, sizeof (fields) / sizeof (fields[0]) };
}

// `nowSteadyMs` must come from the same clock as the view's imageSteadyMs.
LinkState linkStateOf (const LiveView& view, int64_t nowSteadyMs)
{
    // The port is tested first, so a closed port reports noPort even if the view still holds a
    // recent image.
    if (! view.portOpen)
        return LinkState::noPort;
    // An image aged exactly imagesStaleAfterMs still counts as coming; one millisecond more does
    // not.
    if (! view.image || nowSteadyMs - view.imageSteadyMs > imagesStaleAfterMs)
        return LinkState::noImages;
    return LinkState::imagesComing;
}

RegisterImage buildRegisters (const LiveView& view, int64_t nowSteadyMs)
{
    // Zeroed because the version text is OR-ed in below and because registers without a field read
    // as 0, such as the last 3 of a cell's 16.
    RegisterImage registers {};
    const LinkState link = linkStateOf (view, nowSteadyMs);
    registers[regLayout] = registerMapLayout;
    registers[regLinkState] = static_cast<uint16_t> (link);
    registers[regPlatformStart] = platformBlockStart;
    registers[regPlatformStride] = platformBlockStride;
    registers[regPlatformCount] = static_cast<uint16_t> (platformCount);
    // Written before the branch on the image, so it is a plain 0 and not a "no value" mark before
    // the first image. The cast keeps the low 32 bits, so the count wraps.
    put32 (registers, regImageCount, static_cast<uint32_t> (view.imageNumber));

    if (! view.image)
    {
        registers[regImageAge] = 0xFFFF;
        // Fills every address from regYear up to, but not including, regImageCount, so the count
        // written above survives. A field given an address in this range is marked here without
        // further code; one placed elsewhere needs its own line.
        for (uint16_t at = regYear; at < regImageCount; ++at)
            registers[at] = noValue16;
        for (std::size_t cell = 0; cell < platformCount; ++cell)
        {
            // Cells count from 0 here and from 1 in the table: with a start of 100 and a stride of
            // 16, cell 1 begins at 100 and cell 32 at 596.
            const std::size_t block = platformBlockStart + cell * platformBlockStride;
            for (const uint16_t at : { regCanId, regCurrentMass, regControlMass, regAllowedDeviation, regCurrentDeviation })
                put32 (registers, block + at, noValue32);
            for (const uint16_t at : { regTemperature, regState, regVersion })
                registers[block + at] = noValue16;
        }
        return registers;
    }

    const configuration_t& image = *view.image;
    // Whole seconds, rounded down: 2999 ms gives 2. A time earlier than the image's counts as age
    // 0 instead of wrapping to a huge unsigned value.
    const int64_t ageSeconds = std::max<int64_t> (0, nowSteadyMs - view.imageSteadyMs) / 1000;
    // Capped at 65535, the same value as for no image at all, which an image reaches after about
    // 18 hours.
    registers[regImageAge] = static_cast<uint16_t> (std::min<int64_t> (ageSeconds, 0xFFFF));
    registers[regYear] = image.year;
    registers[regMonth] = image.month;
    registers[regDay] = image.day;
    registers[regHours] = image.hours;
    registers[regMinutes] = image.minutes;
    registers[regSeconds] = image.seconds;
    registers[regJournalCount] = image.journalRecordCount;
    // The text as the terminal sent it, up to its first zero byte; zeros after.
    bool ended = false;
    // Even bytes go to the high half of a register, odd ones to the low half: "1.2" gives 0x312E,
    // 0x3200 and zeros. `ended` stays set after the first zero byte, so leftovers behind it are
    // not shown.
    for (std::size_t i = 0; i < sizeof (image.terminalVersion); ++i)
    {
        ended = ended || image.terminalVersion[i] == '\0';
        // Through uint8_t, since a negative char would be sign-extended and overwrite the other
        // half of its register.
        const uint16_t byte = ended ? 0 : static_cast<uint8_t> (image.terminalVersion[i]);
        registers[regVersionText + i / 2] |= static_cast<uint16_t> (i % 2 == 0 ? byte << 8 : byte);
    }

    for (std::size_t cell = 0; cell < platformCount; ++cell)
    {
        const weightPlatformSettings_t platform = image.platforms[cell]; // packed: copied, not bound
        const std::size_t block = platformBlockStart + cell * platformBlockStride;
        // The id, the settings, the state and the version come from the last image even when it is
        // stale or the platform is silent; only the three measurements below depend on `live`. A
        // client judges the state bits together with regLinkState.
        put32 (registers, block + regCanId, platform.canId);
        putSigned32 (registers, block + regControlMass, platform.controlMass);
        putSigned32 (registers, block + regAllowedDeviation, platform.allowedDeviation);
        registers[block + regState] = platform.state;
        registers[block + regVersion] = platform.version;
        // A mass is shown as live only while images come and the platform answers
        // the terminal: a SCADA that reads the mass alone never takes a frozen
        // one for the present.
        const bool live = link == LinkState::imagesComing && (platform.state & linkPresent) != 0;
        if (live)
        {
            putSigned32 (registers, block + regCurrentMass, platform.currentMass);
            putSigned32 (registers, block + regCurrentDeviation, platform.currentDeviation);
            // Keeps the sign bits for a client that reads s16: -0.5 degrees is -5 tenths, stored
            // as 0xFFFB.
            registers[block + regTemperature] = static_cast<uint16_t> (platform.temperature);
        }
        else
        {
            // Marked explicitly, because the initial zeros would read as a real mass of 0 g and a
            // temperature of 0 degrees.
            put32 (registers, block + regCurrentMass, noValue32);
            put32 (registers, block + regCurrentDeviation, noValue32);
            registers[block + regTemperature] = noValue16;
        }
    }
    return registers;
}
} // namespace gateway
