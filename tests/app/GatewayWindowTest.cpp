// The window's gateway: the dialog "Шлюз SCADA" on a real message loop starts the
// Modbus server, which serves the images the link takes, and stops it again.
#include "app/GatewayWindow.h"
#include "app/LogBar.h"
#include "app/RememberedSettings.h"
#include "gateway/RegisterMap.h"
#include "link/Setting.h"
#include "support/DispatcherThread.h"
#include "support/MessageLoop.h"
#include "support/Screenshot.h"
#include "support/Session.h"
#include "support/Simulator.h"

#include <gtest/gtest.h>
#include <modbus.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace
{
// A port nothing listens on now, for the server to take.
int freeTcpPort()
{
    // The port stays 0 from the empty initialiser, which makes the system choose a free one at
    // bind; getsockname then reads back which. Closing the socket frees the port for the server
    // under test.
    const int probe = ::socket (AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    ::bind (probe, reinterpret_cast<sockaddr*> (&address), sizeof (address));
    socklen_t length = sizeof (address);
    ::getsockname (probe, reinterpret_cast<sockaddr*> (&address), &length);
    ::close (probe);
    // The port is kept in network byte order and is turned into the host's order for use in an
    // address text.
    return ntohs (address.sin_port);
}

// Registers of the map as a Modbus client reads them; nothing when the read fails.
std::optional<std::vector<uint16_t>> overModbus (int port, int address, int count)
{
    modbus_t* client = modbus_new_tcp ("127.0.0.1", port);
    // Five seconds and no microseconds: a server that accepts the connection but does not answer
    // ends the read with a failure.
    modbus_set_response_timeout (client, 5, 0);
    std::vector<uint16_t> words (static_cast<std::size_t> (count));
    // The read is tried only after a successful connect, and it must deliver exactly count
    // registers. A refused connection and a failed read therefore look the same to the caller.
    const bool read = modbus_connect (client) == 0 && modbus_read_input_registers (client, address, count, words.data()) == count;
    modbus_close (client);
    modbus_free (client);
    return read ? std::optional (words) : std::nullopt;
}
} // namespace

// Follows one image from the simulated terminal through the session and the workplace to a Modbus
// client, then stops the server and checks what is remembered at both points.
TEST (GatewayWindow, TheDialogServesTheLinksImagesOverModbusUntilStoppedAndRemembersIt)
{
    zet::test::SimulatedTerminal terminal;
    ASSERT_TRUE (terminal.simulator.start());
    auto& session = zet::test::freshSession (false, 1);
    Workplace workplace (session);
    auto gateway = workplace.keep<GatewayKept>();
    GatewayForm form (*gateway);
    const int port = freeTcpPort();
    // The controls are filled in without notifying listeners; the click on the start button below
    // puts them to use.
    form.modbusToggle->setToggleState (true, juce::dontSendNotification);
    form.modbusAddressEditor->setText ("127.0.0.1:" + juce::String (port));
    form.mqttToggle->setToggleState (false, juce::dontSendNotification);

    form.startButton->triggerClick();
    // triggerClick delivers the click later through the message loop, so the state has to be
    // pumped for and cannot be checked straight away.
    ASSERT_TRUE (zet::test::pumpUntil ([&] { return gateway->running(); })) << form.stateLabel->getText();
    EXPECT_TRUE (form.stateLabel->getText().contains ("127.0.0.1:" + juce::String (port))) << form.stateLabel->getText();
    // While the gateway runs, the same button offers a restart.
    EXPECT_EQ (form.startButton->getButtonText(), juce::CharPointer_UTF8 ("Перезапустить"));

    // The window's drains, in miniature: the dispatcher cuts the frames, the intake takes the images, the workplace hands them on.
    zet::test::DispatcherThread dispatcher (session);
    // The order matters: the intake takes the waiting images first, so that the workplace hands on
    // the newest ones in the same round.
    const auto linkCycle = [&] {
        session.imageIntake.takeAll();
        workplace.linkCycle();
    };
    std::vector<uint16_t> terminalBlock;
    // Each round runs one link cycle and then reads the registers afresh. A failed read becomes an
    // empty vector, and the size check in front keeps it from being indexed. The block is read
    // from address 0, so a register's number is also its index.
    ASSERT_TRUE (zet::test::pumpUntil ([&] {
        linkCycle();
        terminalBlock = overModbus (port, 0, gateway::regPlatformStart).value_or (std::vector<uint16_t> {});
        return terminalBlock.size() > gateway::regLinkState && terminalBlock[gateway::regLinkState] == 2;
    })) << "the link state says images are coming";
    const auto canIdWords = overModbus (port, gateway::platformBlockStart + gateway::regCanId, 2);
    ASSERT_TRUE (canIdWords);
    const uint32_t canId = session.imageIntake.lastValid()->platforms[0].canId;
    // The id spans two registers with the high word first: 0x0001 and 0x0203 would give
    // 0x00010203.
    EXPECT_EQ ((static_cast<uint32_t> ((*canIdWords)[0]) << 16) | (*canIdWords)[1], canId) << "cell 1's CAN id, as the terminal sent it";
    ASSERT_TRUE (RememberedSettings::program().values().gateway.has_value());
    EXPECT_TRUE (RememberedSettings::program().values().gateway->running) << "the next start runs it again";
    EXPECT_EQ (RememberedSettings::program().values().gateway->modbusAddress, "127.0.0.1:" + std::to_string (port));

    // Stopping is delivered through the message loop as well, hence the wait that follows.
    form.stopButton->triggerClick();
    ASSERT_TRUE (zet::test::pumpUntil ([&] { return ! gateway->running(); }));
    EXPECT_FALSE (overModbus (port, 0, 1).has_value()) << "nothing listens after the stop";
    // The remembered entry itself stays; just its running mark is taken back, so the next start
    // does not run the gateway.
    EXPECT_FALSE (RememberedSettings::program().values().gateway->running);
    EXPECT_FALSE (form.stopButton->isEnabled());
}

TEST (GatewayWindow, WhatCannotStartIsSaidAndNothingRuns)
{
    auto& session = zet::test::freshSession();
    Workplace workplace (session);
    auto gateway = workplace.keep<GatewayKept>();
    GatewayForm form (*gateway);
    // Each case has one fault. The first has a complete address but a rate of 0, below the lowest
    // allowed 1; the second has a valid rate of 2 but an address with no port after the colon.
    const struct
    {
        const char* address;
        const char* rate;
        const char* said;
    } cases[] {
        { "127.0.0.1:502", "0", "Публикаций в секунду: 0 не принято, допустимо от 1 до 100" },
        { "127.0.0.1:", "2", "Шлюз SCADA не запущен: Modbus TCP: адрес «127.0.0.1:» не понят" },
    };
    for (const auto& c : cases)
    {
        form.modbusToggle->setToggleState (true, juce::dontSendNotification);
        form.modbusAddressEditor->setText (c.address);
        form.rateEditor->setText (c.rate);
        form.startButton->triggerClick();
        const juce::String said (juce::CharPointer_UTF8 (c.said));
        // Just the beginning is compared, so the label may go on with more detail. The same form
        // serves both cases, and the second text must replace the first.
        EXPECT_TRUE (zet::test::pumpUntil ([&] { return form.stateLabel->getText().startsWith (said); })) << form.stateLabel->getText();
        EXPECT_FALSE (gateway->running());
    }
}

// What the MQTT bridge says from its own thread reaches the message log
// ("Сообщения"): here that the broker, a loopback port nothing listens on, is away.
TEST (GatewayWindow, TheBridgesLinesGoIntoTheMessageLog)
{
    auto& session = zet::test::freshSession();
    Workplace workplace (session);
    auto gateway = workplace.keep<GatewayKept>();
    GatewayForm form (*gateway);
    const int port = freeTcpPort();
    // With Modbus off, the MQTT bridge is the one part that is started.
    form.modbusToggle->setToggleState (false, juce::dontSendNotification);
    form.mqttToggle->setToggleState (true, juce::dontSendNotification);
    form.mqttUrlEditor->setText ("mqtt://127.0.0.1:" + juce::String (port));
    form.rateEditor->setText ("2");
    form.startButton->triggerClick();
    // The gateway counts as running although its broker cannot be reached; the missing broker is
    // reported in the log and does not prevent the start.
    ASSERT_TRUE (zet::test::pumpUntil ([&] { return gateway->running(); })) << form.stateLabel->getText();
    const auto said = juce::String (juce::CharPointer_UTF8 ("MQTT: брокер 127.0.0.1:")) + juce::String (port) + juce::String (juce::CharPointer_UTF8 (" недоступен"));
    // The log belongs to the shared status bar and may hold other lines, so it is searched for a
    // line that names this test's port.
    const auto logged = [&] {
        for (const auto& entry : LogBar::getInstance()->messages.entries())
            if (entry.text.startsWith (said))
                return true;
        return false;
    };
    EXPECT_TRUE (zet::test::pumpUntil (logged)) << "the bridge's line in the message log";
    form.stopButton->triggerClick();
    ASSERT_TRUE (zet::test::pumpUntil ([&] { return ! gateway->running(); }));
}

// The dialog as the guide shows it: Modbus TCP running, MQTT chosen but not started.
TEST (GatewayScreenshot, ForTheGuide)
{
    if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
        GTEST_SKIP() << "needs a display (run under xvfb-run)";
    auto& session = zet::test::freshSession (false, 3);
    Workplace workplace (session);
    // The settings folder a user has, rather than the test's own (only its name is shown).
    RememberedSettings::program(); // its file stays the test's own
    // Copied into a string because setenv may invalidate the pointer from getenv. The variable has
    // to be set when the test runs, since a string cannot be built from a null pointer.
    const std::string testFolder = std::getenv ("XDG_CONFIG_HOME");
    ::setenv ("XDG_CONFIG_HOME", "/home/ivan/.config", 1);
    // The form is built while the substitute folder is in the environment, and the real value is
    // put back right afterwards so that later code uses the test's own folder.
    GatewayForm form (*workplace.keep<GatewayKept>());
    ::setenv ("XDG_CONFIG_HOME", testFolder.c_str(), 1);
    form.modbusToggle->setToggleState (true, juce::dontSendNotification);
    form.modbusAddressEditor->setText ("127.0.0.1:" + juce::String (freeTcpPort()));
    form.siteEditor->setText (juce::CharPointer_UTF8 ("Цех-2"));
    form.startButton->triggerClick();
    ASSERT_TRUE (zet::test::pumpUntil ([&] { return form.stopButton->isEnabled(); }));
    // MQTT is ticked after the start, so the picture shows it chosen while only Modbus TCP was
    // started.
    form.mqttToggle->setToggleState (true, juce::dontSendNotification);
    form.mqttUrlEditor->setText ("mqtt://scada.local:1883");
    const auto shot = form.createComponentSnapshot (form.getLocalBounds());
    EXPECT_TRUE (zet::test::writeScreenshot (shot, juce::File (ZET_BINARY_DIR "/screenshots/gateway.png")));
    // The gateway is stopped, and the stop waited for, before the form and the workplace go out of
    // scope.
    form.stopButton->triggerClick();
    ASSERT_TRUE (zet::test::pumpUntil ([&] { return ! form.stopButton->isEnabled(); }));
}
