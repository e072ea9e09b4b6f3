#include "SerialTestSupport.h"

#include "serial/xserial.h"
#include "support/Pty.h"
#include "support/Wait.h"

#include <gtest/gtest.h>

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
using zet::test::PortMapSandbox;
using zet::test::Pty;
using zet::test::timeOf;

constexpr uint16_t linkedPort = 7;

std::vector<uint8_t> bytesOf (const std::string& text)
{
    return { text.begin(), text.end() };
}

class ComPortIo : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (pty.isOpen());
        sandbox.linkPort (linkedPort, pty.slavePath());
        port = std::make_unique<xserial::ComPort> (linkedPort, 9000000, xserial::PARITY_NONE, 8, xserial::STOPBIT_ONE);
        ASSERT_TRUE (port->getStateComPort());
    }

    // Polls the port's input count until `count` bytes wait (bounded).
    bool waitUntilWaiting (uint32_t count)
    {
        return zet::test::waitUntil ([&] { return port->bytesToRead() >= count; });
    }

    PortMapSandbox sandbox;
    Pty pty;
    std::unique_ptr<xserial::ComPort> port;
};

TEST_F (ComPortIo, ReadWithNothingWaitingReturnsZeroAtOnce)
{
    uint8_t buffer[16];
    int32_t result = -2;
    {
        // Should the read wait for input, the peer's byte after 3 s ends the wait and the result shows it.
        std::atomic<bool> returned { false };
        std::thread rescue ([&] {
            if (! zet::test::waitUntil ([&] { return returned.load(); }, 3000))
                pty.writeAll ("!");
        });
        result = port->read (buffer, sizeof (buffer));
        returned = true;
        rescue.join();
    }
    EXPECT_EQ (result, 0) << "the read waited for input";
    port->flushRx();

    ASSERT_TRUE (pty.writeAll ("abc"));
    ASSERT_TRUE (waitUntilWaiting (3));
    EXPECT_EQ (port->read (buffer, 0), 0);
    EXPECT_EQ (port->bytesToRead(), 3u);

    // A read ends when its count is there, and 100 ms after the last byte otherwise.
    result = port->read (buffer, 2);
    EXPECT_EQ (result, 2);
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

// A read ends when 100 ms pass without a byte: a long pause cuts the burst, a 50 ms one
// does not. On a loaded machine the pause the peer really makes, and the moment the read
// starts, drift: an attempt whose real timing does not make the case is made again.
TEST_F (ComPortIo, IntervalTimeoutCutsAtGapsLongerThan100Ms)
{
    using Clock = std::chrono::steady_clock;
    for (const auto& burst : { Burst { 1000ms, 10 }, Burst { 50ms, 20 } })
    {
        SCOPED_TRACE (std::to_string (burst.gap.count()) + " ms gap");
        bool madeTheCase = false;
        for (int attempt = 0; attempt < 10 && ! madeTheCase; ++attempt)
        {
            Clock::time_point firstSending, secondSending, secondSent;
            std::thread peer ([&] {
                firstSending = Clock::now();
                pty.writeAll ("0123456789");
                std::this_thread::sleep_for (burst.gap);
                secondSending = Clock::now();
                pty.writeAll ("abcdefghij");
                secondSent = Clock::now();
            });
            ASSERT_TRUE (waitUntilWaiting (1));
            const auto readStarted = Clock::now();
            uint8_t buffer[64];
            const int32_t first = port->read (buffer, 20);
            peer.join();
            // A cut needs the read waiting well before the second half comes; no cut needs a real pause under 100 ms.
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

// More than a pseudo-terminal reports waiting (at most 4095) arrives in one read.
TEST_F (ComPortIo, OneReadTakesALargeBurstWhole)
{
    std::vector<uint8_t> sent (10000);
    for (size_t i = 0; i < sent.size(); ++i)
        sent[i] = static_cast<uint8_t> (i * 7);
    std::thread peer ([&] { pty.writeAll (sent.data(), sent.size()); });
    ASSERT_TRUE (waitUntilWaiting (1));
    std::vector<uint8_t> received (sent.size());
    const int32_t count = port->read (received.data(), static_cast<uint32_t> (received.size()));
    peer.join();
    EXPECT_EQ (count, static_cast<int32_t> (sent.size()));
    EXPECT_EQ (received, sent);
}

TEST_F (ComPortIo, LineAndWordReadingFollowTheirSeparators)
{
    ASSERT_TRUE (pty.writeAll (std::string ("AB\r\nC")));
    EXPECT_EQ (port->getLine(), "AB\r");
    ASSERT_TRUE (waitUntilWaiting (1));
    EXPECT_EQ (port->bytesToRead(), 1u);
    EXPECT_EQ (port->readByte(), 'C');

    ASSERT_TRUE (pty.writeAll (std::string ("  AB CD\n", 8)));
    EXPECT_EQ (port->getWord(), "AB");
    EXPECT_EQ (port->getWord(), "CD");

    ASSERT_TRUE (pty.writeAll (std::string ("\0X\nline two\n", 12)));
    EXPECT_EQ (port->getWord(), "");
    char character = 0;
    EXPECT_TRUE (*port >> character);
    EXPECT_EQ (character, 'X');
    EXPECT_EQ (port->getWord(), "");
    std::string line;
    EXPECT_TRUE (*port >> line);
    EXPECT_EQ (line, "line two");
}

// getLine waits for its line feed with poll: a line that comes in pieces is joined.
TEST_F (ComPortIo, GetLineWaitsForTheRestOfTheLine)
{
    std::thread peer ([&] {
        pty.writeAll ("par");
        std::this_thread::sleep_for (150ms);
        pty.writeAll ("tial\n");
    });
    const auto line = port->getLine();
    peer.join();
    EXPECT_EQ (line, "partial");
}

struct Written
{
    const char* what;
    std::function<bool (xserial::ComPort&)> send;
    std::string bytes;
};

TEST_F (ComPortIo, WritingOperationsSendTheirBytes)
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
        EXPECT_EQ (capturedOutput ([&] { EXPECT_TRUE (written.send (*port)); }), "");
        EXPECT_EQ (pty.readUntilQuiet (30, 10000), bytesOf (written.bytes));
    }
}

TEST_F (ComPortIo, PurgingDiscardsTheReceiveQueueOnly)
{
    const std::pair<const char*, std::function<void (xserial::ComPort&)>> purges[] = {
        { "flushRx", [] (xserial::ComPort& p) { p.flushRx(); } },
        { "flushRxAndTx", [] (xserial::ComPort& p) { p.flushRxAndTx(); } },
        { "flushTx", [] (xserial::ComPort& p) { p.flushTx(); } },
    };
    for (const auto& [name, purge] : purges)
    {
        SCOPED_TRACE (name);
        ASSERT_TRUE (pty.writeAll ("12345"));
        ASSERT_TRUE (waitUntilWaiting (5));
        EXPECT_EQ (capturedOutput ([&] { purge (*port); }), "");
        const bool receivePurged = std::string (name) != "flushTx";
        EXPECT_EQ (port->bytesToRead(), receivePurged ? 0u : 5u);
        port->flushRx();
    }
}

struct ClosedCall
{
    const char* what;
    std::function<bool (xserial::ComPort&)> call; // true when the result is the closed-port value
    const char* diagnostic;
};

TEST_F (ComPortIo, EveryOperationOnAClosedPortFailsQuietlyOrWithItsLine)
{
    port->close();
    const char* const notOpen = "com port is not open!\r\n";
    uint8_t buffer[4] {};
    const std::string text = "t";
    const ClosedCall calls[] = {
        { "write", [] (xserial::ComPort& p) { return ! p.write ("x", 1); }, notOpen },
        { "read", [&] (xserial::ComPort& p) { return p.read (buffer, 4) == 0; }, notOpen },
        { "bytesToRead", [] (xserial::ComPort& p) { return p.bytesToRead() == 0; }, notOpen },
        { "readByte", [] (xserial::ComPort& p) { return p.readByte() == 0; }, notOpen },
        { "getLine", [] (xserial::ComPort& p) { return p.getLine().empty(); }, notOpen },
        { "getWord", [] (xserial::ComPort& p) { return p.getWord().empty(); }, notOpen },
        { "print text", [&] (xserial::ComPort& p) { return ! p.print (&text); }, notOpen },
        { "print string", [] (xserial::ComPort& p) { return ! p.print ("s"); }, notOpen },
        { "<< double", [] (xserial::ComPort& p) { return ! (p << 2.0); }, notOpen },
        { "<< integer", [] (xserial::ComPort& p) { return ! (p << int32_t (3)); }, notOpen },
        { ">> character", [] (xserial::ComPort& p) { char c = 'q'; return (p >> c) && c == 0; }, notOpen },
        { ">> text", [] (xserial::ComPort& p) { std::string s = "q"; return (p >> s) && s.empty(); }, notOpen },
        { "flushRxAndTx", [] (xserial::ComPort& p) { p.flushRxAndTx(); return true; }, "" },
        { "close", [] (xserial::ComPort& p) { p.close(); return ! p.getStateComPort(); }, "" },
    };
    for (const auto& closed : calls)
    {
        SCOPED_TRACE (closed.what);
        EXPECT_EQ (capturedOutput ([&] { EXPECT_TRUE (closed.call (*port)); }), closed.diagnostic);
    }
    EXPECT_TRUE (pty.readUntilQuiet (30, 1000).empty());
}

// The peer going away turns into failures with diagnostics; the object stays "open"
// until its owner closes it.
TEST_F (ComPortIo, PeerHangUpMakesReadAndWriteFail)
{
    pty.hangUp();
    uint8_t buffer[8];
    EXPECT_EQ (capturedOutput ([&] { EXPECT_EQ (port->read (buffer, sizeof (buffer)), -1); }), "read error\r\n");
    EXPECT_EQ (capturedOutput ([&] { EXPECT_FALSE (port->write ("x", 1)); }), "write error\r\n");
    EXPECT_EQ (capturedOutput ([&] { EXPECT_EQ (port->readByte(), 0); }), "read error\r\n");
    EXPECT_EQ (capturedOutput ([&] { EXPECT_EQ (port->getLine(), ""); }), "read error\r\n");
    EXPECT_EQ (port->bytesToRead(), 0u);
    EXPECT_TRUE (port->getStateComPort());
}

// A peer that stops reading fills the pseudo-terminal; the write gives up after
// about a second without progress instead of hanging.
TEST_F (ComPortIo, WriteToAPeerThatStopsReadingFailsWithinTheBound)
{
    const std::vector<uint8_t> block (1 << 20, 0x55);
    std::string output;
    const auto took = timeOf ([&] {
        output = capturedOutput ([&] { EXPECT_FALSE (port->write (block.data(), static_cast<uint32_t> (block.size()))); });
    });
    EXPECT_EQ (output, "write error\r\n");
    EXPECT_GE (took, 900ms) << "it gives up only after a second without progress";
    EXPECT_LT (took, 10000ms) << "it gives up instead of hanging";

    // Once the peer drains again, the port works.
    pty.readUntilQuiet (50, 10000);
    EXPECT_TRUE (port->write ("y", 1));
    EXPECT_EQ (pty.read (1, 10000), bytesOf ("y"));
}
} // namespace
