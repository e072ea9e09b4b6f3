// The serial port class on the Win32 layer, run under Wine against a pseudo-terminal.
//
// How the harness maps the port: tests/windows/serial-harness.sh starts
// tests/windows/serial_peer.py on the Linux side, which keeps a pseudo-terminal behind a
// fixed symbolic link, and maps COM<n> of the test's Wine prefix to that link
// (HKLM\Software\Wine\Ports, through scripts/windows/wine-env.sh map-port). Each
// SerialPeer the test makes is a fresh pseudo-terminal behind the link; the test talks
// to its master side over TCP (ZET_SERIAL_PEER_TCP) and opens the slave side as
// the COM port the peer names, with the Win32 calls.
//
// What Wine cannot show, and real Windows must: Wine applies no rate outside the usual
// table (9,000,000 baud is accepted but the line keeps its old rate), and it does not
// enforce share mode 0 (a second open of the same COM port succeeds).

#include "WineTestSupport.h"

#include "serial/xserial.h"
#include "support/Capture.h"
#include "support/Wait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
using namespace std::chrono_literals;
using zet::test::capturedOutput;
using zet::test::SerialPeer;
using zet::test::timeOf;

// No Wine prefix of the harness maps this number.
constexpr uint16_t missingPort = 9;

const char* const combinationLines =
    "Error opening port: Using five data bits with 2 stop bits - invalid combination,\r\n"
    "as well as 6, 7 or 8 data bits with 1.5 stop bits.\r\n";
const char* const dataBitsLine = "Error opening port: The number of data bits should be from 5 to 8 bits.\r\n";

std::vector<uint8_t> bytesOf (const std::string& text)
{
    return { text.begin(), text.end() };
}

class WinePort : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (peer.isConnected()) << "no serial peer: run the test through tests/windows/serial-harness.sh";
        ASSERT_NE (peer.comPort(), missingPort);
    }

    uint16_t linkedPort() const { return peer.comPort(); }

    SerialPeer peer;
};

class WinePortIo : public WinePort
{
protected:
    void SetUp() override
    {
        WinePort::SetUp();
        port = std::make_unique<xserial::ComPort> (linkedPort(), 115200, xserial::PARITY_NONE, 8, xserial::STOPBIT_ONE);
        ASSERT_TRUE (port->getStateComPort());
    }

    bool waitUntilWaiting (uint32_t count)
    {
        return zet::test::waitUntil ([&] { return port->bytesToRead() >= count; });
    }

    std::unique_ptr<xserial::ComPort> port;
};

// ---- Opening -------------------------------------------------------------------

struct Refusal
{
    const char* what;
    uint16_t port;
    int8_t dataBits;
    xserial::eStopBit stopBit;
    const char* diagnostic;
};

