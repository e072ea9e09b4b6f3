#include "SerialTestSupport.h"

#include "serial/xserial.h"

#include "support/Pty.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
using zet::test::capturedOutput;
using zet::test::PortMapSandbox;
using zet::test::Pty;

// Links name their numbers, a dangling link keeps its number, present devices fill
// the free numbers: UARTs of a real type first, then USB serial, then ACM, each by
// device number.
TEST (PortMap, LinksWinAndPresentDevicesFillFreeNumbersInStableOrder)
{
    PortMapSandbox sandbox;
    Pty pty;
    ASSERT_TRUE (pty.isOpen());

    sandbox.addDevice ("ttyS0", "0");   // a line without a UART: not a port
    sandbox.addDevice ("ttyS1", "4");
    sandbox.addDevice ("ttyACM0");
    sandbox.addDevice ("ttyUSB10");
    sandbox.addDevice ("ttyUSB2");
    sandbox.addDevice ("ttyUSB0");
    sandbox.addDevice ("console");      // not a serial device name
    sandbox.linkPort (5, pty.slavePath());
    sandbox.linkPort (2, "../dev/ttyUSB2");            // relative to the port folder
    sandbox.linkPort (1, sandbox.devFolder() + "/ttyUSB7"); // unplugged: reserves 1
    sandbox.linkPort (256, sandbox.devFolder() + "/ttyUSB0");  // beyond COM255: ignored

    const auto dev = sandbox.devFolder();
    const std::map<int, std::string> expected {
        { 2, dev + "/ttyUSB2" },
        { 3, dev + "/ttyS1" },
        { 4, dev + "/ttyUSB0" },
        { 5, pty.slavePath() },
        { 6, dev + "/ttyUSB10" },
        { 7, dev + "/ttyACM0" },
    };
    EXPECT_EQ (xserial::listPortMapping(), expected);
    EXPECT_EQ (xserial::devicePathForPort (3), dev + "/ttyS1");
    EXPECT_EQ (xserial::devicePathForPort (1), "");
    EXPECT_EQ (xserial::devicePathForPort (8), "");

    std::vector<std::string> names { "stale" };
    xserial::ComPort::getListSerialPorts (names);
    EXPECT_EQ (names, (std::vector<std::string> { "COM2", "COM3", "COM4", "COM5", "COM6", "COM7" }));
    EXPECT_EQ (capturedOutput ([] { xserial::ComPort::printListSerialPorts(); }),
               "COM2\nCOM3\nCOM4\nCOM5\nCOM6\nCOM7\n");
}

TEST (PortMap, DeviceMissingFromDeviceFolderIsNotAPort)
{
    PortMapSandbox sandbox;
    sandbox.addDevice ("ttyUSB0");
    std::filesystem::remove (sandbox.devFolder() + "/ttyUSB0");

    std::vector<std::string> names { "stale" };
    xserial::ComPort::getListSerialPorts (names);
    EXPECT_TRUE (names.empty());
    EXPECT_TRUE (xserial::listPortMapping().empty());
}

TEST (PortMap, LinkAndScanNamingTheSameDeviceGiveOneNumber)
{
    PortMapSandbox sandbox;
    sandbox.addDevice ("ttyACM0");
    sandbox.linkPort (9, sandbox.devFolder() + "/ttyACM0");

    EXPECT_EQ (xserial::listPortMapping(), (std::map<int, std::string> { { 9, sandbox.devFolder() + "/ttyACM0" } }));
}

// Discovery opens the lowest COM number at 9600 8N1 when nothing is given.
TEST (PortMap, DiscoveringConstructorsOpenTheLowestPortOrReportNone)
{
    PortMapSandbox sandbox;
    {
        std::unique_ptr<xserial::ComPort> port;
        EXPECT_EQ (capturedOutput ([&] { port = std::make_unique<xserial::ComPort>(); }),
                   "Error: port is not found!\r\n");
        EXPECT_FALSE (port->getStateComPort());
        EXPECT_FALSE (port->foundComPort());
        EXPECT_EQ (capturedOutput ([&] { EXPECT_FALSE (port->open (9600, xserial::PARITY_NONE, 8, xserial::STOPBIT_ONE)); }),
                   "Error: port is not found!\r\n");
    }

    Pty lower, higher;
    ASSERT_TRUE (lower.isOpen() && higher.isOpen());
    sandbox.linkPort (12, higher.slavePath());
    sandbox.linkPort (4, lower.slavePath());

    xserial::ComPort port;
    EXPECT_TRUE (port.getStateComPort());
    EXPECT_EQ (port.getNumComPort(), 4);
    EXPECT_EQ (zet::test::reportedBaudRate (lower.slaveFd()), 9600u);

    std::unique_ptr<xserial::ComPort> other;
    EXPECT_EQ (capturedOutput ([&] { other = std::make_unique<xserial::ComPort> (115200, xserial::PARITY_NONE, 8, xserial::STOPBIT_ONE); }),
               "Error opening port\r\n") << "COM4 is held by the first object";
    EXPECT_FALSE (other->getStateComPort());
    EXPECT_EQ (other->getNumComPort(), 4);

    port.close();
    EXPECT_TRUE (other->open (115200, xserial::PARITY_NONE, 8, xserial::STOPBIT_ONE));
    EXPECT_EQ (zet::test::reportedBaudRate (lower.slaveFd()), 115200u);
    EXPECT_TRUE (other->open());
    EXPECT_EQ (zet::test::reportedBaudRate (lower.slaveFd()), 9600u);
}
} // namespace

namespace
{
std::string outputOf (const std::string& command)
{
    std::string output;
    if (FILE* pipe = popen (command.c_str(), "r"))
    {
        char buffer[256];
        while (const size_t got = fread (buffer, 1, sizeof (buffer), pipe))
            output.append (buffer, got);
        pclose (pipe);
    }
    return output;
}

// The console program shows each number with its device, and where a link leads.
TEST (PortMap, ZetPortsPrintsEachNumberWithItsDevice)
{
    PortMapSandbox sandbox;
    Pty pty;
    ASSERT_TRUE (pty.isOpen());
    sandbox.addDevice ("ttyUSB0");
    sandbox.addDevice ("ttyACM1");
    const auto dev = sandbox.devFolder();
    std::filesystem::create_symlink ("ttyUSB0", dev + "/usb-adapter");
    sandbox.linkPort (2, dev + "/usb-adapter");
    sandbox.linkPort (5, pty.slavePath());

    const std::string mayOpen = "       access: yes\n"; // the stand-ins and the pty belong to this user
    const std::string command = std::string (ZET_BINARY_DIR "/zet-ports") + " --port-folder " + sandbox.portFolder()
                              + " --sys-class-tty " + sandbox.sysFolder() + " --dev " + dev;
    EXPECT_EQ (outputOf (command),
               "Port links: " + sandbox.portFolder() + "/COM<n>\n"
               + "COM1   " + dev + "/ttyACM1\n" + mayOpen
               + "COM2   " + dev + "/usb-adapter -> " + dev + "/ttyUSB0\n" + mayOpen
               + "COM5   " + pty.slavePath() + "\n" + mayOpen);

    std::filesystem::remove_all (sandbox.portFolder());
    std::filesystem::remove_all (sandbox.devFolder());
    EXPECT_EQ (outputOf (command), "Port links: " + sandbox.portFolder() + "/COM<n>\nNo serial ports found.\n");
}
} // namespace
