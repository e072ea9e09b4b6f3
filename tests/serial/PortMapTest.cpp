#include "SerialTestSupport.h"

#include "serial/PortNames.h"
#include "serial/xserial.h"

#include "support/PortChoicesTable.h"
#include "support/Pty.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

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

    sandbox.addDevice ("ttyS0", "0"); // a line without a UART: not a port
    sandbox.addDevice ("ttyS1", "4");
    sandbox.addDevice ("ttyACM0");
    sandbox.addDevice ("ttyUSB10");
    sandbox.addDevice ("ttyUSB2");
    sandbox.addDevice ("ttyUSB0");
    sandbox.addDevice ("console"); // not a serial device name
    sandbox.linkPort (5, pty.slavePath());
    sandbox.linkPort (2, "../dev/ttyUSB2");                   // relative to the port folder
    sandbox.linkPort (1, sandbox.devFolder() + "/ttyUSB7");   // unplugged: reserves 1
    sandbox.linkPort (256, sandbox.devFolder() + "/ttyUSB0"); // beyond COM255: ignored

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

// What each assigned number names after a step: the target's file name, and the device
// it leads to now ("absent" while unplugged).
std::map<int, std::string> heldNumbers()
{
    std::map<int, std::string> held;
    for (const auto& port : xserial::listPortAssignments())
        held[port.number] = std::filesystem::path (port.target).filename().string() + " "
                          + (port.device.empty() ? std::string ("absent") : std::filesystem::path (port.device).filename().string());
    return held;
}

struct PortStep
{
    std::string what;
    std::function<void (const PortMapSandbox&)> action;
    std::map<int, std::string> held;
};

struct PortSequence
{
    std::string name;
    std::vector<PortStep> steps;
};

