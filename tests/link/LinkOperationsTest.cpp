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
#include <thread>
#include <filesystem>
#include <vector>

namespace
{
TEST (LinkOperations, PutDataToStreamStoresWholePayloadsOnly)
{
    struct Case { uint8_t type; uint32_t freeBefore; uint32_t configGrows, journalGrows; };
    const Case cases[] = {
        { ConfigurationImage, 867, 0, 0 }, { ConfigurationImage, 868, 868, 0 },
        { JournalRecord, 535, 0, 0 },      { JournalRecord, 536, 0, 536 },
        { 0, 65536, 0, 0 }, { 2, 65536, 0, 0 }, { SearchPlatforms, 65536, 0, 0 },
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

TEST_F (PtySession, CreateConnectionWhileOpenFailsAndTheNextReadReopens)
{
    session.readFromCOM();
    ASSERT_TRUE (session.checkDevice());
    EXPECT_FALSE (session.createCOMConnection());
    EXPECT_FALSE (session.checkDevice());
    ASSERT_NE (session.port, nullptr);
    session.readFromCOM();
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
