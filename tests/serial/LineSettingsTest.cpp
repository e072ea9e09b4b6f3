/*
 * Checks the conversion between port settings and termios flags in both directions. An enumeration
 * value goes through dcbParity or dcbStopBits to a line value, applyLineSettings writes that into
 * a termios, and readLineSettings must recover it from there. The termios structures exist only in
 * memory, so no device is opened. Two tests walk tables of cases; the last starts from a cooked
 * terminal with flow control and checks what is switched off.
 */
#include "serial/SerialTermios.h"
#include "serial/xserial.h"

#include <gtest/gtest.h>

#include <cstdint>

#include <termios.h>

namespace
{
struct ParityCase
{
    xserial::eParity parity;
    uint8_t lineValue;
    // Expected state of PARENB, PARODD and CMSPAR together, so a bit that must be clear is checked
    // too.
    tcflag_t flags;
};

// The enumeration's order differs from the line settings' (2 means none); each
// value ends up as the matching terminal flags, and reads back as itself.
TEST (LineSettings, ParityValuesMapToTheirLineValueAndTerminalFlags)
{
    const ParityCase cases[] = {
        { xserial::PARITY_EVEN, xserial::os::evenParity, PARENB },
        { xserial::PARITY_MARK, xserial::os::markParity, PARENB | PARODD | CMSPAR },
        { xserial::PARITY_NONE, xserial::os::noParity, 0 },
        { xserial::PARITY_ODD, xserial::os::oddParity, PARENB | PARODD },
        { xserial::PARITY_SPACE, xserial::os::spaceParity, PARENB | CMSPAR },
    };
    for (const auto& entry : cases)
    {
        SCOPED_TRACE (static_cast<int> (entry.parity));
        EXPECT_EQ (xserial::dcbParity (entry.parity, 99), entry.lineValue);

        xserial::os::LineSettings settings {};
        settings.ByteSize = 8;
        settings.Parity = entry.lineValue;
        termios terminal {};
        // All parity bits and another size are set beforehand, so stale flags would show:
        // PARITY_NONE passes only if all three bits are cleared, and CS5 must give way to CS8.
        terminal.c_cflag = PARENB | PARODD | CMSPAR | CS5;
        ASSERT_TRUE (xserial::os::applyLineSettings (terminal, settings));
        EXPECT_EQ (terminal.c_cflag & (PARENB | PARODD | CMSPAR), entry.flags);
        EXPECT_EQ (terminal.c_cflag & CSIZE, static_cast<tcflag_t> (CS8));

        xserial::os::LineSettings readBack {};
        xserial::os::readLineSettings (terminal, readBack);
        EXPECT_EQ (readBack.Parity, entry.lineValue);
    }
    EXPECT_EQ (xserial::dcbParity (static_cast<xserial::eParity> (7), 3), 3) << "unknown values keep the device's";
}

struct StopCase
{
    xserial::eStopBit stopBit;
    uint8_t dataBits;
    uint8_t lineValue;
    bool twoStopFlag;
};

TEST (LineSettings, StopBitsAndDataBitsMapToTerminalFlags)
{
    const StopCase cases[] = {
        { xserial::STOPBIT_ONE, 8, xserial::os::oneStopBit, false },
        { xserial::STOPBIT_ONE_AND_HALF, 5, xserial::os::one5StopBits, true },
        { xserial::STOPBIT_TWO, 7, xserial::os::twoStopBits, true },
        { xserial::STOPBIT_TWO, 6, xserial::os::twoStopBits, true },
    };
    for (const auto& entry : cases)
    {
        SCOPED_TRACE (static_cast<int> (entry.stopBit));
        EXPECT_EQ (xserial::dcbStopBits (entry.stopBit, 99), entry.lineValue);

        xserial::os::LineSettings settings {};
        settings.ByteSize = entry.dataBits;
        settings.Parity = xserial::os::noParity;
        settings.StopBits = entry.lineValue;
        termios terminal {};
        ASSERT_TRUE (xserial::os::applyLineSettings (terminal, settings));
        EXPECT_EQ ((terminal.c_cflag & CSTOPB) != 0, entry.twoStopFlag);

        xserial::os::LineSettings readBack {};
        xserial::os::readLineSettings (terminal, readBack);
        // CSTOPB is set for both one and a half and two stop bits, so the flag alone cannot tell
        // them apart. The table pairs 1.5 with 5 data bits and 2 with 6 or 7, and each must read
        // back as itself.
        EXPECT_EQ (readBack.StopBits, entry.lineValue);
        EXPECT_EQ (readBack.ByteSize, entry.dataBits);
    }
    EXPECT_EQ (xserial::dcbStopBits (static_cast<xserial::eStopBit> (3), 2), 2);
}

// Raw binary line: nothing echoed, translated or interpreted, no flow control, receiver on.
TEST (LineSettings, AppliedSettingsAreRawWithoutFlowControl)
{
    termios terminal {};
    // These flags are set first so that a zero below proves they were cleared, not merely never
    // set.
    terminal.c_iflag = ICRNL | IXON | IXOFF | INPCK | ISTRIP;
    terminal.c_oflag = OPOST | ONLCR;
    terminal.c_lflag = ECHO | ICANON | ISIG | IEXTEN;
    terminal.c_cflag = CRTSCTS | HUPCL;
    xserial::os::LineSettings settings {};
    settings.ByteSize = 8;
    settings.XonChar = 0x11;
    settings.XoffChar = 0x13;
    ASSERT_TRUE (xserial::os::applyLineSettings (terminal, settings));
    EXPECT_EQ (terminal.c_iflag, 0u);
    EXPECT_EQ (terminal.c_oflag & OPOST, 0u);
    EXPECT_EQ (terminal.c_lflag & (ECHO | ICANON | ISIG | IEXTEN), 0u);
    EXPECT_EQ (terminal.c_cflag & (CRTSCTS | HUPCL), 0u);
    EXPECT_EQ (terminal.c_cflag & (CLOCAL | CREAD), static_cast<tcflag_t> (CLOCAL | CREAD));
    EXPECT_EQ (terminal.c_cc[VSTART], 0x11);

    // termios character sizes end at CS8, so nine data bits cannot be expressed and the call must
    // report failure.
    settings.ByteSize = 9;
    EXPECT_FALSE (xserial::os::applyLineSettings (terminal, settings));
}
} // namespace
