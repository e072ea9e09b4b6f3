/*
 * Runs the serial port class against a pseudo-terminal: the port opens the slave side through a
 * mapped port number, and the test plays the peer on the other side. The fixture builds this
 * connection anew for each test. Several tests only hand the port and the peer to shared checks in
 * comport; the rest work out here what needs threads, a closed port or the input watch.
 */
#include "SerialTestSupport.h"

#include "serial/xserial.h"
#include "support/ComPortBehaviour.h"
#include "support/Pty.h"
#include "support/Wait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
using namespace std::chrono_literals;
using zet::test::capturedOutput;
using zet::test::PortMapSandbox;
using zet::test::Pty;
namespace comport = zet::test::comport;

constexpr uint16_t linkedPort = 7;

class ComPortIo : public ::testing::Test
{
protected:
    // The order matters: the port number must lead to the pseudo-terminal before the constructor
    // opens it. A failed ASSERT here keeps the test body from running, so the tests use port
    // without checking it.
    void SetUp() override
    {
        ASSERT_TRUE (pty.isOpen());
        sandbox.linkPort (linkedPort, pty.slavePath());
        port = std::make_unique<xserial::ComPort> (linkedPort, 9000000, xserial::PARITY_NONE, 8, xserial::STOPBIT_ONE);
        ASSERT_TRUE (port->getStateComPort());
    }

    // Members are destroyed in reverse order, so the port goes first, while its peer and the port
    // mapping still exist.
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
        // With a read that returns at once, this thread sees the flag and sends nothing. With one
        // that blocks, the byte makes the read return 1 instead of 0, so the test fails rather
        // than hangs.
        std::thread rescue ([&] {
            if (! zet::test::waitUntil ([&] { return returned.load(); }, 3000))
                pty.writeAll ("!");
        });
        result = port->read (buffer, sizeof (buffer));
        // Set before the join, or the helper would sit out its 3 s and send a byte nobody needs.
        returned = true;
        rescue.join();
    }
    EXPECT_EQ (result, 0) << "the read waited for input";
    // Drops the helper's byte if it was sent, so that the shared check starts with an empty queue.
    port->flushRx();
    comport::checkReadsEndByCountOrInterval (*port, pty);
}

TEST_F (ComPortIo, IntervalTimeoutCutsAtGapsLongerThan100Ms)
{
    comport::checkIntervalTimeoutCutsAtLongGaps (*port, pty);
}

// More than a pseudo-terminal reports waiting (at most 4095) arrives in one read.
TEST_F (ComPortIo, OneReadTakesALargeBurstWhole)
{
    std::vector<uint8_t> sent (10000);
    // The values wrap at 256 (i = 36 gives 252, i = 37 gives 3) and repeat only every 256 bytes,
    // so most lost or shifted pieces show up in the comparison.
    for (size_t i = 0; i < sent.size(); ++i)
        sent[i] = static_cast<uint8_t> (i * 7);
    // The peer writes from its own thread, so the read can drain the line while the rest of the
    // burst is still coming.
    std::thread peer ([&] { pty.writeAll (sent.data(), sent.size()); });
    // A read with nothing waiting returns 0 at once, so the first byte must be there before the
    // read starts.
    ASSERT_TRUE (comport::waitUntilWaiting (*port, 1));
    std::vector<uint8_t> received (sent.size());
    const int32_t count = port->read (received.data(), static_cast<uint32_t> (received.size()));
    peer.join();
    EXPECT_EQ (count, static_cast<int32_t> (sent.size()));
    EXPECT_EQ (received, sent);
}

TEST_F (ComPortIo, LineAndWordReadingFollowTheirSeparators)
{
    comport::checkLineAndWordReading (*port, pty);
}

// getLine waits for its line feed with poll.
TEST_F (ComPortIo, GetLineWaitsForTheRestOfTheLine)
{
    comport::checkGetLineWaitsForTheRestOfTheLine (*port, pty);
}

TEST_F (ComPortIo, WritingOperationsSendTheirBytes)
{
    comport::checkWritingOperations (*port, pty, 30);
}

