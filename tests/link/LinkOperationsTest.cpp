// The session's link operations: payload rings, block reads, receiving from a
// port without waiting, a full raw ring, reconnection.
#include "link/Setting.h"
#include "serial/xserial.h"
#include "support/Pty.h"
#include "support/Simulator.h"
#include "support/Wait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
TEST (LinkOperations, PutDataToStreamStoresWholePayloadsOnly)
{
    struct Case
    {
        uint8_t type;
        uint32_t freeBefore;
        uint32_t configGrows, journalGrows;
    };
    const Case cases[] = {
        { ConfigurationImage, 867, 0, 0 },
        { ConfigurationImage, 868, 868, 0 },
        { JournalRecord, 535, 0, 0 },
        { JournalRecord, 536, 0, 536 },
        { 0, 65536, 0, 0 },
        { 2, 65536, 0, 0 },
        { SearchPlatforms, 65536, 0, 0 },
    };
    const std::vector<uint8_t> payload (868, 0x42), filler (65536, 0);
    for (const auto& c : cases)
    {
        Settings session;
        ByteRing& target = c.type == JournalRecord ? session.journalStream : session.configStream;
        target.writeBuff (filler.data(), 65536 - c.freeBefore);
        const uint32_t configBefore = session.configStream.bytesHeld(), journalBefore = session.journalStream.bytesHeld();
        const auto length = static_cast<uint16_t> (c.type == JournalRecord ? 536 : 868);
        session.putDataToStream (static_cast<packetType> (c.type), payload.data(), length);
        EXPECT_EQ (session.configStream.bytesHeld() - configBefore, c.configGrows) << int (c.type) << "/" << c.freeBefore;
        EXPECT_EQ (session.journalStream.bytesHeld() - journalBefore, c.journalGrows) << int (c.type) << "/" << c.freeBefore;
    }
}

TEST (LinkOperations, BlockReadTakesWhatIsHeld)
{
    Settings session;
    std::vector<uint8_t> buffer (868, 0xEE);
    EXPECT_FALSE (session.readFromDevice (buffer.data(), 868));
    EXPECT_EQ (buffer[0], 0xEE);

    const std::vector<uint8_t> hundred (100, 0x11);
    session.rxStream.writeBuff (hundred.data(), 100);
    EXPECT_FALSE (session.readFromDevice (buffer.data(), 868));
    EXPECT_EQ (std::vector<uint8_t> (buffer.begin(), buffer.begin() + 100), hundred);
    EXPECT_EQ (buffer[100], 0xEE);
    EXPECT_EQ (session.getSizeRecievedData(), 0u);
}

// A session on a pseudo-terminal whose master side the test holds.
struct PtySession : ::testing::Test
{
    void SetUp() override
    {
        ASSERT_TRUE (pty.isOpen());
        std::filesystem::create_symlink (pty.slavePath(), sandbox.portsDir() + "/COM3");
        session.comPortNumber = 3;
    }

    zet::test::PortSandbox sandbox;
    zet::test::Pty pty;
    Settings session;
};

// A receive takes what is waiting and returns at once: it never sits out the
// port's 100 ms interval time-out while the caller holds the message thread. A peer
// that goes on sending a byte every 20 ms would keep such a wait going for as long
// as it sends (3 s); the receive must end long before that.
TEST_F (PtySession, ReceiveTakesWhatIsWaitingWithoutWaiting)
{
    session.readFromCOM(); // opens the port
    ASSERT_TRUE (session.checkDevice());
    const std::vector<uint8_t> ten { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 };
    ASSERT_TRUE (pty.writeAll (ten.data(), ten.size()));
    ASSERT_TRUE (zet::test::waitUntil ([&] { return session.port->bytesToRead() >= ten.size(); }));

    std::atomic<bool> done { false };
    std::thread peer ([&] {
        for (int i = 0; i < 150 && ! done; ++i)
        {
            pty.writeAll ("+");
            std::this_thread::sleep_for (std::chrono::milliseconds (20));
        }
    });
    const auto started = std::chrono::steady_clock::now();
    session.readFromCOM();
    const auto took = std::chrono::steady_clock::now() - started;
    done = true;
    peer.join();
    EXPECT_LT (took, std::chrono::milliseconds (1500)) << "the receive waited for the line to fall silent";
    EXPECT_GE (session.getSizeRecievedData(), ten.size());
    EXPECT_FALSE (session.needReconnect);
}