// Each refusal names its cause and leaves the device free for the next open.
TEST_F (WinePort, RefusedOpensGiveTheirDiagnosticAndLeaveTheDeviceFree)
{
    const Refusal refusals[] = {
        { "port 0", 0, 8, xserial::STOPBIT_ONE, "Error opening port: numComPort != COM0\r\n" },
        { "4 data bits", missingPort, 4, xserial::STOPBIT_ONE, dataBitsLine },
        { "9 data bits", missingPort, 9, xserial::STOPBIT_ONE, dataBitsLine },
        { "8 data bits, 1.5 stop bits", linkedPort(), 8, xserial::STOPBIT_ONE_AND_HALF, combinationLines },
        { "5 data bits, 2 stop bits", linkedPort(), 5, xserial::STOPBIT_TWO, combinationLines },
        { "no device", missingPort, 8, xserial::STOPBIT_ONE, "Error opening port\r\n" },
    };
    for (const auto& refusal : refusals)
    {
        SCOPED_TRACE (refusal.what);
        std::unique_ptr<xserial::ComPort> port;
        EXPECT_EQ (capturedOutput ([&] {
                       port = std::make_unique<xserial::ComPort> (refusal.port, 9600, xserial::PARITY_NONE,
                                                                  refusal.dataBits, refusal.stopBit);
                   }),
                   refusal.diagnostic);
        EXPECT_FALSE (port->getStateComPort());
        EXPECT_EQ (port->getNumComPort(), refusal.port);

        EXPECT_EQ (capturedOutput ([&] { EXPECT_TRUE (port->open (linkedPort())); }), "");
        EXPECT_EQ (port->getNumComPort(), linkedPort());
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

// A pseudo-terminal keeps the rate, the stop-bit flag and the odd flag as set (it forces
// 8 bits without parity), so those are read back from the line; flow control stays off.
TEST_F (WinePort, ValidCombinationsOpenWithTheirSettings)
{
    const Accepted cases[] = {
        { 5, xserial::STOPBIT_ONE_AND_HALF, xserial::PARITY_NONE, 9600, true, false },
        { 8, xserial::STOPBIT_TWO, xserial::PARITY_NONE, 115200, true, false },
        { 7, xserial::STOPBIT_ONE, xserial::PARITY_ODD, 19200, false, true },
        { 8, xserial::STOPBIT_ONE, xserial::PARITY_EVEN, 57600, false, false },
        { 6, xserial::STOPBIT_TWO, xserial::PARITY_MARK, 38400, true, true },
    };
    for (const auto& accepted : cases)
    {
        SCOPED_TRACE (std::to_string (accepted.dataBits) + " data bits at " + std::to_string (accepted.baud));
        std::unique_ptr<xserial::ComPort> port;
        EXPECT_EQ (capturedOutput ([&] {
                       port = std::make_unique<xserial::ComPort> (linkedPort(), accepted.baud, accepted.parity,
                                                                  accepted.dataBits, accepted.stopBit);
                   }),
                   "");
        EXPECT_TRUE (port->getStateComPort());
        const auto flags = peer.lineFlags();
        EXPECT_EQ (flags.rate, accepted.baud);
        EXPECT_EQ (flags.twoStopBits, accepted.twoStopBits);
        EXPECT_EQ (flags.oddParity, accepted.oddFlag);
        EXPECT_FALSE (flags.ctsFlow);
    }
}

// The constructor's arguments are not remembered: open(port) uses 9600 8N1.
TEST_F (WinePort, OpenWithPortAloneReopensAtTheDefaults)
{
    xserial::ComPort port (linkedPort(), 115200, xserial::PARITY_ODD, 8, xserial::STOPBIT_TWO);
    ASSERT_TRUE (port.getStateComPort());
    EXPECT_EQ (peer.lineFlags().rate, 115200u);

    EXPECT_TRUE (port.open (linkedPort()));
    const auto flags = peer.lineFlags();
    EXPECT_EQ (flags.rate, 9600u);
    EXPECT_FALSE (flags.twoStopBits);
    EXPECT_FALSE (flags.oddParity);

    EXPECT_TRUE (port.open (linkedPort(), 57600));
    EXPECT_EQ (peer.lineFlags().rate, 57600u);
}

TEST_F (WinePort, ThePortListHoldsTheMappedPort)
{
    std::vector<std::string> names { "stale" };
    xserial::ComPort::getListSerialPorts (names);
    EXPECT_NE (std::find (names.begin(), names.end(), "COM" + std::to_string (linkedPort())), names.end());
    for (const auto& name : names)
        EXPECT_TRUE (name.size() > 3 && name.find ("COM") != std::string::npos) << name;
}

// ---- Reading -------------------------------------------------------------------

TEST_F (WinePortIo, ReadWithNothingWaitingReturnsZeroAtOnceAndReadsEndByTheInterval)
{
    uint8_t buffer[16];
    int32_t result = -2;
    EXPECT_LT (timeOf ([&] { result = port->read (buffer, sizeof (buffer)); }), 1000ms);
    EXPECT_EQ (result, 0);

    ASSERT_TRUE (peer.writeAll ("abc"));
    ASSERT_TRUE (waitUntilWaiting (3));
    EXPECT_EQ (port->read (buffer, 0), 0);
    EXPECT_EQ (port->bytesToRead(), 3u);

    // A read ends when its count is there, and 100 ms after the last byte otherwise.
    EXPECT_EQ (port->read (buffer, 2), 2);
    EXPECT_EQ (port->bytesToRead(), 1u);
    EXPECT_GE (timeOf ([&] { result = port->read (buffer + 2, sizeof (buffer) - 2); }), 100ms);
    EXPECT_EQ (result, 1);
    EXPECT_EQ (std::string (buffer, buffer + 3), "abc");
}

struct Burst
{
    std::chrono::milliseconds gap;
    int32_t firstRead;
};

// A long pause cuts a burst, a 50 ms one does not. An attempt whose real timing on a
// loaded machine does not make the case is made again.
TEST_F (WinePortIo, IntervalTimeoutCutsAtGapsLongerThan100Ms)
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
                peer.writeAll ("0123456789");
                std::this_thread::sleep_for (burst.gap);
                secondSending = Clock::now();
                peer.writeAll ("abcdefghij");
                secondSent = Clock::now();
            });
            ASSERT_TRUE (waitUntilWaiting (1));
            const auto readStarted = Clock::now();
            uint8_t buffer[64];
            const int32_t first = port->read (buffer, 20);
            sender.join();
            madeTheCase = burst.firstRead == 10 ? secondSending - readStarted > 500ms : secondSent - firstSending < 90ms;
            if (first == 10)
            {
                ASSERT_TRUE (waitUntilWaiting (10));
                EXPECT_EQ (port->read (buffer + 10, 10), 10);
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

TEST_F (WinePortIo, LineAndWordReadingFollowTheirSeparators)
{
    ASSERT_TRUE (peer.writeAll ("AB\r\nC"));
    EXPECT_EQ (port->getLine(), "AB\r");
    ASSERT_TRUE (waitUntilWaiting (1));
    EXPECT_EQ (port->readByte(), 'C');

    ASSERT_TRUE (peer.writeAll (std::string ("  AB CD\n", 8)));
    EXPECT_EQ (port->getWord(), "AB");
    EXPECT_EQ (port->getWord(), "CD");

    ASSERT_TRUE (peer.writeAll (std::string ("\0X\nline two\n", 12)));
    EXPECT_EQ (port->getWord(), "");
    char character = 0;
    EXPECT_TRUE (*port >> character);
    EXPECT_EQ (character, 'X');
    EXPECT_EQ (port->getWord(), "");
    std::string line;
    EXPECT_TRUE (*port >> line);
    EXPECT_EQ (line, "line two");
}

// getLine waits for the rest of its line; the wait leaves the CPU to others.
TEST_F (WinePortIo, GetLineWaitsForTheRestOfTheLineWithoutBusyWaiting)
{
    std::thread sender ([&] {
        peer.writeAll ("par");
        std::this_thread::sleep_for (600ms);
        peer.writeAll ("tial\n");
    });
    const double cpuBefore = zet::test::currentThreadCpuSeconds();
    std::string line;
    const auto took = timeOf ([&] { line = port->getLine(); });
    const double cpuUsed = zet::test::currentThreadCpuSeconds() - cpuBefore;
    sender.join();
    EXPECT_EQ (line, "partial");
    ASSERT_GE (cpuBefore, 0.0) << "no thread times";
    EXPECT_GE (took, 500ms);
    EXPECT_LT (cpuUsed, 0.5 * std::chrono::duration<double> (took).count()) << "the wait kept a core busy";
}

// ---- Writing and purging ---------------------------------------------------------

struct Written
{
    const char* what;
    std::function<bool (xserial::ComPort&)> send;
    std::string bytes;
};

TEST_F (WinePortIo, WritingOperationsSendTheirBytes)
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
    };
    for (const auto& written : cases)
    {
        SCOPED_TRACE (written.what);
        EXPECT_EQ (capturedOutput ([&] { EXPECT_TRUE (written.send (*port)); }), "");
        EXPECT_EQ (peer.readUntilQuiet (100, 10000), bytesOf (written.bytes));
    }
}

