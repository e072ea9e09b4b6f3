#ifndef _WIN32

#include "serial/PortMap.h"
#include "serial/SerialBaud.h"
#include "serial/SerialLayer.h"
#include "serial/SerialTermios.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

namespace xserial::os
{
struct Device
{
    int fd;
    Timeouts timeouts;
    termios found;                  // the settings the terminal had when opened, given back at closing
    std::optional<int> serialFlags; // the driver's flags before low latency was set, given back at closing
};

namespace
{
using Clock = std::chrono::steady_clock;

// Writes and flushes give up when the line has taken no byte for this long, so a
// peer that stops draining cannot freeze the caller.
constexpr std::chrono::milliseconds stallLimit { 1000 };
constexpr std::chrono::milliseconds pollSlice { 50 };

// Rates within the tolerance of an asynchronous line count as the rate asked for:
// some drivers report the rate their divisor really gives.
bool isSameRate (uint32_t asked, uint32_t reported)
{
    const auto difference = asked > reported ? asked - reported : reported - asked;
    return static_cast<uint64_t> (difference) * 100 <= static_cast<uint64_t> (asked) * 3;
}

enum class Ready
{
    yes,
    timedOut,
    failed
};

// Waits until `events` are possible on `fd`; timeoutMs < 0 waits without limit.
// A hang-up or error without the asked-for event is a failure.
Ready waitFor (int fd, short events, int timeoutMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds (std::max (timeoutMs, 0));
    for (;;)
    {
        int wait = timeoutMs;
        if (timeoutMs >= 0)
            wait = static_cast<int> (std::max<int64_t> (0, std::chrono::ceil<std::chrono::milliseconds> (deadline - Clock::now()).count()));
        pollfd entry { fd, events, 0 };
        const int result = ::poll (&entry, 1, wait);
        if (result < 0 && errno == EINTR)
            continue;
        if (result < 0)
            return Ready::failed;
        if (result == 0)
            return Ready::timedOut;
        if ((entry.revents & events) != 0)
            return Ready::yes;
        return Ready::failed;
    }
}

void setModemLine (int fd, int line, bool on)
{
    // Pseudo-terminals have no modem lines; for them the request fails harmlessly.
    ioctl (fd, on ? TIOCMBIS : TIOCMBIC, &line);
}

void readModemLines (int fd, LineSettings& settings)
{
    int lines = 0;
    if (ioctl (fd, TIOCMGET, &lines) != 0)
        return;
    settings.fDtrControl = (lines & TIOCM_DTR) != 0 ? dtrControlEnable : dtrControlDisable;
    settings.fRtsControl = (lines & TIOCM_RTS) != 0 ? rtsControlEnable : rtsControlDisable;
}

// glibc calls tcsetattr a failure (EINVAL) when the kernel carried it out but dropped the
// parity or data bits asked for and nothing else changed. A pseudo-terminal always drops
// them (it has 8 bits without parity whatever it is told), so for one that is no failure:
// the line runs as it can, whichever settings it had before.
bool setTerminal (int fd, const termios& terminal)
{
    if (tcsetattr (fd, TCSANOW, &terminal) == 0)
        return true;
    struct stat device
    {};
    constexpr unsigned firstPtySlaveMajor = 136, lastPtySlaveMajor = 143;
    return errno == EINVAL && fstat (fd, &device) == 0 && major (device.st_rdev) >= firstPtySlaveMajor
        && major (device.st_rdev) <= lastPtySlaveMajor;
}

int timeoutMs (uint32_t milliseconds)
{
    return milliseconds == 0 ? -1 : static_cast<int> (std::min<uint32_t> (milliseconds, INT_MAX));
}
} // namespace

// ---- Terminal flags ----------------------------------------------------------

void makeRaw (termios& terminal)
{
    terminal.c_iflag &= ~static_cast<tcflag_t> (IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY);
    terminal.c_oflag &= ~static_cast<tcflag_t> (OPOST);
    terminal.c_lflag &= ~static_cast<tcflag_t> (ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    terminal.c_cflag &= ~static_cast<tcflag_t> (HUPCL | CRTSCTS);
    terminal.c_cflag |= CLOCAL | CREAD;
    terminal.c_cc[VMIN] = 1;
    terminal.c_cc[VTIME] = 0;
}

bool applyLineSettings (termios& terminal, const LineSettings& settings)
{
    makeRaw (terminal);

    tcflag_t size = 0;
    switch (settings.ByteSize)
    {
        case 5: size = CS5; break;
        case 6: size = CS6; break;
        case 7: size = CS7; break;
        case 8: size = CS8; break;
        default: return false;
    }

#ifdef CMSPAR
    constexpr tcflag_t stickParity = CMSPAR;
#else
    constexpr tcflag_t stickParity = 0;
#endif
    tcflag_t parityFlags = 0;
    switch (settings.Parity)
    {
        case noParity: break;
        case oddParity: parityFlags = PARENB | PARODD; break;
        case evenParity: parityFlags = PARENB; break;
        case markParity: parityFlags = PARENB | PARODD | stickParity; break;
        case spaceParity: parityFlags = PARENB | stickParity; break;
        default: return false;
    }
    if (stickParity == 0 && (settings.Parity == markParity || settings.Parity == spaceParity))
        return false;

    // CSTOPB gives two stop bits, and one and a half with five data bits.
    tcflag_t stopFlags = 0;
    switch (settings.StopBits)
    {
        case oneStopBit: break;
        case one5StopBits:
        case twoStopBits: stopFlags = CSTOPB; break;
        default: return false;
    }

    terminal.c_cflag &= ~static_cast<tcflag_t> (CSIZE | PARENB | PARODD | stickParity | CSTOPB);
    terminal.c_cflag |= size | parityFlags | stopFlags;
    if (settings.fOutxCtsFlow != 0)
        terminal.c_cflag |= CRTSCTS;

    // Received parity is checked only when asked; otherwise bytes pass as they came.
    terminal.c_iflag &= ~static_cast<tcflag_t> (INPCK);
    if (settings.fParity != 0)
        terminal.c_iflag |= INPCK;
    if (settings.fOutX != 0)
        terminal.c_iflag |= IXON;
    if (settings.fInX != 0)
        terminal.c_iflag |= IXOFF;
    terminal.c_cc[VSTART] = static_cast<cc_t> (settings.XonChar);
    terminal.c_cc[VSTOP] = static_cast<cc_t> (settings.XoffChar);
    return true;
}

void readLineSettings (const termios& terminal, LineSettings& settings)
{
    switch (terminal.c_cflag & CSIZE)
    {
        case CS5: settings.ByteSize = 5; break;
        case CS6: settings.ByteSize = 6; break;
        case CS7: settings.ByteSize = 7; break;
        default: settings.ByteSize = 8; break;
    }

#ifdef CMSPAR
    const bool stick = (terminal.c_cflag & CMSPAR) != 0;
#else
    const bool stick = false;
#endif
    const bool odd = (terminal.c_cflag & PARODD) != 0;
    if ((terminal.c_cflag & PARENB) == 0)
        settings.Parity = noParity;
    else if (stick)
        settings.Parity = odd ? markParity : spaceParity;
    else
        settings.Parity = odd ? oddParity : evenParity;

    if ((terminal.c_cflag & CSTOPB) == 0)
        settings.StopBits = oneStopBit;
    else
        settings.StopBits = settings.ByteSize == 5 ? one5StopBits : twoStopBits;

    settings.fBinary = 1;
    settings.fParity = (terminal.c_iflag & INPCK) != 0 ? 1 : 0;
    settings.fOutxCtsFlow = (terminal.c_cflag & CRTSCTS) != 0 ? 1 : 0;
    settings.fOutX = (terminal.c_iflag & IXON) != 0 ? 1 : 0;
    settings.fInX = (terminal.c_iflag & IXOFF) != 0 ? 1 : 0;
    settings.XonChar = static_cast<char> (terminal.c_cc[VSTART]);
    settings.XoffChar = static_cast<char> (terminal.c_cc[VSTOP]);
    settings.EofChar = static_cast<char> (terminal.c_cc[VEOF]);
}

// ---- Opening and closing -----------------------------------------------------

namespace
{
// Closes a descriptor that failed to become a port; errno keeps the reason of that failure.
Handle refuseDevice (int fd)
{
    const int reason = errno;
    ::close (fd);
    errno = reason;
    return invalidHandle();
}
} // namespace

Handle openDevice (uint16_t port)
{
    const auto path = devicePathForPort (port);
    if (path.empty())
    {
        errno = ENOENT; // no link, or a link whose device is absent
        return invalidHandle();
    }

    const int fd = ::open (path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return invalidHandle();

    // The lock keeps out every other opener, root included; TIOCEXCL also keeps out
    // programs that do not lock (root ignores it).
    termios terminal {};
    if (flock (fd, LOCK_EX | LOCK_NB) != 0 || ioctl (fd, TIOCEXCL) != 0 || tcgetattr (fd, &terminal) != 0)
        return refuseDevice (fd);

    // Raw at once: a terminal in its default mode echoes every received byte back to the peer.
    const termios found = terminal;
    makeRaw (terminal);
    if (tcsetattr (fd, TCSANOW, &terminal) != 0)
    {
        const int reason = errno;
        ioctl (fd, TIOCNXCL);
        errno = reason;
        return refuseDevice (fd);
    }
    // Received bytes handed on at once: a journal read waits for each answer.
    const auto serialFlags = setLowLatency (fd);
    return new Device { fd, {}, found, serialFlags };
}

OpenFailure openDeviceFailure()
{
    return openFailureFromErrno (errno);
}

void closeDevice (Handle handle)
{
    if (handle == invalidHandle())
        return;
    // The terminal is left as it was found (a terminal of another program stays usable),
    // without waiting for output to drain.
    tcsetattr (handle->fd, TCSANOW, &handle->found);
    if (handle->serialFlags)
        restoreSerialFlags (handle->fd, *handle->serialFlags);
    // Cleared explicitly: on a pseudo-terminal the exclusive flag outlives the descriptor.
    ioctl (handle->fd, TIOCNXCL);
    ::close (handle->fd);
    delete handle;
}

// ---- Settings ----------------------------------------------------------------

bool getCommState (Handle handle, LineSettings& settings)
{
    termios terminal {};
    if (tcgetattr (handle->fd, &terminal) != 0 || ! getBaudRate (handle->fd, settings.BaudRate))
        return false;
    readLineSettings (terminal, settings);
    readModemLines (handle->fd, settings);
    return true;
}

bool setCommState (Handle handle, const LineSettings& settings)
{
    termios terminal {};
    if (tcgetattr (handle->fd, &terminal) != 0 || ! applyLineSettings (terminal, settings)
        || ! setTerminal (handle->fd, terminal))
        return false;

    // Rate 0 would mean "hang up" to a terminal, not a line speed.
    uint32_t reported = 0;
    if (settings.BaudRate == 0 || ! setBaudRate (handle->fd, settings.BaudRate) || ! getBaudRate (handle->fd, reported)
        || ! isSameRate (settings.BaudRate, reported))
        return false;

    setModemLine (handle->fd, TIOCM_DTR, settings.fDtrControl != dtrControlDisable);
    setModemLine (handle->fd, TIOCM_RTS, settings.fRtsControl != rtsControlDisable);
    return true;
}

bool getCommTimeouts (Handle handle, Timeouts& timeouts)
{
    timeouts = handle->timeouts;
    return true;
}

bool setCommTimeouts (Handle handle, const Timeouts& timeouts)
{
    handle->timeouts = timeouts;
    return true;
}

// ---- Input and output --------------------------------------------------------

bool writeFile (Handle handle, const void* bytes, uint32_t count)
{
    // Gives up only when the line has taken nothing for the stall limit. The poll
    // is cut into short slices and the write retried after each: a pseudo-terminal
    // frees room without waking the poll.
    const auto* next = static_cast<const uint8_t*> (bytes);
    uint32_t left = count;
    auto lastProgress = Clock::now();
    while (left > 0)
    {
        const ssize_t written = ::write (handle->fd, next, left);
        if (written > 0)
        {
            next += written;
            left -= static_cast<uint32_t> (written);
            lastProgress = Clock::now();
            continue;
        }
        if (written < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)
            return false;
        const auto stalled = Clock::now() - lastProgress;
        if (stalled >= stallLimit)
            return false;
        const auto slice = std::min<Clock::duration> (pollSlice, stallLimit - stalled);
        const int sliceMs = static_cast<int> (std::chrono::ceil<std::chrono::milliseconds> (slice).count());
        if (waitFor (handle->fd, POLLOUT, sliceMs) == Ready::failed)
            return false;
    }
    return true;
}

bool flushFileBuffers (Handle handle)
{
    // Waits for the output queue to empty, as long as it keeps shrinking (tcdrain could wait forever).
    int previous = INT_MAX;
    auto lastProgress = Clock::now();
    for (;;)
    {
        int queued = 0;
        if (ioctl (handle->fd, TIOCOUTQ, &queued) != 0)
            return false;
        if (queued == 0)
            return true;
        if (queued < previous)
        {
            previous = queued;
            lastProgress = Clock::now();
        }
        else if (Clock::now() - lastProgress > stallLimit)
        {
            return false;
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
}

bool readFile (Handle handle, void* buffer, uint32_t count, uint32_t& bytesRead)
{
    // The first byte is awaited without limit; after it the read ends when the
    // interval time-out passes without a new byte (0 means no interval limit).
    auto* next = static_cast<uint8_t*> (buffer);
    const int interval = timeoutMs (handle->timeouts.ReadIntervalTimeout);
    bytesRead = 0;
    while (bytesRead < count)
    {
        const auto ready = waitFor (handle->fd, POLLIN, bytesRead == 0 ? -1 : interval);
        if (ready == Ready::timedOut)
            return true;
        if (ready == Ready::failed)
            return false;

        const ssize_t got = ::read (handle->fd, next + bytesRead, count - bytesRead);
        if (got > 0)
            bytesRead += static_cast<uint32_t> (got);
        else if (got == 0)
            return false; // end of file: the other side has gone
        else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            return false;
    }
    return true;
}

bool inputQueue (Handle handle, uint32_t& waiting)
{
    int count = 0;
    if (ioctl (handle->fd, FIONREAD, &count) != 0 || count < 0)
        return false;
    waiting = static_cast<uint32_t> (count);
    return true;
}

bool waitForInput (Handle handle)
{
    return waitFor (handle->fd, POLLIN, -1) == Ready::yes;
}

namespace
{
// The port's descriptor and a pipe whose write end interrupts a wait. A wait runs
// under the watch's record of waits in progress, so that detach can wait for it
// to leave poll before the port closes the descriptor.
class PollInputWatch final : public InputWatch
{
public:
    explicit PollInputWatch (int deviceFd) : device (deviceFd)
    {
        if (::pipe (wakePipe) != 0)
            wakePipe[0] = wakePipe[1] = -1;
        for (const int fd : wakePipe)
        {
            if (fd < 0)
                continue;
            fcntl (fd, F_SETFL, fcntl (fd, F_GETFL) | O_NONBLOCK);
            fcntl (fd, F_SETFD, FD_CLOEXEC);
        }
    }

    ~PollInputWatch() override
    {
        for (const int fd : wakePipe)
            if (fd >= 0)
                ::close (fd);
    }

    bool usable() const { return wakePipe[0] >= 0; }

    bool waitForInput (int timeoutMs) override
    {
        int watched = -1;
        {
            const std::lock_guard<std::mutex> guard (lock);
            if (! detached)
            {
                watched = device;
                ++waitsInProgress;
            }
        }
        // A detached watch sleeps on the wake pipe alone.
        pollfd entries[2] { { wakePipe[0], POLLIN, 0 }, { watched, POLLIN, 0 } };
        const int result = ::poll (entries, watched >= 0 ? 2 : 1, std::max (timeoutMs, 0));
        if (watched >= 0)
        {
            const std::lock_guard<std::mutex> guard (lock);
            if (--waitsInProgress == 0)
                waitsEnded.notify_all();
        }
        if (result <= 0) // timed out, or a signal: the caller looks again
            return false;
        if (entries[0].revents != 0)
        {
            char drained[64];
            while (::read (wakePipe[0], drained, sizeof (drained)) > 0) {}
        }
        return watched >= 0 && entries[1].revents != 0; // bytes, a hang-up or an error: a read will tell
    }

    void interrupt() override
    {
        const char wake = 1;
        [[maybe_unused]] const auto written = ::write (wakePipe[1], &wake, 1); // a full pipe already wakes the wait
    }

    void detach() override
    {
        std::unique_lock<std::mutex> guard (lock);
        detached = true;
        while (waitsInProgress > 0)
        {
            interrupt();
            waitsEnded.wait_for (guard, std::chrono::milliseconds (10));
        }
    }

private:
    const int device;
    int wakePipe[2] {};
    std::mutex lock;
    std::condition_variable waitsEnded;
    int waitsInProgress = 0; // guarded by lock
    bool detached = false;   // guarded by lock
};
} // namespace

std::shared_ptr<InputWatch> makeInputWatch (Handle handle)
{
    if (handle == invalidHandle())
        return nullptr;
    auto watch = std::make_shared<PollInputWatch> (handle->fd);
    return watch->usable() ? watch : nullptr;
}

void purgeComm (Handle handle, uint32_t flags)
{
    const bool receive = (flags & purgeRxClear) != 0;
    const bool transmit = (flags & purgeTxClear) != 0;
    if (receive || transmit)
        tcflush (handle->fd, receive && transmit ? TCIOFLUSH : (receive ? TCIFLUSH : TCOFLUSH));
}

// ---- Device list -------------------------------------------------------------

std::vector<std::string> queryDosDevices()
{
    std::vector<std::string> names;
    for (const auto& entry : listPortMapping())
        names.push_back ("COM" + std::to_string (entry.first));
    return names;
}
} // namespace xserial::os

#endif
