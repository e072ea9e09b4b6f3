// How long one dispatcher cycle holds the message thread, and how fast a drain
// scans bytes, against the line's 900,000 bytes a second.
#include "link/FrameDispatcher.h"
#include "link/Setting.h"
#include "serial/xserial.h"
#include "support/Pty.h"
#include "support/Simulator.h"
#include "wire/Protocol.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
constexpr double lineBytesPerSecond = 900000.0;

// One iteration = one cycle of the dispatcher thread: 10 ms wait, then a drain.
// The reported time is the drain alone, which holds the message thread.
void DispatcherCycleAtLineRate (benchmark::State& state)
{
    // The simulator sending as fast as the line allows.
    zet::test::SimulatedTerminal terminal ({ "--rate", "0" });
    if (! terminal.simulator.start())
    {
        state.SkipWithError ("the simulator did not start");
        return;
    }
    auto session = std::make_unique<Settings>();
    session->comPortNumber = 1;
    FrameDispatcher dispatcher;
    std::vector<uint8_t> payloadBuffer (65536);
    uint8_t image[configurationImageSize];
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
    state.counters["line_share"] = static_cast<double> (images) * (frameHeaderSize + configurationImageSize) / seconds / lineBytesPerSecond;
    state.counters["bad_images"] = static_cast<double> (badImages);
}
BENCHMARK (DispatcherCycleAtLineRate)->UseManualTime()->Iterations (500)->Unit (benchmark::kMillisecond);

// A silent peer: a pseudo-terminal published as COM2, so that a drain's reads find
// an open port with nothing waiting (and the port layer prints no diagnostics).
struct SilentLine
{
    SilentLine() { fs::create_symlink (pty.slavePath(), fs::path (sandbox.portsDir()) / "COM2"); }

    zet::test::PortSandbox sandbox;
    zet::test::Pty pty;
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
    zet::test::SimulatedTerminal terminal ({ "--rate", "0" });
    const bool started = terminal.simulator.start();
    xserial::ComPort port (1, 9000000, xserial::eParity (2), 8, xserial::eStopBit (0));
    if (! started || ! port.getStateComPort())
    {
        state.SkipWithError ("no port");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize (port.bytesToRead());
}
BENCHMARK (PortWaitingCountQuery)->Iterations (200000);
} // namespace
