#include "simulator/SimulatorRuntime.h"

#include "config/ConfigFile.h"
#include "serial/PortMap.h"
#include "serial/SerialBaud.h"
#include "simulator/SimulatorEngine.h"
#include "simulator/TerminalModel.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <string>
#include <system_error>
#include <termios.h>
#include <unistd.h>

namespace zet::sim
{
namespace
{
volatile std::sig_atomic_t stopRequested = 0;

void requestStop (int)
{
    stopRequested = 1;
}

void makeRaw (int fd)
{
    termios settings {};
    if (tcgetattr (fd, &settings) != 0)
        return;
    cfmakeraw (&settings);
    tcsetattr (fd, TCSANOW, &settings);
}

// The simulator's end of the serial line: the master side of a pseudo-terminal
// published as COM<n>, or a real serial device. The pty's slave side is held open
// here as well, so that the line stays up while no configurator has it open.
class Line
{
public:
    explicit Line (const SimulatorOptions& o) : options (o) {}
    ~Line() { close(); }

    bool open (std::string& error)
    {
        return options.device.empty() ? openPseudoTerminal (error) : openDevice (error);
    }

    void close()
    {
        // Another simulator may have taken the number over since: remove only our own link and record.
        std::error_code ec;
        if (! linkPath.empty() && std::filesystem::read_symlink (linkPath, ec) == slavePath)
            std::filesystem::remove (linkPath, ec);
        if (! ownerFile.empty() && xserial::recordedProcess (ownerFile) == static_cast<long> (getpid()))
            std::filesystem::remove (ownerFile, ec);
        linkPath.clear();
        ownerFile.clear();
        for (int* fd : { &slaveFd, &fd_ })
            if (*fd >= 0)
            {
                ::close (*fd);
                *fd = -1;
            }
    }

