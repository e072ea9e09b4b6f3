/*
 * Checks the register table the gateway builds from a live view and a clock reading, and that the
 * README describes the same table. The first test runs a list of cases through buildRegisters(),
 * each pairing a view with a time and the registers expected from it. Time is passed in as a
 * number, so the age of an image is chosen by the case and nothing waits. The second test turns
 * the rows of registerFields() into Markdown and looks for them in the README, so a change to a
 * field's offset, size, type or meaning must be made in both places.
 */
#include "gateway/RegisterMap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace
{
using gateway::noValue16;

// The steady time of the sample image, in milliseconds. Cases add to it to set the age, which
// register 2 gives in whole seconds: 1500 ms later reads 1, 500 ms later reads 0.
constexpr int64_t publishedAt = 1000000;

// Cell 1 answers the terminal; cell 2 holds a platform that does not.
configuration_t sampleImage()
{
    configuration_t image {};
    image.platforms[0].canId = 0x12345678;
    image.platforms[0].currentMass = -1500;
    image.platforms[0].controlMass = 2000000000;
    image.platforms[0].allowedDeviation = 250;
    image.platforms[0].currentDeviation = -2000000000;
    image.platforms[0].state = linkPresent | onDuty | zeroCalibration;
    image.platforms[0].temperature = -125;
    image.platforms[0].version = 0x0103;
    image.platforms[1].canId = 77;
    image.platforms[1].currentMass = 900;
    image.platforms[1].controlMass = 1000;
    image.platforms[1].state = onDuty;
    image.year = 2027;
    image.month = 1;
    image.day = 4;
    image.hours = 13;
    image.minutes = 58;
    image.seconds = 7;
    image.journalRecordCount = 4321;
    // The 15 bytes are ten characters, the zero byte, XYZ and the literal's own ending zero.
    // Registers 15 and 16 would hold X, Y and Z if the text were not cut at the first zero, and
    // the cases expect 0 there.
    std::memcpy (image.terminalVersion, "ZET-T v2.4\0XYZ", 15); // what follows the zero byte is not text
    return image;
}

// The port and the image are set separately, because a closed port may still have the last image
// behind it.
gateway::LiveView liveView (bool portOpen, bool withImage)
{
    gateway::LiveView view;
    view.portOpen = portOpen;
    if (withImage)
    {
        view.image = sampleImage();
        // Wider than 16 bits on purpose, so that both registers of the number are tested: 18 holds
        // 0x0001 and 19 holds 0x2345, high word first.
        view.imageNumber = 0x12345;
        view.imageSteadyMs = publishedAt;
    }
    return view;
}

constexpr uint16_t cell1 = gateway::platformBlockStart;
constexpr uint16_t cell2 = gateway::platformBlockStart + gateway::platformBlockStride;

struct Case
{
    const char* what;
    gateway::LiveView view;
    int64_t now;
    // Only the registers listed here are compared; a case says nothing about the others.
    std::vector<std::pair<uint16_t, uint16_t>> expected; // address, register
};
} // namespace

