// zet-cli gateway end to end: the real program as a child process against the
// terminal simulator on a pseudo-terminal, a real mosquitto on a loopback port of
// the test's own, an independent subscriber (python3-paho-mqtt) and a real Modbus
// client (pymodbus); SIGTERM ends it.
#include "CliFolder.h"
#include "gateway/RegisterMap.h"
#include "support/ModbusClients.h"
#include "support/MqttBrokerSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

using zet::test::CliFolder;
using zet::test::MqttBroker;
using zet::test::MqttListener;

namespace
{
// Built from the --site and --terminal that GatewayRun passes, plant and line7, so the two have to
// be changed together. The final slash lets a topic name be appended directly.
const std::string topics = "zet/plant/line7/";

std::size_t lineCount (const std::string& text)
{
    return static_cast<std::size_t> (std::count (text.begin(), text.end(), '\n'));
}

// The registers a pymodbus read gives, or nothing when it failed.
std::optional<std::vector<uint16_t>> inputRegisters (int port, uint16_t address, uint16_t count)
{
    // The request reads function:address:count, and function 4 is Modbus "read input registers". A
    // good answer is one line such as "ok 0 257 0 10000".
    const auto lines = zet::test::pymodbus (port, 1, "4:" + std::to_string (address) + ":" + std::to_string (count));
    // rfind from position 0 is a test for the start of the line. An error line or no line at all
    // gives nothing.
    if (lines.size() != 1 || lines[0].rfind ("ok ", 0) != 0)
        return std::nullopt;
    std::istringstream words (lines[0].substr (3));
    std::vector<uint16_t> registers;
    // Stops at the first word that is not a number; the count below then turns a short answer into
    // nothing, so callers may index up to `count` without a check.
    for (unsigned value; words >> value;)
        registers.push_back (static_cast<uint16_t> (value));
    return registers.size() == count ? std::optional (registers) : std::nullopt;
}

// Gives -1 when the read fails. A register is never negative, so a wait loop can tell "no answer"
// from each real state.
int linkStateOver (int port)
{
    const auto registers = inputRegisters (port, gateway::regLinkState, 1);
    return registers ? (*registers)[0] : -1;
}

// Gives JSON null before the first message and a discarded value for a payload that is not JSON,
// without throwing on either. A field taken from the null is null again and equals neither true
// nor false, so a wait for "link" == false cannot pass merely because nothing has come yet.
nlohmann::json newestPayload (const MqttListener& listener, const std::string& topic)
{
    const auto messages = listener.on (topic);
    return messages.empty() ? nlohmann::json() : nlohmann::json::parse (messages.back()["payload"].get<std::string>(), nullptr, false);
}

// A simulator on COM4, a broker and a subscriber to the gateway's topics, and the gateway of COM4.
struct GatewayRun
{
    // Brings the parts up in the order they need each other: terminal and broker, then the
    // subscriber, and the gateway only when the subscriber is ready to see its first messages. The
    // checks are EXPECT because ASSERT cannot return from a constructor.
    GatewayRun()
    {
        EXPECT_TRUE (simulator.start());
        EXPECT_TRUE (broker.start());
        listener.emplace (folder.scratch, broker.port, MqttListener::Options { { topics + "#" } });
        EXPECT_TRUE (listener->waitReady());
        gatewayProcess = folder.start ({ "gateway", "COM4", "--modbus", "127.0.0.1:" + std::to_string (modbusPort), "--mqtt", broker.url(), "--site",
                                         "plant", "--terminal", "line7" });
        // The process needs time to open its Modbus port. Waiting here lets the tests start with
        // reads that reach a server; on failure the gateway's own error text is shown.
        EXPECT_TRUE (zet::test::waitUntil ([&] { return zet::test::acceptsConnections (modbusPort); }, zet::test::patientMs, 20))
            << gatewayProcess.errText();
    }
    // With WNOHANG waitpid gives 0 while the child runs. Once it has ended the call collects its
    // status, so a later wait for the exit would find no child; ask only where the gateway is
    // expected to be alive.
    bool stillRuns() { return ::waitpid (gatewayProcess.pid, nullptr, WNOHANG) == 0; }

