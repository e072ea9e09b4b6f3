#pragma once

// Translation between the Win32-style line settings and a POSIX terminal's flags.

#include "serial/SerialLayer.h"

#include <termios.h>

namespace xserial::os
{
// Raw mode (no echo, no translation, no signals), receiver on, modem lines ignored,
// with data bits, parity, stop bits and software/hardware flow control from
// `settings`. The rate is set separately. False for values a terminal cannot take.
bool applyLineSettings (termios& terminal, const LineSettings& settings);

// The fields of `settings` a terminal knows, read from its flags; the rest stay as they are.
void readLineSettings (const termios& terminal, LineSettings& settings);

// Raw mode alone, so that nothing is echoed or translated before the line is configured.
void makeRaw (termios& terminal);
} // namespace xserial::os
