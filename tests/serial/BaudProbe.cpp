// The termios2 interface in a unit of its own: <asm/termbits.h> clashes with <termios.h>.
#include <asm/ioctls.h>
#include <asm/termbits.h>
#include <sys/ioctl.h>

#include <cstdint>

namespace zet::test
{
uint32_t reportedBaudRate (int fd)
{
    termios2 settings {};
    return ioctl (fd, TCGETS2, &settings) == 0 ? settings.c_ospeed : 0;
}
} // namespace zet::test
