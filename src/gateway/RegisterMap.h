#pragma once

#include "gateway/LiveBoard.h"

#include <array>
#include <cstddef>
#include <cstdint>

// The Modbus input registers the gateway serves: one fixed map of 16-bit
// registers, built from the live view and the steady clock's "now". Pure: no
// sockets, no clock of its own. The README's and the guide's tables are written
// from registerFields() (a test compares the README with it).
//
// Addresses are the PDU's, from 0 (mbpoll's reference is address + 1).
// 32-bit values take two registers, high word first. A value the gateway cannot
// vouch for reads as "no value": 0x8000 in one register, 0x8000 0x0000 in two.
namespace gateway
{
constexpr uint16_t registerMapLayout = 1; // register 0; raised when the map changes

constexpr uint16_t platformBlockStart = 100;                                                      // cell 1's block
constexpr uint16_t platformBlockStride = 16;                                                      // cell i: 100 + (i - 1) * 16
constexpr std::size_t registerMapSize = platformBlockStart + platformBlockStride * platformCount; // 612

constexpr uint16_t noValue16 = 0x8000;
constexpr uint32_t noValue32 = 0x80000000u;

// Images older than this no longer count as coming: the link state drops to 1
// and the live values read "no value" (the terminal sends about ten a second).
constexpr int64_t imagesStaleAfterMs = 3000;

// Register 1, the link state.
enum class LinkState : uint16_t
{
    noPort = 0,      // the port is closed
    noImages = 1,    // the port is open, but no valid image for imagesStaleAfterMs
    imagesComing = 2 // valid images are coming
};

// The terminal's block, at address 0. Offsets not listed read 0.
enum TerminalRegister : uint16_t
{
    regLayout = 0,
    regLinkState = 1,
    regImageAge = 2,
    regYear = 3,
    regMonth = 4,
    regDay = 5,
    regHours = 6,
    regMinutes = 7,
    regSeconds = 8,
    regJournalCount = 9,
    regVersionText = 10, // 8 registers
    regImageCount = 18,  // 2 registers
    regPlatformStart = 20,
    regPlatformStride = 21,
    regPlatformCount = 22
};

// A platform's block, at platformBlockStart + (cell - 1) * platformBlockStride.
enum PlatformRegister : uint16_t
{
    regCanId = 0,            // 2 registers
    regCurrentMass = 2,      // 2 registers
    regControlMass = 4,      // 2 registers
    regAllowedDeviation = 6, // 2 registers
    regCurrentDeviation = 8, // 2 registers
    regTemperature = 10,
    regState = 11,
    regVersion = 12
};

// One row of the map's table, for the documentation and its check.
struct RegisterField
{
    bool perPlatform;    // an offset in each platform's block, or an address in the terminal's
    uint16_t offset;     // the address, or the offset in the block
    uint16_t count;      // registers
    const char* type;    // u16, s16, u32, s32, text
    const char* meaning; // English, as the README's table says it
};

struct RegisterFields
{
    const RegisterField* rows;
    std::size_t count;
};
RegisterFields registerFields();

using RegisterImage = std::array<uint16_t, registerMapSize>;

// The registers for this view at `nowSteadyMs` (zet::steadyMilliseconds()).
RegisterImage buildRegisters (const LiveView& view, int64_t nowSteadyMs);
LinkState linkStateOf (const LiveView& view, int64_t nowSteadyMs);

} // namespace gateway
