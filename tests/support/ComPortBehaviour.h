#pragma once

// What the serial port class does the same on every layer, checked once for the Linux
// tests (whose peer is the master side of a pseudo-terminal) and the Windows tests under
// Wine (whose peer is a client of tests/windows/serial_peer.py). A peer is any type with
//   bool writeAll (const std::string& bytes)
//   std::vector<uint8_t> readUntilQuiet (int quietMs, int timeoutMs)
//   std::vector<uint8_t> read (size_t count, int timeoutMs)
// Each check runs inside the calling test and reports through its expectations.

#include "serial/xserial.h"
#include "support/Capture.h"
#include "support/LineFlags.h"
#include "support/Wait.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace zet::test
{
// CPU time the calling thread has used, in seconds; negative when it cannot be told
// (each platform's test support defines it).
double currentThreadCpuSeconds();

namespace comport
{
using namespace std::chrono_literals;

const char* const combinationLines =
    "Error opening port: Using five data bits with 2 stop bits - invalid combination,\r\n"
    "as well as 6, 7 or 8 data bits with 1.5 stop bits.\r\n";
const char* const dataBitsLine = "Error opening port: The number of data bits should be from 5 to 8 bits.\r\n";

inline std::vector<uint8_t> bytesOf (const std::string& text)
{
    return { text.begin(), text.end() };
}

// Polls the port's input count until `count` bytes wait (bounded).
inline bool waitUntilWaiting (xserial::ComPort& port, uint32_t count)
{
    return waitUntil ([&] { return port.bytesToRead() >= count; });
}

// ---- Opening -------------------------------------------------------------------

struct Refusal
{
    const char* what;
    uint16_t port;
    uint32_t baud;
    int8_t dataBits;
    xserial::eStopBit stopBit;
    const char* diagnostic;
};

// Each refusal names its cause and leaves the device free: the same object then opens `linkedPort`.
template <size_t count>
void checkRefusals (const Refusal (&refusals)[count], uint16_t linkedPort)
{
    for (const auto& refusal : refusals)
    {
        SCOPED_TRACE (refusal.what);
        std::unique_ptr<xserial::ComPort> port;
        EXPECT_EQ (capturedOutput ([&] {
                       port = std::make_unique<xserial::ComPort> (refusal.port, refusal.baud, xserial::PARITY_NONE,
                                                                  refusal.dataBits, refusal.stopBit);
                   }),
                   refusal.diagnostic);
        EXPECT_FALSE (port->getStateComPort());
        EXPECT_EQ (port->getNumComPort(), refusal.port);

        EXPECT_EQ (capturedOutput ([&] { EXPECT_TRUE (port->open (linkedPort)); }), "");
        EXPECT_EQ (port->getNumComPort(), linkedPort);
    }
}

struct Accepted
{
    int8_t dataBits;
    xserial::eStopBit stopBit;
    xserial::eParity parity;
    uint32_t baud;
    bool twoStopBits;
    bool oddFlag;
};

// Each combination opens quietly; `lineFlags()` reads back what the line got. Flow control stays off.
template <size_t count>
void checkAcceptedOpens (const Accepted (&cases)[count], uint16_t linkedPort, const std::function<LineFlags()>& lineFlags)
{
    for (const auto& accepted : cases)
    {
        SCOPED_TRACE (std::to_string (accepted.dataBits) + " data bits at " + std::to_string (accepted.baud));
        std::unique_ptr<xserial::ComPort> port;
        EXPECT_EQ (capturedOutput ([&] {
                       port = std::make_unique<xserial::ComPort> (linkedPort, accepted.baud, accepted.parity,
                                                                  accepted.dataBits, accepted.stopBit);
                   }),
                   "");
        EXPECT_TRUE (port->getStateComPort());
        const auto flags = lineFlags();
        EXPECT_EQ (flags.rate, accepted.baud);
        EXPECT_EQ (flags.twoStopBits, accepted.twoStopBits);
        EXPECT_EQ (flags.oddParity, accepted.oddFlag);
        EXPECT_FALSE (flags.ctsFlow);
    }
}

// ---- Reading -------------------------------------------------------------------

// A read ends when its count is there, and 100 ms after the last byte otherwise; a read
// of nothing returns 0 at once.
template <typename Peer>
void checkReadsEndByCountOrInterval (xserial::ComPort& port, Peer& peer)
{
    ASSERT_TRUE (peer.writeAll (std::string ("abc")));
    ASSERT_TRUE (waitUntilWaiting (port, 3));
    uint8_t buffer[16];
    EXPECT_EQ (port.read (buffer, 0), 0);
    EXPECT_EQ (port.bytesToRead(), 3u);

    EXPECT_EQ (port.read (buffer, 2), 2);
    EXPECT_EQ (port.bytesToRead(), 1u);
    int32_t result = -2;
    EXPECT_GE (timeOf ([&] { result = port.read (buffer + 2, sizeof (buffer) - 2); }), 100ms);
    EXPECT_EQ (result, 1);
    EXPECT_EQ (std::string (buffer, buffer + 3), "abc");
}

struct Burst
{
    std::chrono::milliseconds gap;
    int32_t firstRead;
};

// A read ends when 100 ms pass without a byte: a long pause cuts the burst, a 50 ms one
// does not. On a loaded machine the pause the peer really makes, and the moment the read
// starts, drift: an attempt whose real timing does not make the case is made again.
template <typename Peer>
void checkIntervalTimeoutCutsAtLongGaps (xserial::ComPort& port, Peer& peer)
{
    using Clock = std::chrono::steady_clock;
    for (const auto& burst : { Burst { 1000ms, 10 }, Burst { 50ms, 20 } })
    {
        SCOPED_TRACE (std::to_string (burst.gap.count()) + " ms gap");
        bool madeTheCase = false;
        for (int attempt = 0; attempt < 10 && ! madeTheCase; ++attempt)
        {
            Clock::time_point firstSending, secondSending, secondSent;
            std::thread sender ([&] {
                firstSending = Clock::now();
                peer.writeAll (std::string ("0123456789"));
                std::this_thread::sleep_for (burst.gap);
                secondSending = Clock::now();
                peer.writeAll (std::string ("abcdefghij"));
                secondSent = Clock::now();
            });
            ASSERT_TRUE (waitUntilWaiting (port, 1));
            const auto readStarted = Clock::now();
            uint8_t buffer[64];
            const int32_t first = port.read (buffer, 20);
            sender.join();
            // A cut needs the read waiting well before the second half comes; no cut needs a real pause under 100 ms.
            madeTheCase = burst.firstRead == 10 ? secondSending - readStarted > 500ms : secondSent - firstSending < 90ms;
            if (first == 10)
            {
                ASSERT_TRUE (waitUntilWaiting (port, 10));
                EXPECT_EQ (port.read (buffer + 10, 10), 10);
            }
            EXPECT_EQ (std::string (buffer, buffer + 20), "0123456789abcdefghij");
            if (madeTheCase)
            {
                EXPECT_EQ (first, burst.firstRead);
            }
        }
        EXPECT_TRUE (madeTheCase) << "the machine was too busy to make the case in ten attempts";
    }
}

template <typename Peer>
void checkLineAndWordReading (xserial::ComPort& port, Peer& peer)
{
    ASSERT_TRUE (peer.writeAll (std::string ("AB\r\nC")));
    EXPECT_EQ (port.getLine(), "AB\r");
    ASSERT_TRUE (waitUntilWaiting (port, 1));
    EXPECT_EQ (port.bytesToRead(), 1u);
    EXPECT_EQ (port.readByte(), 'C');

    ASSERT_TRUE (peer.writeAll (std::string ("  AB CD\n", 8)));
    EXPECT_EQ (port.getWord(), "AB");
    EXPECT_EQ (port.getWord(), "CD");

    ASSERT_TRUE (peer.writeAll (std::string ("\0X\nline two\n", 12)));
    EXPECT_EQ (port.getWord(), "");
    char character = 0;
    EXPECT_TRUE (port >> character);
    EXPECT_EQ (character, 'X');
    EXPECT_EQ (port.getWord(), "");
    std::string line;
    EXPECT_TRUE (port >> line);
    EXPECT_EQ (line, "line two");
}

// getLine waits for the rest of a line that comes in two pieces, and the wait leaves the CPU to others.
template <typename Peer>
void checkGetLineWaitsForTheRestOfTheLine (xserial::ComPort& port, Peer& peer)
{
    constexpr auto pause = 600ms;
    std::thread sender ([&] {
        peer.writeAll (std::string ("par"));
        std::this_thread::sleep_for (pause);
        peer.writeAll (std::string ("tial\n"));
    });
    const double cpuBefore = currentThreadCpuSeconds();
    std::string line;
    const auto took = timeOf ([&] { line = port.getLine(); });
    const double cpuUsed = currentThreadCpuSeconds() - cpuBefore;
    sender.join();
    EXPECT_EQ (line, "partial");
    ASSERT_GE (cpuBefore, 0.0) << "no thread times";
    EXPECT_GE (took, pause - 100ms);
    EXPECT_LT (cpuUsed, 0.5 * std::chrono::duration<double> (took).count()) << "the wait kept a core busy";
}

// ---- Writing and purging ---------------------------------------------------------

struct Written
{
    const char* what;
    std::function<bool (xserial::ComPort&)> send;
    std::string bytes;
};

// Each writing operation sends exactly its bytes, quietly; the peer takes everything
// until its line has been quiet for `quietMs`.
template <typename Peer>
void checkWritingOperations (xserial::ComPort& port, Peer& peer, int quietMs)
{
    const std::string withZero ("a\0b", 3);
    std::stringstream stream;
    stream << "ab" << 1;
    const Written cases[] = {
        { "bytes", [] (xserial::ComPort& p) { return p.write ("\x01\x02\xff", 3); }, "\x01\x02\xff" },
        { "double", [] (xserial::ComPort& p) { return p << 1.5; }, "1.500000" },
        { "float", [] (xserial::ComPort& p) { return p << 0.25f; }, "0.250000" },
        { "integer", [] (xserial::ComPort& p) { return p << int32_t (-7); }, "-7" },
        { "character", [] (xserial::ComPort& p) { return p << 'x'; }, "x" },
        { "text", [] (xserial::ComPort& p) { return p << std::string ("hello"); }, "hello" },
        { "stream", [&] (xserial::ComPort& p) { return p << stream; }, "ab1" },
        { "text object", [&] (xserial::ComPort& p) { return p.print (&withZero); }, withZero },
        { "zero-terminated", [] (xserial::ComPort& p) { return p.print ("zero\0ignored"); }, "zero" },
        { "null text", [] (xserial::ComPort& p) { return p.print (static_cast<const char*> (nullptr)); }, "" },
    };
    for (const auto& written : cases)
    {
        SCOPED_TRACE (written.what);
        EXPECT_EQ (capturedOutput ([&] { EXPECT_TRUE (written.send (port)); }), "");
        // Where nothing is due, a second is enough to catch stray bytes (a peer may wait out its whole time-out for a first byte).
        const int timeoutMs = written.bytes.empty() ? 1000 : patientMs;
        EXPECT_EQ (peer.readUntilQuiet (quietMs, timeoutMs), bytesOf (written.bytes));
    }
}

// flushRx and flushRxAndTx empty the receive queue; flushTx leaves it.
template <typename Peer>
void checkPurgingDiscardsTheReceiveQueueOnly (xserial::ComPort& port, Peer& peer)
{
    const std::pair<const char*, std::function<void (xserial::ComPort&)>> purges[] = {
        { "flushRx", [] (xserial::ComPort& p) { p.flushRx(); } },
        { "flushRxAndTx", [] (xserial::ComPort& p) { p.flushRxAndTx(); } },
        { "flushTx", [] (xserial::ComPort& p) { p.flushTx(); } },
    };
    for (const auto& [name, purge] : purges)
    {
        SCOPED_TRACE (name);
        ASSERT_TRUE (peer.writeAll (std::string ("12345")));
        ASSERT_TRUE (waitUntilWaiting (port, 5));
        EXPECT_EQ (capturedOutput ([&] { purge (port); }), "");
        const bool receivePurged = std::string (name) != "flushTx";
        EXPECT_EQ (port.bytesToRead(), receivePurged ? 0u : 5u);
        port.flushRx();
    }
}

// ---- The peer failing ------------------------------------------------------------

// Once the peer has hung up, reads and writes fail with their diagnostics; the object
// stays "open" until its owner closes it.
inline void checkFailuresAfterHangUp (xserial::ComPort& port)
{
    uint8_t buffer[8];
    EXPECT_EQ (capturedOutput ([&] { EXPECT_EQ (port.read (buffer, sizeof (buffer)), -1); }), "read error\r\n");
    EXPECT_EQ (capturedOutput ([&] { EXPECT_FALSE (port.write ("x", 1)); }), "write error\r\n");
    EXPECT_EQ (capturedOutput ([&] { EXPECT_EQ (port.readByte(), 0); }), "read error\r\n");
    EXPECT_EQ (capturedOutput ([&] { EXPECT_EQ (port.getLine(), ""); }), "read error\r\n");
    EXPECT_EQ (port.bytesToRead(), 0u);
    EXPECT_TRUE (port.getStateComPort());
}

// How long a layer may take over the checks of a peer that stops reading.
struct StalledPeerBounds
{
    std::chrono::milliseconds giveUpWithin; // the failing write, on this layer's loaded machine
    int drainQuietMs;                       // the quiet that tells the peer has taken all the line held
    int drainTimeoutMs;
};

// A peer that stops reading fills the line; the write gives up after about a second
// without progress instead of hanging, and the port works again once the peer drains.
template <typename Peer>
void checkWriteToAStalledPeerFails (xserial::ComPort& port, Peer& peer, const StalledPeerBounds& bounds)
{
    const std::vector<uint8_t> block (1 << 20, 0x55);
    std::string output;
    const auto took = timeOf ([&] {
        output = capturedOutput ([&] { EXPECT_FALSE (port.write (block.data(), static_cast<uint32_t> (block.size()))); });
    });
    EXPECT_EQ (output, "write error\r\n");
    EXPECT_GE (took, 900ms) << "it gives up only after a second without progress";
    EXPECT_LT (took, bounds.giveUpWithin) << "it gives up instead of hanging";

    peer.readUntilQuiet (bounds.drainQuietMs, bounds.drainTimeoutMs);
    EXPECT_TRUE (port.write ("y", 1));
    EXPECT_EQ (peer.read (1, patientMs), bytesOf ("y"));
}
} // namespace comport
} // namespace zet::test
