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

#include "serial/PortNames.h"
#include "serial/xserial.h"
#include "support/Capture.h"
#include "support/ComPortBehaviour.h"
#include "support/PortChoicesTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
using namespace std::chrono_literals;
using zet::test::SerialPeer;
using zet::test::timeOf;
using zet::test::comport::bytesOf;
using zet::test::comport::combinationLines;
using zet::test::comport::dataBitsLine;
namespace comport = zet::test::comport;

// No Wine prefix of the harness maps this number.
constexpr uint16_t missingPort = 9;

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

    std::unique_ptr<xserial::ComPort> port;
};

// ---- Opening -------------------------------------------------------------------

// Each refusal names its cause and leaves the device free for the next open.
TEST_F (WinePort, RefusedOpensGiveTheirDiagnosticAndLeaveTheDeviceFree)
{
    const comport::Refusal refusals[] = {
        { "port 0", 0, 9600, 8, xserial::STOPBIT_ONE, "Error opening port: numComPort != COM0\r\n" },
        { "4 data bits", missingPort, 9600, 4, xserial::STOPBIT_ONE, dataBitsLine },
        { "9 data bits", missingPort, 9600, 9, xserial::STOPBIT_ONE, dataBitsLine },
        { "8 data bits, 1.5 stop bits", linkedPort(), 9600, 8, xserial::STOPBIT_ONE_AND_HALF, combinationLines },
        { "5 data bits, 2 stop bits", linkedPort(), 9600, 5, xserial::STOPBIT_TWO, combinationLines },
        { "no device", missingPort, 9600, 8, xserial::STOPBIT_ONE, "Error opening port\r\n" },
    };
    comport::checkRefusals (refusals, linkedPort());
}

// A COM port the system does not have refuses with ERROR_FILE_NOT_FOUND, which the
// port object keeps as its reason; an open that succeeds clears it.
TEST_F (WinePort, FailedOpenKeepsWhyTheSystemRefused)
{
    xserial::ComPort port (missingPort, 9000000);
    EXPECT_FALSE (port.getStateComPort());
    EXPECT_EQ (port.openFailure(), xserial::OpenFailure::noSuchPort);
    EXPECT_TRUE (port.open (linkedPort(), 115200));
    EXPECT_EQ (port.openFailure(), xserial::OpenFailure::none);
}

// A pseudo-terminal keeps the rate, the stop-bit flag and the odd flag as set (it forces
// 8 bits without parity), so those are read back from the line.
TEST_F (WinePort, ValidCombinationsOpenWithTheirSettings)
{
    const comport::Accepted cases[] = {
        { 5, xserial::STOPBIT_ONE_AND_HALF, xserial::PARITY_NONE, 9600, true, false },
        { 8, xserial::STOPBIT_TWO, xserial::PARITY_NONE, 115200, true, false },
        { 7, xserial::STOPBIT_ONE, xserial::PARITY_ODD, 19200, false, true },
        { 8, xserial::STOPBIT_ONE, xserial::PARITY_EVEN, 57600, false, false },
        { 6, xserial::STOPBIT_TWO, xserial::PARITY_MARK, 38400, true, true },
    };
    comport::checkAcceptedOpens (cases, linkedPort(), [&] { return peer.lineFlags(); });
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
    const auto offered = xserial::portChoicesOnThisSystem();
    EXPECT_NE (std::find (offered.begin(), offered.end(), linkedPort()), offered.end()) << "the port box offers the mapped port";
}

// The port box's list for the COM names the system might give.
TEST (WinePortChoices, FirstSixteenThenEveryPresentPortAbove)
{
    for (const auto& choices : zet::test::portChoicesCases())
    {
        SCOPED_TRACE (choices.what);
        std::vector<std::string> names;
        for (const int number : choices.present)
            names.push_back ("COM" + std::to_string (number));
        EXPECT_EQ (xserial::portChoices (names), choices.offered);
    }
}

// ---- Reading -------------------------------------------------------------------

TEST_F (WinePortIo, ReadWithNothingWaitingReturnsZeroAtOnceAndReadsEndByTheInterval)
{
    uint8_t buffer[16];
    int32_t result = -2;
    EXPECT_LT (timeOf ([&] { result = port->read (buffer, sizeof (buffer)); }), 1000ms);
    EXPECT_EQ (result, 0);

    comport::checkReadsEndByCountOrInterval (*port, peer);
}

TEST_F (WinePortIo, IntervalTimeoutCutsAtGapsLongerThan100Ms)
{
    comport::checkIntervalTimeoutCutsAtLongGaps (*port, peer);
}

TEST_F (WinePortIo, LineAndWordReadingFollowTheirSeparators)
{
    comport::checkLineAndWordReading (*port, peer);
}

TEST_F (WinePortIo, GetLineWaitsForTheRestOfTheLineWithoutBusyWaiting)
{
    comport::checkGetLineWaitsForTheRestOfTheLine (*port, peer);
}

// ---- Writing and purging ---------------------------------------------------------

TEST_F (WinePortIo, WritingOperationsSendTheirBytes)
{
    comport::checkWritingOperations (*port, peer, 100);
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
    comport::checkPurgingDiscardsTheReceiveQueueOnly (*port, peer);
}

// A peer that stops reading fills the line (the Wine layer between takes longer to give up and to drain).
TEST_F (WinePortIo, WriteToAPeerThatStopsReadingFailsWithinTheBound)
{
    comport::checkWriteToAStalledPeerFails (*port, peer, { 15000ms, 200, 20000 });
}

// The peer going away turns into failures with diagnostics.
TEST_F (WinePortIo, PeerHangUpMakesReadAndWriteFail)
{
    ASSERT_TRUE (peer.hangUp());
    comport::checkFailuresAfterHangUp (*port);
}
} // namespace