    // Declared first, because the simulator and the broker are made from it and must be gone
    // before it is. The gateway is declared last and so is destroyed before the parts it talks to.
    const CliFolder folder;
    zet::test::TerminalSimulator simulator = folder.simulator ({ "--steady" });
    MqttBroker broker { folder.scratch };
    // Optional because it can only be made once the broker has started and its port can be passed
    // on.
    std::optional<MqttListener> listener;
    const int modbusPort = zet::test::freeLoopbackPort();
    CliFolder::Child gatewayProcess;
};
} // namespace

TEST (CliGateway, ServesTheSimulatorsImageAndSaysOfflineOnSigterm)
{
    GatewayRun run;
    // The port accepts connections before an image need have arrived, so the values are read only
    // after link state 2, the state reached with the terminal answering.
    ASSERT_TRUE (zet::test::waitUntil ([&] { return linkStateOver (run.modbusPort) == 2; }, zet::test::patientMs, 50));
    // A platform's block starts with two 32-bit values of two registers each: the CAN id and the
    // mass in grams.
    const auto cell1 = inputRegisters (run.modbusPort, gateway::platformBlockStart, 4);
    ASSERT_TRUE (cell1);
    // The high word comes first: 0x0000 and 0x0101 make 0x101.
    EXPECT_EQ ((uint32_t ((*cell1)[0]) << 16) | (*cell1)[1], 0x101u);
    // The simulator's cell 1 carries its control mass, 10 kg, with its drift (at most 60 g) and noise.
    const auto grams = static_cast<int32_t> ((uint32_t ((*cell1)[2]) << 16) | (*cell1)[3]);
    EXPECT_NEAR (grams, 10000, 100);

    // The state and the platform are separate messages, so the wait is for both. is_object turns
    // away a topic still empty as well as a payload that is no JSON.
    ASSERT_TRUE (run.listener->waitFor ([] (const MqttListener& l) {
        return ! l.on (topics + "state").empty() && newestPayload (l, topics + "platform/01").is_object();
    }));
    // The state is a bare word and not JSON, so it is compared as text and not through
    // newestPayload.
    EXPECT_EQ (run.listener->on (topics + "state").back()["payload"], "online");
    const auto platform = newestPayload (*run.listener, topics + "platform/01");
    EXPECT_EQ (platform["canId"], 257);
    EXPECT_EQ (platform["link"], true);
    ASSERT_TRUE (platform["currentMass"].is_number()) << platform;
    EXPECT_NEAR (platform["currentMass"].get<double>(), 10.0, 0.1);
    // The two values may come from different images, so they only have to lie within 50 g of each
    // other.
    EXPECT_NEAR (platform["currentMass"].get<double>(), grams / 1000.0, 0.05) << "Modbus and MQTT serve the same images";
    EXPECT_EQ (newestPayload (*run.listener, topics + "terminal")["link"], true);

    const auto asked = std::chrono::steady_clock::now();
    ASSERT_EQ (::kill (run.gatewayProcess.pid, SIGTERM), 0);
    EXPECT_EQ (run.gatewayProcess.waitForExit (5000), 0) << run.gatewayProcess.errText();
    EXPECT_LT (std::chrono::steady_clock::now() - asked, std::chrono::seconds (5));
    // One line for the start and one for the stop over the whole run; the images served in between
    // print nothing.
    EXPECT_EQ (lineCount (run.gatewayProcess.outText()), 2u) << "started, stopped: " << run.gatewayProcess.outText();
    EXPECT_FALSE (zet::test::acceptsConnections (run.modbusPort));
    // A SCADA that subscribes later finds the state retained.
    MqttListener later (run.folder.scratch, run.broker.port, { { topics + "state" } });
    ASSERT_TRUE (later.waitFor ([] (const MqttListener& l) { return ! l.on (topics + "state").empty(); }));
    // The gateway is gone by now, so this can only be the message the broker kept. It must have
    // replaced the "online" of before, and the broker marks it as retained.
    EXPECT_EQ (later.on (topics + "state")[0]["payload"], "offline");
    EXPECT_EQ (later.on (topics + "state")[0]["retain"], 1);
}

