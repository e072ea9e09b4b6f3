#pragma once

// Arbitrary line rates (9,000,000 baud has no Bxxx constant in glibc). Each
// platform provides these in a unit of its own, because the kernel interface
// for arbitrary rates clashes with <termios.h>.

#include <cstdint>

namespace xserial::os
{
// Sets input and output rate of the terminal `fd` to `baud`; false when refused.
bool setBaudRate (int fd, uint32_t baud);
// The output rate the terminal `fd` reports; false when it cannot be read.
bool getBaudRate (int fd, uint32_t& baud);
} // namespace xserial::os
