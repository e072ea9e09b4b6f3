// How long one dispatcher cycle holds the message thread, and how fast a drain
// scans bytes, against the line's 900,000 bytes a second.
#include "link/FrameDispatcher.h"
#include "link/Protocol.h"
#include "link/Setting.h"
#include "serial/PortMap.h"
#include "serial/xserial.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <csignal>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace
{
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
constexpr double lineBytesPerSecond = 900000.0;

// The simulator as a child process on COM1 of a private port folder, sending as fast as the line allows.
class SimulatorAtLineRate
{
public:
    SimulatorAtLineRate()
    {
        root = fs::temp_directory_path() / ("zet-bench-" + std::to_string (getpid()));
        for (const char* sub : { "ports", "sys", "dev" })
            fs::create_directories (root / sub);
        xserial::setPortMapConfig ({ (root / "ports").string(), (root / "sys").string(), (root / "dev").string() });
        std::vector<std::string> arguments { ZET_BINARY_DIR "/zet-terminal-sim", "--ports-dir", (root / "ports").string(), "--rate", "0" };
        std::vector<char*> argv;
        for (auto& a : arguments)
            argv.push_back (a.data());
        argv.push_back (nullptr);
        if (posix_spawn (&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
            child = -1;
        const auto deadline = Clock::now() + std::chrono::seconds (10);
        while (child > 0 && ! fs::exists (root / "ports" / "COM1") && Clock::now() < deadline)
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }

    ~SimulatorAtLineRate()
    {
        if (child > 0)
        {
            kill (child, SIGTERM);
            waitpid (child, nullptr, 0);
        }
        std::error_code ec;
        fs::remove_all (root, ec);
    }

    bool ready() const { return child > 0 && fs::exists (root / "ports" / "COM1"); }

private:
    fs::path root;
    pid_t child = -1;
};

// One iteration = one cycle of the dispatcher thread: 10 ms wait, then a drain.
// The reported time is the drain alone, which runs under the message-manager lock.
void DispatcherCycleAtLineRate (benchmark::State& state)
{
    SimulatorAtLineRate simulator;
    if (! simulator.ready())
    {
        state.SkipWithError ("the simulator did not start");
        return;
    }
    auto session = std::make_unique<Settings>();
    session->comPortNumber = 1;
    FrameDispatcher dispatcher;
    std::vector<uint8_t> payloadBuffer (65536);
    uint8_t image[configurationPayloadSize];
    double longest = 0, total = 0;
    uint64_t images = 0, badImages = 0;
    const auto started = Clock::now();

    for (auto _ : state)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
        const auto begin = Clock::now();
        dispatcher.dispatchInputStream (*session, payloadBuffer.data());
        const double held = std::chrono::duration<double> (Clock::now() - begin).count();
        state.SetIterationTime (held);
        longest = std::max (longest, held);
        total += held;
        while (session->configStream.readBlock (image, sizeof (image)) == sizeof (image))
        {
            ++images;
            badImages += payloadCrcMatches (image, sizeof (image)) ? 0 : 1;
        }
    }
    const double seconds = std::chrono::duration<double> (Clock::now() - started).count();
    state.counters["max_hold_ms"] = longest * 1000;
    state.counters["mean_hold_ms"] = total * 1000 / static_cast<double> (state.iterations());
    state.counters["images_per_s"] = static_cast<double> (images) / seconds;
    state.counters["line_share"] = static_cast<double> (images) * (frameHeaderSize + configurationPayloadSize) / seconds / lineBytesPerSecond;
    state.counters["bad_images"] = static_cast<double> (badImages);
}
BENCHMARK (DispatcherCycleAtLineRate)->UseManualTime()->Iterations (500)->Unit (benchmark::kMillisecond);

// A silent peer: a pseudo-terminal published as COM2, so that a drain's reads find
// an open port with nothing waiting (and the port layer prints no diagnostics).
class SilentLine
{
public:
    SilentLine()
    {
        master = posix_openpt (O_RDWR | O_NOCTTY);
        if (master < 0 || grantpt (master) != 0 || unlockpt (master) != 0)
            return;
        root = fs::temp_directory_path() / ("zet-bench-silent-" + std::to_string (getpid()));
        for (const char* sub : { "ports", "sys", "dev" })
            fs::create_directories (root / sub);
        fs::create_symlink (ptsname (master), root / "ports" / "COM2");
        xserial::setPortMapConfig ({ (root / "ports").string(), (root / "sys").string(), (root / "dev").string() });
    }
    ~SilentLine()
    {
        if (master >= 0)
            close (master);
        std::error_code ec;
        fs::remove_all (root, ec);
    }

private:
    int master = -1;
    fs::path root;
};

// A drain over bytes that all have to pass the window: garbage, or a stream of
// headers that are all dropped. Reported as bytes scanned per second.
void DrainScan (benchmark::State& state)
{
    std::vector<uint8_t> bytes (60000);
    if (state.range (0) == 0)
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<uint8_t> (i * 7 + 3);
    else
        for (std::size_t i = 0; i + 4 <= bytes.size(); i += 4)
            std::copy_n (std::begin ({ 0xFF, 0xAA, 0x55, 0x02 }), 4, bytes.begin() + static_cast<std::ptrdiff_t> (i));
    SilentLine line;
    auto session = std::make_unique<Settings>();
    session->comPortNumber = 2;
    FrameDispatcher dispatcher;
    std::vector<uint8_t> payloadBuffer (65536);
    for (auto _ : state)
    {
        session->rxStream.writeBuff (bytes.data(), static_cast<uint32_t> (bytes.size()));
        session->configStream.discardAll();
        dispatcher.dispatchInputStream (*session, payloadBuffer.data());
    }
    state.SetBytesProcessed (static_cast<int64_t> (state.iterations()) * static_cast<int64_t> (bytes.size()));
    state.SetLabel (state.range (0) == 0 ? "garbage" : "a header every 4 bytes, of a type nobody routes");
}
BENCHMARK (DrainScan)->Arg (0)->Arg (1);

// What asking the port for its waiting count costs, the reason a drain does not ask it per byte.
void PortWaitingCountQuery (benchmark::State& state)
{
    SimulatorAtLineRate simulator;
    xserial::ComPort port (1, 9000000, xserial::eParity (2), 8, xserial::eStopBit (0));
    if (! simulator.ready() || ! port.getStateComPort())
    {
        state.SkipWithError ("no port");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize (port.bytesToRead());
}
BENCHMARK (PortWaitingCountQuery)->Iterations (200000);
} // namespace