// A frame-sized write and a write of many pieces arrive whole and in order.
TEST_F (WinePortIo, LargeWritesArriveWhole)
{
    std::string block (20000, '\0');
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<char> (i * 7);
    std::vector<uint8_t> received;
    std::thread receiver ([&] { received = peer.read (block.size(), 20000); });
    EXPECT_TRUE (port->write (block.data(), static_cast<uint32_t> (block.size())));
    receiver.join();
    EXPECT_EQ (received, bytesOf (block));
}

TEST_F (WinePortIo, PurgingDiscardsTheReceiveQueueOnly)
{
    const std::pair<const char*, std::function<void (xserial::ComPort&)>> purges[] = {
        { "flushRx", [] (xserial::ComPort& p) { p.flushRx(); } },
        { "flushRxAndTx", [] (xserial::ComPort& p) { p.flushRxAndTx(); } },
        { "flushTx", [] (xserial::ComPort& p) { p.flushTx(); } },
    };
    for (const auto& [name, purge] : purges)
    {
        SCOPED_TRACE (name);
        ASSERT_TRUE (peer.writeAll ("12345"));
        ASSERT_TRUE (waitUntilWaiting (5));
        EXPECT_EQ (capturedOutput ([&] { purge (*port); }), "");
        const bool receivePurged = std::string (name) != "flushTx";
        EXPECT_EQ (port->bytesToRead(), receivePurged ? 0u : 5u);
        port->flushRx();
    }
}

// A peer that stops reading fills the line; the write gives up after about a second
// without progress instead of hanging, and the port works again once the peer drains.
TEST_F (WinePortIo, WriteToAPeerThatStopsReadingFailsWithinTheBound)
{
    const std::vector<uint8_t> block (1 << 20, 0x55);
    std::string output;
    const auto took = timeOf ([&] {
        output = capturedOutput ([&] { EXPECT_FALSE (port->write (block.data(), static_cast<uint32_t> (block.size()))); });
    });
    EXPECT_EQ (output, "write error\r\n");
    EXPECT_GE (took, 900ms) << "it gives up only after a second without progress";
    EXPECT_LT (took, 15000ms) << "it gives up instead of hanging";

    peer.readUntilQuiet (200, 20000);
    EXPECT_TRUE (port->write ("y", 1));
    EXPECT_EQ (peer.read (1, 10000), bytesOf ("y"));
}

// The peer going away turns into failures with diagnostics; the object stays "open"
// until its owner closes it.
TEST_F (WinePortIo, PeerHangUpMakesReadAndWriteFail)
{
    ASSERT_TRUE (peer.hangUp());
    uint8_t buffer[8];
    EXPECT_EQ (capturedOutput ([&] { EXPECT_EQ (port->read (buffer, sizeof (buffer)), -1); }), "read error\r\n");
    EXPECT_EQ (capturedOutput ([&] { EXPECT_FALSE (port->write ("x", 1)); }), "write error\r\n");
    EXPECT_EQ (capturedOutput ([&] { EXPECT_EQ (port->readByte(), 0); }), "read error\r\n");
    EXPECT_EQ (capturedOutput ([&] { EXPECT_EQ (port->getLine(), ""); }), "read error\r\n");
    EXPECT_EQ (port->bytesToRead(), 0u);
    EXPECT_TRUE (port->getStateComPort());
}
} // namespace