// A number, once given, stays with its device: through unplugging, replugging at another
// index, swapping, forgetting. Adapters "usb-A" and "usb-B" have persistent names; the
// ACM device and the UART have none and are remembered by their device paths.
TEST (PortMap, NumbersStayWithTheirDevicesThroughPlugSequences)
{
    const auto plug = [] (std::string name, std::string persistent = "") {
        return [=] (const PortMapSandbox& sandbox) { sandbox.plug (name, persistent); };
    };
    const auto unplug = [] (std::string name) { return [=] (const PortMapSandbox& sandbox) { sandbox.unplug (name); }; };
    const auto forget = [] (int number) {
        return [=] (const PortMapSandbox&) { std::string error; EXPECT_TRUE (xserial::forgetPort (number, error)) << error; };
    };

    const std::vector<PortSequence> sequences {
        { "unplugged adapter keeps its number, replugged at another index takes it back", {
                                                                                              { "plug A", plug ("ttyUSB0", "usb-A"), { { 1, "usb-A ttyUSB0" } } },
                                                                                              { "plug B", plug ("ttyUSB1", "usb-B"), { { 1, "usb-A ttyUSB0" }, { 2, "usb-B ttyUSB1" } } },
                                                                                              { "unplug A", unplug ("ttyUSB0"), { { 1, "usb-A absent" }, { 2, "usb-B ttyUSB1" } } },
                                                                                              { "A back as ttyUSB2", plug ("ttyUSB2", "usb-A"), { { 1, "usb-A ttyUSB2" }, { 2, "usb-B ttyUSB1" } } },
                                                                                          } },
        { "two adapters swapped", {
                                      { "plug A and B", [&] (const PortMapSandbox& s) { plug ("ttyUSB0", "usb-A") (s); plug ("ttyUSB1", "usb-B") (s); }, { { 1, "usb-A ttyUSB0" }, { 2, "usb-B ttyUSB1" } } },
                                      { "unplug both", [&] (const PortMapSandbox& s) { unplug ("ttyUSB0") (s); unplug ("ttyUSB1") (s); }, { { 1, "usb-A absent" }, { 2, "usb-B absent" } } },
                                      { "B first, then A", [&] (const PortMapSandbox& s) { plug ("ttyUSB0", "usb-B") (s); plug ("ttyUSB1", "usb-A") (s); }, { { 1, "usb-A ttyUSB1" }, { 2, "usb-B ttyUSB0" } } },
                                  } },
        { "a new device takes the lowest number no link names", {
                                                                    { "plug A", plug ("ttyUSB0", "usb-A"), { { 1, "usb-A ttyUSB0" } } },
                                                                    { "unplug A", unplug ("ttyUSB0"), { { 1, "usb-A absent" } } },
                                                                    { "plug an ACM device", plug ("ttyACM0"), { { 1, "usb-A absent" }, { 2, "ttyACM0 ttyACM0" } } },
                                                                    { "plug B at A's old ttyUSB index", plug ("ttyUSB0", "usb-B"), { { 1, "usb-A absent" }, { 2, "ttyACM0 ttyACM0" }, { 3, "usb-B ttyUSB0" } } },
                                                                    { "forget A", forget (1), { { 2, "ttyACM0 ttyACM0" }, { 3, "usb-B ttyUSB0" } } },
                                                                    { "A back takes the lowest free number", plug ("ttyUSB1", "usb-A"), { { 1, "usb-A ttyUSB1" }, { 2, "ttyACM0 ttyACM0" }, { 3, "usb-B ttyUSB0" } } },
                                                                } },
        { "a replugged adapter seen before udev has named it keeps its number", {
                                                                                    { "plug A", plug ("ttyUSB0", "usb-A"), { { 1, "usb-A ttyUSB0" } } },
                                                                                    { "unplug A", unplug ("ttyUSB0"), { { 1, "usb-A absent" } } },
                                                                                    { "A back, udev still at work", [] (const PortMapSandbox& s) { s.plugBeforeUdev ("ttyUSB0"); }, { { 1, "usb-A absent" } } },
                                                                                    { "udev has named it", [] (const PortMapSandbox& s) { s.udevFinishes ("ttyUSB0", "usb-A"); }, { { 1, "usb-A ttyUSB0" } } },
                                                                                } },
        { "UARTs: a line without a UART gets nothing", {
                                                           { "ttyS0 of type 0, ttyS1 of type 4", [] (const PortMapSandbox& s) { s.addDevice ("ttyS0", "0"); s.addDevice ("ttyS1", "4"); }, { { 1, "ttyS1 ttyS1" } } },
                                                           { "an adapter after them", plug ("ttyUSB0", "usb-A"), { { 1, "ttyS1 ttyS1" }, { 2, "usb-A ttyUSB0" } } },
                                                       } },
    };

    for (const auto& sequence : sequences)
    {
        SCOPED_TRACE (sequence.name);
        PortMapSandbox sandbox;
        for (const auto& step : sequence.steps)
        {
            SCOPED_TRACE (step.what);
            step.action (sandbox);
            EXPECT_EQ (heldNumbers(), step.held);
            EXPECT_EQ (heldNumbers(), step.held) << "a second look changes nothing";
        }
    }
}

// Each number is remembered as a link to the persistent name, or to the device path
// when there is none.
TEST (PortMap, NewNumbersAreRememberedAsLinksToPersistentNames)
{
    PortMapSandbox sandbox;
    sandbox.plug ("ttyUSB0", "usb-FTDI_A-if00-port0");
    sandbox.plug ("ttyACM0");
    xserial::listPortMapping();

    EXPECT_EQ (std::filesystem::read_symlink (sandbox.portFolder() + "/COM1"), sandbox.byIdFolder() + "/usb-FTDI_A-if00-port0");
    EXPECT_EQ (std::filesystem::read_symlink (sandbox.portFolder() + "/COM2"), sandbox.devFolder() + "/ttyACM0");
}

