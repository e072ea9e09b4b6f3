#ifdef __APPLE__

#include "serial/SerialBaud.h"

#include <cstdint>

// macOS keeps the rate as a plain number; IOSSIOSPEED sets rates outside the termios table.
#include <IOKit/serial/ioss.h>
#include <sys/ioctl.h>
#include <termios.h>

namespace xserial::os
{
bool setBaudRate (int fd, uint32_t baud)
{
    speed_t speed = baud;
    return ioctl (fd, IOSSIOSPEED, &speed) == 0;
}

bool getBaudRate (int fd, uint32_t& baud)
{
    termios settings {};
    if (tcgetattr (fd, &settings) != 0)
        return false;
    baud = static_cast<uint32_t> (cfgetospeed (&settings));
    return true;
}

// macOS drivers keep no latency mode a program may set.
std::optional<int> setLowLatency (int)
{
    return std::nullopt;
}

void restoreSerialFlags (int, int) {}
} // namespace xserial::os

#endif
