#pragma once

// Arbitrary line rates (9,000,000 baud has no Bxxx constant in glibc), and the
// driver's low-latency mode. Each platform provides these in a unit of its own,
// because the kernel interface for arbitrary rates clashes with <termios.h>.

#include <cstdint>
#include <optional>

namespace xserial::os
{
// Sets input and output rate of the terminal `fd` to `baud`; false when refused.
bool setBaudRate (int fd, uint32_t baud);
// The output rate the terminal `fd` reports; false when it cannot be read.
bool getBaudRate (int fd, uint32_t& baud);

// Has the driver hand on received bytes at once rather than hold them for its
// latency timer (Linux: ASYNC_LOW_LATENCY through TIOCGSERIAL/TIOCSSERIAL; a USB
// adapter holds them up to 16 ms otherwise). Returns the driver's flags as they
// were, to give back at closing; nothing when the driver has no such mode or
// refuses it (a pseudo-terminal), which is no fault: the port works as before.
std::optional<int> setLowLatency (int fd);
// Gives the driver back the flags setLowLatency found.
void restoreSerialFlags (int fd, int flags);
} // namespace xserial::os