// A number whose device is absent opens nothing, not even the device that sits at its
// old index now: the open fails as for any absent port and the other device is untouched.
TEST (PortMap, DanglingLinkOpensNothing)
{
    PortMapSandbox sandbox;
    Pty adapter;
    ASSERT_TRUE (adapter.isOpen());
    // The pseudo-terminal plays an adapter that udev named ttyUSB0.
    std::filesystem::create_symlink (adapter.slavePath(), sandbox.devFolder() + "/ttyUSB0");
    std::filesystem::create_directories (sandbox.sysFolder() + "/ttyUSB0");
    sandbox.linkPort (1, sandbox.byIdFolder() + "/usb-unplugged-if00-port0");
    const auto rateBefore = zet::test::reportedBaudRate (adapter.slaveFd());
    ASSERT_NE (rateBefore, 9000000u);

    std::unique_ptr<xserial::ComPort> port;
    EXPECT_EQ (capturedOutput ([&] { port = std::make_unique<xserial::ComPort> (1, 9000000, xserial::PARITY_NONE, 8, xserial::STOPBIT_ONE); }),
               "Error opening port\r\n");
    EXPECT_FALSE (port->getStateComPort());
    EXPECT_EQ (zet::test::reportedBaudRate (adapter.slaveFd()), rateBefore) << "the adapter was reconfigured";
    EXPECT_EQ (xserial::listPortMapping(), (std::map<int, std::string> { { 2, sandbox.devFolder() + "/ttyUSB0" } }));

    EXPECT_TRUE (port->open (2, 9000000, xserial::PARITY_NONE, 8, xserial::STOPBIT_ONE)) << "the adapter has its own number";
    EXPECT_EQ (zet::test::reportedBaudRate (adapter.slaveFd()), 9000000u);
}

// A scanning program forked for the race below: for each tree root the test sends (a line
// on `orders`), it scans that tree `scans` times and answers with a byte on `done`.
[[noreturn]] void scanOnOrder (int orders, int done, int scans)
{
    std::string root;
    char c = 0;
    while (::read (orders, &c, 1) == 1)
    {
        if (c != '\n')
        {
            root += c;
            continue;
        }
        xserial::setPortMapConfig ({ root + "/ports", root + "/sys", root + "/dev", root + "/by-id", root + "/udev" });
        for (int scan = 0; scan < scans; ++scan)
            xserial::listPortAssignments();
        if (::write (done, "d", 1) != 1)
            break;
        root.clear();
    }
    ::_exit (0);
}

// Programs scanning one port folder at once (configurators, zet-ports) while adapters
// appear: each scan sees the devices at its own moment, yet every device ends with one
// number. The scanners are forked processes, given a fresh tree each round; the kernel's
// 32 UART lines (no UART behind them) make each scan last as long as on a real machine.
TEST (PortMap, ProgramsScanningAtOnceGiveEachDeviceOneNumber)
{
    constexpr int rounds = 30, programs = 4, scansEach = 2;
    // The scanners end when their order pipes close, whatever way the test leaves.
    struct Scanners
    {
        std::vector<std::pair<pid_t, int>> running; // process and its order pipe
        int done[2] { -1, -1 };
        ~Scanners()
        {
            for (const auto& scanner : running)
                ::close (scanner.second);
            for (const auto& scanner : running)
                ::waitpid (scanner.first, nullptr, 0);
            for (const int fd : done)
                ::close (fd);
        }
    } scanners;
    ASSERT_EQ (::pipe (scanners.done), 0);
    for (int program = 0; program < programs; ++program)
    {
        int orders[2];
        ASSERT_EQ (::pipe (orders), 0);
        const pid_t pid = ::fork();
        ASSERT_GE (pid, 0);
        if (pid == 0)
        {
            ::close (orders[1]);
            for (const auto& other : scanners.running)
                ::close (other.second);
            scanOnOrder (orders[0], scanners.done[1], scansEach);
        }
        ::close (orders[0]);
        scanners.running.emplace_back (pid, orders[1]);
    }
    const int done = scanners.done[0];

    for (int round = 0; round < rounds && ! HasFailure(); ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        PortMapSandbox sandbox;
        for (int line = 0; line < 32; ++line)
            sandbox.addDevice ("ttyS" + std::to_string (line), "0");
        sandbox.plug ("ttyUSB1", "usb-B");
        const auto order = sandbox.root() + "\n";
        for (const auto& scanner : scanners.running)
            ASSERT_EQ (::write (scanner.second, order.data(), order.size()), static_cast<ssize_t> (order.size()));
        // Adapters plugged while the programs scan.
        std::this_thread::sleep_for (std::chrono::microseconds (50 * (round % 10)));
        sandbox.plug ("ttyUSB0", "usb-A");
        sandbox.plug ("ttyACM0");

        for (int answered = 0; answered < programs; ++answered)
        {
            pollfd answer { done, POLLIN, 0 };
            char c = 0;
            ASSERT_TRUE (::poll (&answer, 1, 20000) == 1 && ::read (done, &c, 1) == 1) << "a scanner did not finish";
        }
        std::map<std::string, std::vector<int>> numbersOf;
        for (const auto& port : xserial::listPortAssignments())
            numbersOf[std::filesystem::path (port.device).filename().string()].push_back (port.number);
        for (const auto* device : { "ttyUSB0", "ttyUSB1", "ttyACM0" })
            EXPECT_EQ (numbersOf[device].size(), 1u) << device << " has " << numbersOf[device].size() << " numbers";
    }
}