    int fd() const { return fd_; }
    bool isOpen() const { return fd_ >= 0; }
    const std::string& name() const { return linkPath.empty() ? options.device : linkPath; }
    const std::string& device() const { return slavePath; }

private:
    bool openPseudoTerminal (std::string& error)
    {
        fd_ = posix_openpt (O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (fd_ < 0 || grantpt (fd_) != 0 || unlockpt (fd_) != 0 || ptsname (fd_) == nullptr)
        {
            error = std::string ("cannot open a pseudo-terminal: ") + std::strerror (errno);
            close();
            return false;
        }
        slavePath = ptsname (fd_);
        slaveFd = ::open (slavePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (slaveFd < 0)
        {
            error = "cannot open " + slavePath + ": " + std::strerror (errno);
            close();
            return false;
        }
        makeRaw (slaveFd);
        makeRaw (fd_);
        return publish (error);
    }

    // COM<n>.pid names this process, so that once it has gone its link counts as stale (the
    // pseudo-terminal's number may be reused). Written beside and renamed over, so a name
    // planted there is replaced, never followed.
    static bool recordOwner (const std::filesystem::path& record, std::string& error)
    {
        const auto temporary = record.string() + "." + std::to_string (getpid());
        ::unlink (temporary.c_str());
        const int fd = ::open (temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        const auto text = std::to_string (getpid()) + "\n";
        const bool written = fd >= 0 && ::write (fd, text.data(), text.size()) == static_cast<ssize_t> (text.size());
        const bool closed = fd >= 0 && ::close (fd) == 0;
        if (written && closed && ::rename (temporary.c_str(), record.c_str()) == 0)
            return true;
        error = "cannot write " + record.string() + ": " + std::strerror (errno);
        ::unlink (temporary.c_str());
        return false;
    }

    // COM<n> -> /dev/pts/N, replaced atomically. A stale link of a killed run (to a pseudo-terminal)
    // is simply overwritten; a number that names a serial device stays that device's, present or not.
    bool publish (std::string& error)
    {
        namespace fs = std::filesystem;
        const fs::path folder = options.portsDir.empty() ? fs::path (xserial::defaultPortMapConfig().portFolder)
                                                         : fs::path (options.portsDir);
        std::error_code ec;
        fs::create_directories (folder, ec);
        const fs::path link = folder / ("COM" + std::to_string (options.port));
        const auto previous = fs::read_symlink (link, ec);
        if (! ec && previous.string().rfind ("/dev/pts/", 0) != 0)
        {
            error = link.string() + " names the device " + previous.string() + "; choose another --port, or free the number with zet-ports --forget "
                  + std::to_string (options.port);
            close();
            return false;
        }
        const auto record = xserial::ownerFileForPort (folder.string(), options.port);
        if (! recordOwner (record, error))
        {
            close();
            return false;
        }
        ownerFile = record;
        const fs::path temporary = folder / (".COM" + std::to_string (options.port) + "." + std::to_string (getpid()));
        fs::remove (temporary, ec);
        fs::create_symlink (slavePath, temporary, ec);
        if (! ec)
            fs::rename (temporary, link, ec);
        if (ec)
        {
            error = "cannot publish " + link.string() + ": " + ec.message();
            fs::remove (temporary, ec);
            close();
            return false;
        }
        linkPath = link.string();
        return true;
    }

    bool openDevice (std::string& error)
    {
        fd_ = ::open (options.device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (fd_ < 0)
        {
            error = "cannot open " + options.device + ": " + std::strerror (errno);
            return false;
        }
        makeRaw (fd_);
        if (! xserial::os::setBaudRate (fd_, 9000000))
            std::fprintf (stderr, "warning: %s does not take 9000000 baud; its current rate stays\n", options.device.c_str());
        slavePath = options.device;
        return true;
    }

    const SimulatorOptions& options;
    int fd_ = -1;
    int slaveFd = -1;
    std::string slavePath;
    std::string linkPath;
    std::string ownerFile;
};

int64_t localWallClockSeconds()
{
    const std::time_t now = std::time (nullptr);
    std::tm local {};
    localtime_r (&now, &local);
    return static_cast<int64_t> (now) + local.tm_gmtoff;
}

bool loadConfigurationFile (const std::string& path, TerminalModel& model, std::string& error)
{
    configfile::LoadedConfiguration loaded;
    juce::String message;
    if (! configfile::loadConfigurationFile (juce::File (path), loaded, message))
    {
        error = "cannot load " + path + ": " + message.toStdString();
        return false;
    }
    model.loadTable (loaded.records);
    return true;
}

// Paces output at the line's byte rate: a small bucket of credit that refills with time.
class LinePacer
{
public:
    explicit LinePacer (uint32_t bytesPerSecond) : rate (bytesPerSecond) {}

    std::size_t allowance (int64_t nowUs)
    {
        credit = std::min (burst, credit + static_cast<double> (nowUs - lastUs) * rate / 1e6);
        lastUs = nowUs;
        return credit < 1 ? 0 : static_cast<std::size_t> (credit);
    }
    void spend (std::size_t bytes) { credit -= static_cast<double> (bytes); }
    int64_t usUntil (std::size_t bytes) const { return static_cast<int64_t> ((static_cast<double> (bytes) - credit) * 1e6 / rate) + 1; }

private:
    static constexpr double burst = 4096;
    double rate;
    double credit = burst;
    int64_t lastUs = 0;
};

// The USB adapter between the line and the PC. Without a latency it hands every
// byte on as it comes; with one it holds what the line brought and hands it all
// on every latency milliseconds, as an adapter's latency timer does, holding at
// most `capacity` bytes (the line then waits, as for a full pty).
class Adapter
{
public:
    explicit Adapter (uint32_t latencyMs) : latency (latencyMs) {}

    bool holds() const { return latency != 0; }
    // Takes bytes from the line: how many it took. The first bytes held start the timer.
    std::size_t take (const uint8_t* bytes, std::size_t count, int64_t nowMs)
    {
        if (held.empty() && nextMs <= nowMs)
            nextMs = (nowMs / latency + 1) * latency;
        const std::size_t taken = std::min (count, capacity - std::min (capacity, held.size()));
        held.insert (held.end(), bytes, bytes + taken);
        return taken;
    }
    // Hands on what it holds when its timer runs out; false when the pty takes no more.
    bool handOn (int fd, int64_t nowMs)
    {
        if (held.empty() || nowMs < nextMs)
            return true;
        nextMs = (nowMs / latency + 1) * latency;
        const ssize_t written = ::write (fd, held.data(), held.size());
        if (written <= 0)
            return false;
        held.erase (held.begin(), held.begin() + written);
        return true;
    }
    // Microseconds until the timer runs out with bytes held; -1 when none are.
    int64_t usUntilHandOn (int64_t nowUs) const { return held.empty() ? -1 : std::max<int64_t> (0, nextMs * 1000 - nowUs); }
    void clear() { held.clear(); }

private:
    static constexpr std::size_t capacity = 65536;
    const int64_t latency;
    int64_t nextMs = 0;
    std::vector<uint8_t> held;
};

// Writes what is due and what the line and the pty (or the adapter) take; drops
// output while the line is down. Returns false when the pty takes no more (nobody drains it).
bool sendDue (SimulatorEngine& engine, Line& line, LinePacer& pacer, Adapter& adapter, int64_t nowUs)
{
    auto& queue = engine.output();
    if (! line.isOpen())
    {
        queue.clear();
        adapter.clear();
        return true;
    }
    while (! queue.empty() && queue.front().notBeforeMs * 1000 <= nowUs)
    {
        auto& chunk = queue.front().bytes;
        const std::size_t count = std::min (chunk.size(), pacer.allowance (nowUs));
        if (count == 0)
            return true;
        const ssize_t written = adapter.holds() ? static_cast<ssize_t> (adapter.take (chunk.data(), count, nowUs / 1000))
                                                : ::write (line.fd(), chunk.data(), count);
        if (written <= 0)
            return false; // the pty (or the adapter) is full (no reader) or the line failed: try again later
        pacer.spend (static_cast<std::size_t> (written));
        chunk.erase (chunk.begin(), chunk.begin() + written);
        if (chunk.empty())
            queue.pop_front();
    }
    return true;
}
} // namespace

int runTerminalSimulator (const SimulatorOptions& options)
{
    ModelSettings settings;
    settings.seed = options.seed;
    settings.steady = options.steady;
    settings.startTime = localWallClockSeconds();
    settings.journalInterval = options.journalInterval;
    settings.journalThreshold = options.journalThreshold;
    settings.journalLimit = options.journalLimit;
    settings.journalPrefill = options.journal;
    TerminalModel model (settings);

    std::string error;
    if (! options.configFile.empty() && ! loadConfigurationFile (options.configFile, model, error))
    {
        std::fprintf (stderr, "zet-terminal-sim: %s\n", error.c_str());
        return 2;
    }
    TraceWriter trace (options.traceFile);
    if (! options.traceFile.empty() && ! trace.isOpen())
    {
        std::fprintf (stderr, "zet-terminal-sim: cannot write %s\n", options.traceFile.c_str());
        return 2;
    }

    // SIGTERM, SIGINT and SIGHUP (its terminal window closed) are delivered only inside ppoll,
    // so a stop is never missed between checks, and every one removes the published link.
    sigset_t blocked, waiting;
    sigemptyset (&blocked);
    for (const int stopSignal : { SIGTERM, SIGINT, SIGHUP })
        sigaddset (&blocked, stopSignal);
    sigprocmask (SIG_BLOCK, &blocked, &waiting);
    struct sigaction action
    {};
    action.sa_handler = requestStop;
    for (const int stopSignal : { SIGTERM, SIGINT, SIGHUP })
    {
        sigdelset (&waiting, stopSignal);
        sigaction (stopSignal, &action, nullptr);
    }
    std::signal (SIGPIPE, SIG_IGN);

    Line line (options);
    if (! line.open (error))
    {
        std::fprintf (stderr, "zet-terminal-sim: %s\n", error.c_str());
        return 1;
    }
    std::printf ("zet-terminal-sim: %s -> %s\n", line.name().c_str(), line.device().c_str());
    std::fflush (stdout);

    SimulatorEngine engine (options, model, trace);
    engine.traceEvent (0, "line open " + line.name() + " -> " + line.device());
    LinePacer pacer (options.lineBytesPerSecond);
    Adapter adapter (options.timing.adapterLatencyMs);
    const auto start = std::chrono::steady_clock::now();
    auto elapsedUs = [&start] { return std::chrono::duration_cast<std::chrono::microseconds> (std::chrono::steady_clock::now() - start).count(); };
    bool hungUp = false;
    int64_t reopenAtMs = -1;
    int64_t nextSummaryMs = 1000;
    uint8_t input[4096];

    while (stopRequested == 0)
    {
        const int64_t nowUs = elapsedUs();
        const int64_t nowMs = nowUs / 1000;
        if (! hungUp && options.faults.hangupAfter >= 0 && nowMs >= options.faults.hangupAfter * 1000)
        {
            hungUp = true;
            line.close();
            reopenAtMs = nowMs + 1000;
            engine.traceEvent (nowMs, "hangup (fault)");
        }
        if (reopenAtMs >= 0 && nowMs >= reopenAtMs)
        {
            reopenAtMs = -1;
            if (! line.open (error))
            {
                std::fprintf (stderr, "zet-terminal-sim: %s\n", error.c_str());
                break;
            }
            engine.traceEvent (nowMs, "line open " + line.name() + " -> " + line.device());
        }
        engine.tick (nowMs);
        const bool lineTakes = sendDue (engine, line, pacer, adapter, nowUs);
        if (line.isOpen())
            adapter.handOn (line.fd(), nowMs); // a pty that takes nothing now gets the bytes at the next hand-on
        if (options.summary && nowMs >= nextSummaryMs)
        {
            std::printf ("%s\n", engine.summaryLine (nowMs).c_str());
            std::fflush (stdout);
            nextSummaryMs += 1000;
        }

        const bool outputDue = ! engine.output().empty() && engine.output().front().notBeforeMs <= nowMs;
        int64_t waitUs = 20000;
        if (! outputDue || lineTakes)
            waitUs = (engine.nextWakeMs (nowMs) - nowMs) * 1000;
        if (outputDue && lineTakes)
            waitUs = std::min (waitUs, pacer.usUntil (std::min<std::size_t> (engine.output().front().bytes.size(), 1024)));
        if (const int64_t handOnUs = adapter.usUntilHandOn (nowUs); handOnUs >= 0)
            waitUs = std::min (waitUs, handOnUs);
        waitUs = std::clamp<int64_t> (waitUs, 0, 20000);
        // A full pty is waited on (POLLOUT), not polled in a busy loop.
        pollfd watched { line.fd(), static_cast<short> (POLLIN | (outputDue && ! lineTakes ? POLLOUT : 0)), 0 };
        const timespec timeout { 0, static_cast<long> (waitUs * 1000) };
        const int ready = ppoll (&watched, line.isOpen() ? 1 : 0, &timeout, &waiting);
        if (ready > 0 && (watched.revents & POLLIN) != 0)
        {
            const ssize_t count = ::read (line.fd(), input, sizeof (input));
            if (count > 0)
                engine.received (input, static_cast<std::size_t> (count), elapsedUs() / 1000);
        }
    }
    engine.traceEvent (elapsedUs() / 1000, "stopped");
    line.close();
    return 0;
}
} // namespace zet::sim