// With the raw ring full, a receive takes nothing and keeps the port: the bytes
// stay queued in the port until the ring has room.
TEST_F (PtySession, FullRawRingLeavesBytesInThePort)
{
    session.readFromCOM();
    ASSERT_TRUE (session.checkDevice());
    const std::vector<uint8_t> filler (65536, 0);
    session.rxStream.writeBuff (filler.data(), 65536);
    ASSERT_TRUE (pty.writeAll ("abc"));
    ASSERT_TRUE (zet::test::waitUntil ([&] { return session.port->bytesToRead() >= 3; }));

    session.readFromCOM();
    EXPECT_FALSE (session.needReconnect);
    EXPECT_TRUE (session.checkDevice());
    EXPECT_EQ (session.port->bytesToRead(), 3u);

    session.rxStream.discardAll();
    session.readFromCOM();
    std::vector<uint8_t> got (3);
    EXPECT_TRUE (session.readFromDevice (got.data(), 3));
    EXPECT_EQ (got, (std::vector<uint8_t> { 'a', 'b', 'c' }));
}

// While the raw ring holds bytes, taking one does not ask the port.
TEST_F (PtySession, ByteReadsAskThePortOnlyWhenTheRingIsDry)
{
    session.readFromCOM();
    const std::vector<uint8_t> held { 7, 8 };
    session.rxStream.writeBuff (held.data(), 2);
    ASSERT_TRUE (pty.writeAll ("x"));
    ASSERT_TRUE (zet::test::waitUntil ([&] { return session.port->bytesToRead() >= 1; }));

    uint8_t b = 0;
    EXPECT_TRUE (session.readFromDevice (b));
    EXPECT_EQ (b, 7);
    EXPECT_EQ (session.port->bytesToRead(), 1u) << "the port was not read while the ring held bytes";
    EXPECT_TRUE (session.readFromDevice (b));
    EXPECT_TRUE (session.readFromDevice (b));
    EXPECT_EQ (b, 'x');
}

// The new object cannot open the device the old one holds: the old one closes,
// and like any failed open this makes the next attempt wait.
TEST_F (PtySession, CreateConnectionWhileOpenFailsAndALaterReadReopens)
{
    session.readFromCOM();
    ASSERT_TRUE (session.checkDevice());
    EXPECT_FALSE (session.createCOMConnection());
    EXPECT_FALSE (session.checkDevice());
    ASSERT_NE (session.port, nullptr);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (5);
    while (! session.checkDevice() && std::chrono::steady_clock::now() < deadline)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
        session.readFromCOM();
    }
    EXPECT_TRUE (session.checkDevice());
}

TEST_F (PtySession, HangUpIsNoticedAndTheNextReadGivesUpThePort)
{
    session.readFromCOM();
    ASSERT_TRUE (session.checkDevice());
    pty.hangUp();
    session.readFromCOM();
    EXPECT_TRUE (session.needReconnect);
    session.readFromCOM();
    EXPECT_FALSE (session.checkDevice());
}

TEST_F (PtySession, ChoosingAnotherNumberSwitchesPorts)
{
    zet::test::Pty other;
    std::filesystem::create_symlink (other.slavePath(), sandbox.portsDir() + "/COM7");
    session.readFromCOM();
    ASSERT_TRUE (session.checkDevice());
    session.comPortNumber = 7;
    session.needReconnect = true;
    ASSERT_TRUE (other.writeAll ("z"));
    session.readFromCOM();
    EXPECT_TRUE (session.checkDevice());
    EXPECT_EQ (session.port->getNumComPort(), 7);
    ASSERT_TRUE (zet::test::waitUntil ([&] { session.readFromCOM(); return session.getSizeRecievedData() != 0; }));
    uint8_t b = 0;
    EXPECT_TRUE (session.readFromDevice (b));
    EXPECT_EQ (b, 'z');
}

TEST_F (PtySession, SecondSessionCannotOpenTheSamePort)
{
    session.readFromCOM();
    ASSERT_TRUE (session.checkDevice());
    Settings second;
    second.comPortNumber = 3;
    second.readFromCOM();
    EXPECT_FALSE (second.checkDevice());
    EXPECT_TRUE (session.checkDevice());
}
} // namespace

namespace
{
// When the link may try an open, by port number, the last attempt and the time since.
TEST (OpenAttempts, NothingWithoutAPortAndAPauseAfterAFailure)
{
    constexpr int64_t delay = OpenAttempts::retryDelayMs;
    enum class Last
    {
        none,
        opened,
        failed,
        failedThenChosen
    };
    struct Case
    {
        uint16_t port;
        Last last;
        int64_t sinceMs;
        bool due;
    };
    const Case cases[] = {
        { 0, Last::none, 0, false },
        { 0, Last::failed, 10 * delay, false },
        { 0, Last::failedThenChosen, 0, false },
        { 1, Last::none, 0, true },
        { 1, Last::opened, 0, true },
        { 1, Last::failed, 0, false },
        { 1, Last::failed, delay - 1, false },
        { 1, Last::failed, delay, true },
        { 16, Last::failedThenChosen, 0, true },
    };
    for (const auto& c : cases)
    {
        OpenAttempts attempts;
        const int64_t attemptAt = 1'000'000;
        if (c.last != Last::none)
            attempts.record (c.last == Last::opened, attemptAt);
        if (c.last == Last::failedThenChosen)
            attempts.portChosen();
        EXPECT_EQ (attempts.due (c.port, attemptAt + c.sinceMs), c.due)
            << "port " << c.port << ", last " << int (c.last) << ", " << c.sinceMs << " ms later";
    }
}

// Everything the code under test writes to standard output while the object lives
// (the serial layer's diagnostics go there).
class StandardOutput
{
public:
    StandardOutput() : file (std::tmpfile())
    {
        std::fflush (stdout);
        saved = ::dup (STDOUT_FILENO);
        ::dup2 (::fileno (file), STDOUT_FILENO);
    }
    ~StandardOutput()
    {
        restore();
        std::fclose (file);
    }