// A pseudo-terminal published by a program that has gone (a simulator killed without
// cleaning up) is not opened: Linux reuses terminal numbers, so it may be another
// program's terminal by now. While its publisher runs it opens, and closing it gives the
// terminal back the settings it had.
TEST (PortMap, PseudoTerminalOfAGoneProgramIsNotOpened)
{
    PortMapSandbox sandbox;
    Pty terminal;
    ASSERT_TRUE (terminal.isOpen());
    termios cooked {};
    ASSERT_EQ (tcgetattr (terminal.slaveFd(), &cooked), 0);
    cooked.c_lflag |= ICANON | ECHO | ISIG;
    cooked.c_iflag |= ICRNL;
    cooked.c_oflag |= OPOST;
    ASSERT_EQ (tcsetattr (terminal.slaveFd(), TCSANOW, &cooked), 0);
    ASSERT_EQ (tcgetattr (terminal.slaveFd(), &cooked), 0);
    const auto settingsNow = [&] {
        termios now {};
        tcgetattr (terminal.slaveFd(), &now);
        return std::vector<tcflag_t> { now.c_iflag, now.c_oflag, now.c_cflag, now.c_lflag };
    };
    const std::vector<tcflag_t> found { cooked.c_iflag, cooked.c_oflag, cooked.c_cflag, cooked.c_lflag };

    sandbox.linkPort (3, terminal.slavePath());
    const auto recordOwner = [&] (pid_t pid) { std::ofstream (xserial::ownerFileForPort (sandbox.portFolder(), 3)) << pid << "\n"; };
    const pid_t gone = ::fork();
    ASSERT_GE (gone, 0);
    if (gone == 0)
        ::_exit (0);
    ASSERT_EQ (::waitpid (gone, nullptr, 0), gone);
    recordOwner (gone);

    xserial::ComPort port;
    EXPECT_EQ (capturedOutput ([&] { EXPECT_FALSE (port.open (3, 9000000, xserial::PARITY_NONE, 8, xserial::STOPBIT_ONE)); }),
               "Error opening port\r\n");
    EXPECT_EQ (settingsNow(), found) << "the terminal was touched";
    EXPECT_TRUE (xserial::listPortMapping().empty());
    const auto ports = xserial::listPortAssignments();
    ASSERT_EQ (ports.size(), 1u);
    EXPECT_EQ (ports[0].number, 3) << "the number stays reserved";
    EXPECT_EQ (ports[0].device, "");

    recordOwner (::getpid());
    ASSERT_TRUE (port.open (3, 9000000, xserial::PARITY_NONE, 8, xserial::STOPBIT_ONE));
    EXPECT_EQ (settingsNow()[3] & (ICANON | ECHO), 0u) << "raw while open";
    port.close();
    EXPECT_EQ (settingsNow(), found) << "closing leaves the terminal as it was found";
}

// The port box offers COM1 to COM16 and every higher number whose device is present, in
// order; a remembered number whose adapter is unplugged is not offered.
TEST (PortMap, PortChoicesAreTheFirstSixteenAndEveryPresentPortAbove)
{
    for (const auto& choices : zet::test::portChoicesCases())
    {
        SCOPED_TRACE (choices.what);
        PortMapSandbox sandbox;
        for (const int number : choices.present)
        {
            const auto device = sandbox.devFolder() + "/adapter" + std::to_string (number);
            std::ofstream (device).put ('\0');
            sandbox.linkPort (number, device);
        }
        sandbox.linkPort (30, sandbox.byIdFolder() + "/usb-unplugged-if00-port0");
        EXPECT_EQ (xserial::portChoicesOnThisSystem(), choices.offered);
    }
    EXPECT_EQ (xserial::portChoices ({ "COM17", "COM017x", "COM", "LPT20", "COM256", "COM17" }), zet::test::firstSixteenThen ({ 17 }))
        << "names that are no COM port of a number up to 255 are left out, and each number is offered once";
}