TEST_F (ComPortIo, PurgingDiscardsTheReceiveQueueOnly)
{
    comport::checkPurgingDiscardsTheReceiveQueueOnly (*port, pty);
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
    // The two >> rows differ from the others: the operator still yields true, and the failure
    // shows in the target, which starts as 'q' and must end as zero or empty. The last two rows
    // print nothing, so a second close is quiet too.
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
    // None of the refused writes may have reached the peer.
    EXPECT_TRUE (pty.readUntilQuiet (30, 1000).empty());
}

// The peer going away turns into failures with diagnostics.
TEST_F (ComPortIo, PeerHangUpMakesReadAndWriteFail)
{
    pty.hangUp();
    comport::checkFailuresAfterHangUp (*port);
}

// A peer that stops reading fills the pseudo-terminal.
TEST_F (ComPortIo, WriteToAPeerThatStopsReadingFailsWithinTheBound)
{
    comport::checkWriteToAStalledPeerFails (*port, pty, { 10000ms, 50, 10000 });
}
} // namespace

// Another thread sleeps on the port's input watch: bytes from the peer end the
// sleep, so does interrupt() (also one made before the sleep), and so does
// closing the port, after which the device opens again at once (the watch keeps
// nothing of it) and the watch no longer looks at it.
TEST_F (ComPortIo, InputWatchSleepsUntilBytesComeOrItIsInterrupted)
{
    // The test keeps its own hold on the watch, because it goes on using it after the port is
    // closed.
    const auto watch = port->inputWatch();
    ASSERT_NE (watch, nullptr);
    EXPECT_FALSE (watch->waitForInput (0)) << "nothing waits yet";
    EXPECT_FALSE (watch->waitForInput (50)) << "a quiet line lets the time-out pass";

    // Runs wake 100 ms into a 20 s sleep and returns what the sleep reported. An interrupted sleep
    // and a timed-out one both return false, so only the elapsed time tells them apart: a missed
    // wake takes 20 s and breaks the 10 s bound.
    const auto sleepEndedBy = [&] (const std::function<void()>& wake) {
        std::thread waker ([&] {
            std::this_thread::sleep_for (100ms);
            wake();
        });
        const auto start = std::chrono::steady_clock::now();
        const bool input = watch->waitForInput (20000);
        waker.join();
        EXPECT_LT (std::chrono::steady_clock::now() - start, 10s) << "the sleep went on to its time-out";
        return input;
    };

    EXPECT_TRUE (sleepEndedBy ([&] { pty.writeAll ("!"); }));
    EXPECT_TRUE (watch->waitForInput (0)) << "the byte still waits";
    uint8_t byte = 0;
    // Waiting only looks at the input and leaves it in place; it is this read that takes the byte,
    // after which the watch finds nothing again.
    ASSERT_EQ (port->read (&byte, 1), 1);
    EXPECT_FALSE (watch->waitForInput (0));

    EXPECT_FALSE (sleepEndedBy ([&] { watch->interrupt(); }));
    watch->interrupt();
    EXPECT_FALSE (watch->waitForInput (20000)) << "an interrupt made before the sleep ends it at once";
    EXPECT_FALSE (watch->waitForInput (0)) << "one interrupt ends one sleep";

    // Comes after the other wake-ups because it detaches the watch for good; nothing later can
    // wake it with input.
    EXPECT_FALSE (sleepEndedBy ([&] { port->close(); })) << "closing the port ends the sleep";
    EXPECT_EQ (port->inputWatch(), nullptr) << "a closed port has nothing to watch";
    xserial::ComPort again (linkedPort, 9000000, xserial::PARITY_NONE, 8, xserial::STOPBIT_ONE);
    EXPECT_TRUE (again.getStateComPort()) << "the device is free as soon as the port closed";
    // The byte arrives while the second port has the same device open, so input really is there,
    // and the old watch must still report none.
    pty.writeAll ("!");
    EXPECT_FALSE (watch->waitForInput (50)) << "a detached watch does not look at the device";
}