    // Ends the capture and gives the lines written, each ending in a line feed.
    std::vector<std::string> lines()
    {
        restore();
        std::vector<std::string> found;
        std::rewind (file);
        char buffer[512];
        while (std::fgets (buffer, sizeof (buffer), file) != nullptr)
            found.emplace_back (buffer);
        return found;
    }

private:
    void restore()
    {
        if (saved < 0)
            return;
        std::fflush (stdout);
        ::dup2 (saved, STDOUT_FILENO);
        ::close (saved);
        saved = -1;
    }

    std::FILE* file;
    int saved = -1;
};

using Clock = std::chrono::steady_clock;

// The operations that make sure of the port, as the reader thread and a button use them.
void readAndSend (Settings& session)
{
    session.readFromCOM();
    uint8_t b = 0;
    session.readFromDevice (b);
    const std::vector<uint8_t> block (50, 0);
    session.sendControl (PollCan, block.data(), static_cast<uint16_t> (block.size()));
}

// All of them and the page's re-creation of the connection.
void everyOperation (Settings& session)
{
    readAndSend (session);
    session.createCOMConnection();
}

TEST (OpenAttempts, NoPortChosenNoOpenIsTried)
{
    zet::test::PortSandbox sandbox;
    Settings session;
    StandardOutput output;
    for (int i = 0; i < 50; ++i)
        everyOperation (session);
    const auto printed = output.lines();
    EXPECT_TRUE (printed.empty()) << printed.size() << " lines, the first: " << printed.front();
    EXPECT_EQ (session.port, nullptr);
    EXPECT_FALSE (session.checkDevice());
}

// A chosen port that is not there: one attempt and its diagnostic, then the
// reader's 10 ms cycles try again only every half second or so; the port that
// turns up meanwhile is opened by the first attempt after the pause.
TEST_F (PtySession, AfterAFailedOpenTheNextAttemptWaits)
{
    session.comPortNumber = 5;
    std::vector<std::string> printed;
    Clock::time_point failedBefore, openedAfter;
    {
        StandardOutput output;
        failedBefore = Clock::now();
        everyOperation (session);
        everyOperation (session);
        ASSERT_FALSE (session.checkDevice());
        std::filesystem::create_symlink (pty.slavePath(), sandbox.portsDir() + "/COM5");
        const auto deadline = Clock::now() + std::chrono::seconds (5);
        while (! session.checkDevice() && Clock::now() < deadline)
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
            readAndSend (session);
        }
        openedAfter = Clock::now();
        printed = output.lines();
    }
    ASSERT_TRUE (session.checkDevice());
    EXPECT_GE (openedAfter - failedBefore, std::chrono::milliseconds (OpenAttempts::retryDelayMs - 1)); // the pause is counted in whole milliseconds
    // The failed attempt printed its diagnostic; the operations after it tried nothing until the pause was over.
    EXPECT_EQ (printed, std::vector<std::string> { "Error opening port\r\n" });
}

TEST_F (PtySession, AnAbsentPortPrintsAtMostAFewLinesASecond)
{
    session.comPortNumber = 9;
    StandardOutput output;
    const auto started = Clock::now();
    while (Clock::now() - started < std::chrono::milliseconds (1200))
    {
        everyOperation (session);
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }
    const auto printed = output.lines();
    const auto elapsedMs = std::chrono::duration_cast<std::chrono::milliseconds> (Clock::now() - started).count();
    EXPECT_GE (printed.size(), 1u);
    EXPECT_LE (static_cast<int64_t> (printed.size()), 1 + elapsedMs / (OpenAttempts::retryDelayMs - 1));
    EXPECT_FALSE (session.checkDevice());
}

// Choosing a port does not wait out the pause a failed open began: the next
// operation opens it.
TEST_F (PtySession, ChoosingAPortOpensItAtOnce)
{
    session.comPortNumber = 5;
    session.readFromCOM();
    ASSERT_FALSE (session.checkDevice());
    session.choosePort (3);
    session.readFromCOM();
    EXPECT_TRUE (session.checkDevice());
    EXPECT_EQ (session.port->getNumComPort(), 3);
}
} // namespace