// The link page names the adapter by its persistent name where it has one.
TEST (PortMap, AdapterNameIsThePersistentName)
{
    PortMapSandbox sandbox;
    sandbox.plug ("ttyUSB0", "usb-FTDI_FT232R_A1B2-if00-port0");
    sandbox.plug ("ttyACM0");
    xserial::listPortAssignments(); // the scan that numbers them, as the port list does
    EXPECT_EQ (xserial::adapterNameForPort (1), "usb-FTDI_FT232R_A1B2-if00-port0");
    EXPECT_EQ (xserial::adapterNameForPort (2), "");
    EXPECT_EQ (xserial::adapterNameForPort (3), "");
}

// Forgetting removes an assignment and nothing else.
TEST (PortMap, ForgettingWhatIsNotAnAssignmentFails)
{
    PortMapSandbox sandbox;
    std::ofstream (sandbox.portFolder() + "/COM4") << "not a link\n";
    std::string error;
    EXPECT_FALSE (xserial::forgetPort (1, error));
    EXPECT_EQ (error, "COM1 is not assigned (no link " + sandbox.portFolder() + "/COM1)");
    EXPECT_FALSE (xserial::forgetPort (4, error));
    EXPECT_TRUE (std::filesystem::exists (sandbox.portFolder() + "/COM4"));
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
               "Error opening port\r\n")
        << "COM4 is held by the first object";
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

// The console program shows each number, whether its device is present, the name its
// link gives and the device that name leads to; --forget removes one assignment.
TEST (PortMap, ZetPortsShowsAssignmentsAndForgetsOne)
{
    PortMapSandbox sandbox;
    Pty pty;
    ASSERT_TRUE (pty.isOpen());
    sandbox.plug ("ttyUSB0", "usb-A");
    sandbox.plug ("ttyACM1");
    sandbox.linkPort (2, sandbox.byIdFolder() + "/usb-gone");
    sandbox.linkPort (5, pty.slavePath());
    const auto dev = sandbox.devFolder();
    const auto byId = sandbox.byIdFolder();

    // Standard output and error, and the exit status (a debug build's framework banner aside).
    const auto zetPorts = [&] (const std::string& arguments) {
        return outputOf ("{ " ZET_BINARY_DIR "/zet-ports --port-folder " + sandbox.portFolder() + " --sys-class-tty " + sandbox.sysFolder()
                         + " --dev " + dev + " --serial-by-id " + byId + " --udev-data " + sandbox.udevFolder() + arguments + " 2>&1; echo exit $?; } | grep -v '^JUCE v'");
    };
    const std::string mayOpen = "       access: yes\n"; // the stand-ins and the pty belong to this user
    const auto header = "Port folder: " + sandbox.portFolder() + "\n";
    EXPECT_EQ (zetPorts (""),
               header
                   + "COM1   present  " + byId + "/usb-A -> " + dev + "/ttyUSB0\n" + mayOpen
                   + "COM2   absent   " + byId + "/usb-gone\n"
                   + "COM3   present  " + dev + "/ttyACM1\n" + mayOpen
                   + "COM5   present  " + pty.slavePath() + "\n" + mayOpen
                   + "exit 0\n");

    EXPECT_EQ (zetPorts (" --forget 2"), "COM2 forgotten.\nexit 0\n");
    EXPECT_EQ (zetPorts (" --forget 2"), "zet-ports: COM2 is not assigned (no link " + sandbox.portFolder() + "/COM2)\nexit 1\n");
    EXPECT_EQ (zetPorts (" --forget two").substr (0, 16), "usage: zet-ports");
    EXPECT_EQ (zetPorts (""),
               header
                   + "COM1   present  " + byId + "/usb-A -> " + dev + "/ttyUSB0\n" + mayOpen
                   + "COM3   present  " + dev + "/ttyACM1\n" + mayOpen
                   + "COM5   present  " + pty.slavePath() + "\n" + mayOpen
                   + "exit 0\n")
        << "the numbers of present devices stay as they are";

    std::filesystem::remove_all (sandbox.portFolder());
    std::filesystem::remove_all (sandbox.devFolder());
    EXPECT_EQ (zetPorts (""), header + "No serial ports found.\nexit 0\n");
}
} // namespace
