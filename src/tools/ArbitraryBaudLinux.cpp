// Kept apart from <termios.h>: the kernel's termios2 (needed for a rate such as
// 9,000,000 baud that no B-constant names) clashes with the C library's termios.
#include <asm/termbits.h>
#include <sys/ioctl.h>

#include <cstdint>

namespace zet::sim
{
bool setArbitraryBaud (int fd, uint32_t baud)
{
    struct termios2 settings {};
    if (ioctl (fd, TCGETS2, &settings) != 0)
        return false;
    settings.c_cflag &= ~static_cast<tcflag_t> (CBAUD);
    settings.c_cflag |= BOTHER;
    settings.c_ispeed = baud;
    settings.c_ospeed = baud;
    return ioctl (fd, TCSETS2, &settings) == 0;
}
} // namespace zet::sim