// The terminal's line lost: the gateway goes on and says so; the line back on the same COM number: images again.
TEST (CliGateway, ALostLineIsToldAndTheSameComNumberIsTakenUpAgain)
{
    GatewayRun run;
    // Both sides have to show a working link first; otherwise the loss checked below could be the
    // state from before the first image.
    ASSERT_TRUE (zet::test::waitUntil ([&] { return linkStateOver (run.modbusPort) == 2; }, zet::test::patientMs, 50));
    ASSERT_TRUE (run.listener->waitFor ([] (const MqttListener& l) { return newestPayload (l, topics + "terminal")["link"] == true; }));

    run.simulator.stop();
    // No image for 3 s, or the port closed: the link state drops, MQTT says the link is gone.
    EXPECT_TRUE (zet::test::waitUntil ([&] { return linkStateOver (run.modbusPort) < 2 && linkStateOver (run.modbusPort) >= 0; }, 2 * zet::test::patientMs, 100));
    EXPECT_TRUE (run.listener->waitFor ([] (const MqttListener& l) { return newestPayload (l, topics + "terminal")["link"] == false; }));
    // The last mass must not stay on the topic as if it were current.
    EXPECT_TRUE (newestPayload (*run.listener, topics + "platform/01")["currentMass"].is_null());
    EXPECT_TRUE (run.stillRuns());

    // The same simulator object starts again under COM4, while the gateway process is still the
    // first one. Nothing restarts it, so the new images have to come from its own reopening of the
    // port.
    ASSERT_TRUE (run.simulator.start());
    EXPECT_TRUE (zet::test::waitUntil ([&] { return linkStateOver (run.modbusPort) == 2; }, 2 * zet::test::patientMs, 100));
    EXPECT_TRUE (run.listener->waitFor ([] (const MqttListener& l) { return newestPayload (l, topics + "terminal")["link"] == true; }));
    EXPECT_TRUE (run.stillRuns());
    ASSERT_EQ (::kill (run.gatewayProcess.pid, SIGTERM), 0);
    EXPECT_EQ (run.gatewayProcess.waitForExit (5000), 0) << run.gatewayProcess.errText();
}

// What the gateway refuses: one line on standard error, nothing on standard output, nothing served.
TEST (CliGateway, RefusalsGiveTheirStatusAndOneLine)
{
    const CliFolder folder;
    // The simulator runs so that the COM4 rows fail for the reason they name and not for a missing
    // terminal.
    auto simulator = folder.simulator();
    ASSERT_TRUE (simulator.start());
    // A Modbus address another listener holds.
    const int taken = ::socket (AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    ASSERT_EQ (::bind (taken, reinterpret_cast<sockaddr*> (&address), sizeof address), 0);
    ASSERT_EQ (::listen (taken, 1), 0);
    socklen_t size = sizeof address;
    ASSERT_EQ (::getsockname (taken, reinterpret_cast<sockaddr*> (&address), &size), 0);
    const auto takenAddress = "127.0.0.1:" + std::to_string (ntohs (address.sin_port));
    // For the rows where the address is not the cause, so that a port in use cannot be taken for
    // the expected refusal.
    const auto freeAddress = "127.0.0.1:" + std::to_string (zet::test::freeLoopbackPort());

    // Bad arguments give 2, and a port or an address that cannot be had gives 3. The rate is
    // refused for zero, for a decimal comma and for a word alike, with the text as it was typed in
    // the message.
    const struct
    {
        std::vector<std::string> arguments;
        int status;
        std::string says;
    } cases[] = {
        { { "gateway", "COM4" }, 2, "--modbus" },
        { { "gateway", "COM4", "--modbus", freeAddress, "--rate", "0" }, 2, "--rate 0" },
        { { "gateway", "COM4", "--modbus", freeAddress, "--rate", "2,5" }, 2, "--rate 2,5" },
        { { "gateway", "COM4", "--modbus", freeAddress, "--rate", "abc" }, 2, "--rate abc" },
        { { "gateway", "COM4", "--mqtt", "mqtt://127.0.0.1:1", "--mqtt-version", "4" }, 2, "--mqtt-version" },
        { { "gateway", "COM9", "--modbus", freeAddress }, 3, "COM9: порта нет или его устройство отключено" },
        { { "gateway", "COM4", "--modbus", takenAddress }, 3, takenAddress },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.says);
        const auto run = folder.run (c.arguments);
        EXPECT_EQ (run.status, c.status) << run.err;
        EXPECT_EQ (run.out, "");
        EXPECT_EQ (lineCount (run.err), 1u) << run.err;
        EXPECT_NE (run.err.find (c.says), std::string::npos) << run.err;
    }
    ::close (taken);
}
