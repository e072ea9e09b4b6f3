/*
 * Makes a pseudo-terminal pair and plays the peer on its master side, while the slave's name is
 * kept for whoever opens the other end. Both descriptors are non-blocking, so reads and writes
 * wait in poll against a deadline. The object also holds the slave open itself, both to keep the
 * line up and to count the bytes waiting there.
 */
#include "Pty.h"

#include "Wait.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace zet::test
{
namespace
{
using Clock = std::chrono::steady_clock;

bool makeRaw (int fd)
{
    termios settings {};
    if (tcgetattr (fd, &settings) != 0)
        return false;
    // Raw mode switches off echo, line editing and newline translation, so bytes cross the line
    // unchanged.
    cfmakeraw (&settings);
    settings.c_cflag |= CLOCAL | CREAD;
    return tcsetattr (fd, TCSANOW, &settings) == 0;
}

int millisecondsLeft (Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - Clock::now()).count();
    // A negative time-out would make poll wait forever, so a deadline 5 ms past gives 0, not -5.
    return static_cast<int> (std::max<long long> (0, left));
}

// Polls `fd` for `events` until the deadline; true when they are possible.
bool waitFor (int fd, short events, Clock::time_point deadline)
{
    for (;;)
    {
        pollfd entry { fd, events, 0 };
        const int result = ::poll (&entry, 1, millisecondsLeft (deadline));
        if (result < 0 && errno == EINTR)
            continue;
        // A hang-up or error alone also wakes poll, but counts as false here because the wanted
        // event is absent.
        return result > 0 && (entry.revents & events) != 0;
    }
}
} // namespace

Pty::Pty()
{
    master = posix_openpt (O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (master < 0)
        return;
    // The slave can be opened only after the master has been granted and unlocked, in that order.
    const char* name = (grantpt (master) == 0 && unlockpt (master) == 0) ? ptsname (master) : nullptr;
    if (name != nullptr)
    {
        slave = name;
        // While this descriptor is open, another user closing the slave does not hang up the line.
        slaveKeeper = ::open (name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    }
    // A half-finished set-up is closed again, leaving both descriptors at -1.
    if (slaveKeeper < 0 || ! makeRaw (master) || ! makeRaw (slaveKeeper))
        hangUp();
}

Pty::~Pty()
{
    hangUp();
}

bool Pty::writeAll (const void* bytes, size_t count, int timeoutMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds (timeoutMs);
    const auto* next = static_cast<const uint8_t*> (bytes);
    while (count > 0)
    {
        const ssize_t written = ::write (master, next, count);
        // A write may take only part: if 4000 of 10000 bytes go, the next round offers the
        // remaining 6000.
        if (written > 0)
        {
            next += written;
            count -= static_cast<size_t> (written);
        }
        else if (written < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        else if (! waitFor (master, POLLOUT, deadline))
            return false;
    }
    return true;
}

bool Pty::writeAll (const std::string& text, int timeoutMs)
{
    return writeAll (text.data(), text.size(), timeoutMs);
}

size_t Pty::waitingOnSlave() const
{
    int waiting = 0;
    return slaveKeeper >= 0 && ::ioctl (slaveKeeper, FIONREAD, &waiting) == 0 && waiting > 0 ? static_cast<size_t> (waiting) : 0;
}

bool Pty::deliver (const void* bytes, size_t count, int timeoutMs)
{
    // The target is taken before writing: with 3 bytes waiting and 5 to send, it is 8. A reader
    // emptying the slave meanwhile can keep the count below it.
    const auto target = waitingOnSlave() + count;
    return writeAll (bytes, count, timeoutMs) && waitUntil ([&] { return waitingOnSlave() >= target; }, timeoutMs);
}

std::vector<uint8_t> Pty::read (size_t count, int timeoutMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds (timeoutMs);
    std::vector<uint8_t> bytes;
    uint8_t buffer[4096];
    while (bytes.size() < count && waitFor (master, POLLIN, deadline))
    {
        // Capping the request at what is still missing leaves later bytes for the next read.
        const ssize_t got = ::read (master, buffer, std::min (sizeof (buffer), count - bytes.size()));
        if (got > 0)
            bytes.insert (bytes.end(), buffer, buffer + got);
        else if (got == 0 || (errno != EAGAIN && errno != EINTR))
            break;
    }
    return bytes;
}

std::vector<uint8_t> Pty::readUntilQuiet (int quietMs, int timeoutMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds (timeoutMs);
    std::vector<uint8_t> bytes;
    uint8_t buffer[4096];
    // Each chunk restarts the quiet period, but never past the deadline. With 50 ms of quiet,
    // bytes at 30 and 70 ms end the read at about 120 ms.
    while (waitFor (master, POLLIN, std::min (deadline, Clock::now() + std::chrono::milliseconds (quietMs))))
    {
        const ssize_t got = ::read (master, buffer, sizeof (buffer));
        if (got > 0)
            bytes.insert (bytes.end(), buffer, buffer + got);
        else if (got == 0 || (errno != EAGAIN && errno != EINTR))
            break;
    }
    return bytes;
}

void Pty::hangUp()
{
    if (slaveKeeper >= 0)
        ::close (slaveKeeper);
    if (master >= 0)
        ::close (master);
    // Resetting both makes a second call, such as the destructor's, do nothing.
    slaveKeeper = -1;
    master = -1;
}
} // namespace zet::test
