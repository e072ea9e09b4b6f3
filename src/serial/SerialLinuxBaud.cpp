/*
 * The setters fetch the whole current record by ioctl, change only the rate or flags and write it
 * back, so other settings survive; nothing is kept here between calls.
 */
#include "serial/SerialBaud.h"

#include <cstdint>

// termios2 with BOTHER takes any rate as a number; <termios.h> must stay out of this unit.
#include <asm/ioctls.h>
#include <asm/termbits.h>
#include <linux/serial.h>
#include <sys/ioctl.h>

namespace xserial::os
{
bool setBaudRate (int fd, uint32_t baud)
{
    termios2 settings {};
    if (ioctl (fd, TCGETS2, &settings) != 0)
        return false;
    // Both rate codes are cleared first, the input one lying IBSHIFT bits higher: leftover bits
    // mixed with BOTHER could form another Bxxx code, and c_ispeed and c_ospeed would be ignored.
    settings.c_cflag &= ~(CBAUD | (CBAUD << IBSHIFT));
    settings.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
    settings.c_ispeed = baud;
    settings.c_ospeed = baud;
    return ioctl (fd, TCSETS2, &settings) == 0;
}

bool getBaudRate (int fd, uint32_t& baud)
{
    termios2 settings {};
    if (ioctl (fd, TCGETS2, &settings) != 0)
        return false;
    baud = settings.c_ospeed;
    return true;
}
std::optional<int> setLowLatency (int fd)
{
    serial_struct serial {};
    if (ioctl (fd, TIOCGSERIAL, &serial) != 0)
        return std::nullopt;
    const int found = serial.flags;
    // Low latency was already on, so nothing is written, and restoring these flags later writes
    // nothing either.
    if ((found & ASYNC_LOW_LATENCY) != 0)
        return found;
    serial.flags |= ASYNC_LOW_LATENCY;
    if (ioctl (fd, TIOCSSERIAL, &serial) != 0)
        return std::nullopt;
    return found;
}

void restoreSerialFlags (int fd, int flags)
{
    serial_struct serial {};
    if (ioctl (fd, TIOCGSERIAL, &serial) != 0 || serial.flags == flags)
        return;
    serial.flags = flags;
    ioctl (fd, TIOCSSERIAL, &serial);
}
} // namespace xserial::os