TEST (RegisterMap, RegistersFollowTheViewAndTheClock)
{
    gateway::LiveView longVersion = liveView (true, true);
    // All sixteen characters must come through, two to a register with the first in the high byte:
    // "AB" is 0x4142 in register 10 and "OP" is 0x4F50 in register 17.
    std::memcpy (longVersion.image->terminalVersion, "ABCDEFGHIJKLMNOP", 16); // no zero byte at all

    // A 32-bit value takes two registers, high word first: a mass of -1500 is 0xFFFFFA24, so
    // 0xFFFF then 0xFA24. The pair 0x8000, 0 is the lowest 32-bit number and stands for no value,
    // as noValue16 does in a single register. Register 1 reads 0 with the port closed, 2 while
    // images are fresh, and 1 with the port open but no image or an old one.
    const std::vector<Case> cases {
        { "no port, no image", liveView (false, false), 5000, { { 0, 1 }, { 1, 0 }, { 2, 0xFFFF }, { 3, noValue16 }, { 9, noValue16 }, { 10, noValue16 }, { 18, 0 }, { 19, 0 }, { 20, 100 }, { 21, 16 }, { 22, 32 }, { cell1 + 0, 0x8000 }, { cell1 + 1, 0 }, { cell1 + 2, 0x8000 }, { cell1 + 3, 0 }, { cell1 + 4, 0x8000 }, { cell1 + 10, noValue16 }, { cell1 + 11, noValue16 }, { cell1 + 12, noValue16 }, { cell1 + 13, 0 } } },
        { "the port open, no image yet", liveView (true, false), 5000, { { 1, 1 }, { 2, 0xFFFF }, { cell2 + 2, 0x8000 } } },
        { "images coming", liveView (true, true), publishedAt + 1500, { { 1, 2 }, { 2, 1 }, { 3, 2027 }, { 4, 1 }, { 5, 4 }, { 6, 13 }, { 7, 58 }, { 8, 7 }, { 9, 4321 }, { 10, 0x5A45 }, { 11, 0x542D }, { 12, 0x5420 }, { 13, 0x7632 }, { 14, 0x2E34 }, { 15, 0 }, { 16, 0 }, { 18, 0x0001 }, { 19, 0x2345 }, { cell1 + 0, 0x1234 }, { cell1 + 1, 0x5678 }, { cell1 + 2, 0xFFFF }, { cell1 + 3, 0xFA24 }, { cell1 + 4, 0x7735 }, { cell1 + 5, 0x9400 }, { cell1 + 6, 0 }, { cell1 + 7, 250 }, { cell1 + 8, 0x88CA }, { cell1 + 9, 0x6C00 }, { cell1 + 10, 0xFF83 }, { cell1 + 11, 0x1A }, { cell1 + 12, 0x0103 },
                                                                        // cell 2 has no link: its settings stand, its live values do not
                                                                        { cell2 + 1, 77 },
                                                                        { cell2 + 2, 0x8000 },
                                                                        { cell2 + 3, 0 },
                                                                        { cell2 + 5, 1000 },
                                                                        { cell2 + 8, 0x8000 },
                                                                        { cell2 + 10, noValue16 },
                                                                        { cell2 + 11, 0x10 } } },
        { "images stopped 4 s ago", liveView (true, true), publishedAt + 4000, { { 1, 1 }, { 2, 4 }, { 3, 2027 }, { cell1 + 2, 0x8000 }, { cell1 + 3, 0 }, { cell1 + 5, 0x9400 }, { cell1 + 10, noValue16 } } },
        { "the port closed, the last image kept", liveView (false, true), publishedAt + 500, { { 1, 0 }, { 2, 0 }, { 8, 7 }, { cell1 + 2, 0x8000 }, { cell1 + 1, 0x5678 } } },
        { "the age saturates", liveView (true, true), publishedAt + 100000 * int64_t { 1000 }, { { 1, 1 }, { 2, 0xFFFF } } },
        { "a version of sixteen characters", longVersion, publishedAt, { { 10, 0x4142 }, { 17, 0x4F50 } } },
    };
    for (const Case& c : cases)
    {
        const auto registers = gateway::buildRegisters (c.view, c.now);
        for (const auto& [address, value] : c.expected)
            EXPECT_EQ (registers[address], value) << c.what << ", register " << address;
    }
}

// The README's table is the code's: each row as registerFields() gives it.
TEST (RegisterMap, TheReadmeTableIsTheMapsTable)
{
    std::ifstream file (ZET_SOURCE_DIR "/README.md");
    std::stringstream text;
    text << file.rdbuf();
    const std::string readme = text.str();
    const auto [rows, count] = gateway::registerFields();
    // An empty table would let the loop below pass without comparing anything.
    ASSERT_GT (count, 20u);
    for (std::size_t i = 0; i < count; ++i)
    {
        const auto& field = rows[i];
        const std::string address = (field.perPlatform ? "+" : "") + std::to_string (field.offset);
        // The row must match to the space. A per-platform field has a plus before its offset,
        // since that offset counts from the start of the platform's block.
        const std::string row = "| " + address + " | " + std::to_string (field.count) + " | " + field.type + " | " + field.meaning + " |";
        EXPECT_NE (readme.find (row), std::string::npos) << "README.md lacks the row\n"
                                                         << row;
    }
}
