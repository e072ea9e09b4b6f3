// The bridge against Debian's mosquitto on loopback, checked by an independent
// subscriber (python3-paho-mqtt; Sparkplug payloads decoded by Google's protobuf).

#include "gateway/MqttBridge.h"

#include "platform/SteadyClock.h"
#include "support/ChildTest.h"
#include "support/MqttBrokerSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <sys/stat.h>

using zet::test::MqttBroker;
using zet::test::MqttListener;
using zet::test::ScratchFolder;
using zet::test::waitUntil;

namespace
{
configuration_t imageWithMass (int32_t grams)
{
    configuration_t image {};
    for (std::size_t i = 0; i < platformCount; ++i)
        image.platforms[i] = defaultPlatformRecord (i);
    image.platforms[0].canId = 0x101;
    image.platforms[0].currentMass = grams;
    image.platforms[0].controlMass = 2000;
    image.platforms[0].state = linkPresent | onDuty;
    setClock (image, TerminalClock { 3, 2, 15, 1, 4, 1, 2027 });
    const char version[] = "ZET 2.7";
    std::copy (version, version + sizeof version, image.terminalVersion);
    return image;
}

void publish (gateway::LiveBoard& board, int32_t grams)
{
    board.publishImage (imageWithMass (grams), zet::steadyMilliseconds());
}

// The lines the bridge logs, for the test to read from its own thread.
struct LogLines
{
    std::mutex lock;
    std::vector<std::string> lines;
    std::function<void (const std::string&)> sink()
    {
        return [this] (const std::string& line) {
            std::lock_guard<std::mutex> guard (lock);
            lines.push_back (line);
        };
    }
    bool has (const std::string& part)
    {
        std::lock_guard<std::mutex> guard (lock);
        return std::any_of (lines.begin(), lines.end(), [&] (const std::string& line) { return line.find (part) != std::string::npos; });
    }
};

std::string ownerOnlyFile (const ScratchFolder& folder, const std::string& name, const std::string& text)
{
    const auto path = folder.file (name);
    std::ofstream (path) << text;
    ::chmod (path.c_str(), 0600);
    return path;
}

gateway::MqttOptions optionsFor (const MqttBroker& broker, const ScratchFolder& folder, LogLines& log)
{
    gateway::MqttOptions options;
    options.url = broker.url();
    options.site = "plant-1";
    options.terminal = "COM3";
    options.credentialsFile = ownerOnlyFile (folder, "anonymous.json", "{}");
    options.log = log.sink();
    return options;
}

double massOf (const nlohmann::json& message)
{
    const auto payload = nlohmann::json::parse (message["payload"].get<std::string>(), nullptr, false);
    return payload.is_object() && payload["currentMass"].is_number() ? payload["currentMass"].get<double>() : -1;
}

std::vector<nlohmann::json> live (const std::vector<nlohmann::json>& messages)
{
    std::vector<nlohmann::json> result;
    for (const auto& message : messages)
        if (message["retain"] == 0)
            result.push_back (message);
    return result;
}

const std::string stateTopic = "zet/plant-1/COM3/state";
const std::string platformTopic = "zet/plant-1/COM3/platform/01";
} // namespace

class MqttBridgeVersions : public ::testing::TestWithParam<int>
{
};

TEST_P (MqttBridgeVersions, TheValuesAreRetainedUnderTheSiteAndTerminalAndTheStateGoesOnlineThenOffline)
{
    ScratchFolder folder ("mqtt-bridge");
    MqttBroker broker (folder);
    ASSERT_TRUE (broker.start());
    LogLines log;
    gateway::LiveBoard board;
    auto options = optionsFor (broker, folder, log);
    options.mqttVersion = GetParam();
    gateway::MqttBridge bridge (board, options);
    std::string error;
    ASSERT_TRUE (bridge.start (error)) << error;
    publish (board, 1500);
    ASSERT_TRUE (waitUntil ([&] { return bridge.counters().published >= 1 + 1 + platformCount; }));
    EXPECT_TRUE (bridge.counters().connected);

    MqttListener listener (folder, broker.port, {});
    ASSERT_TRUE (listener.waitReady());
    ASSERT_TRUE (listener.waitFor ([] (const MqttListener& l) { return l.messages().size() >= 1 + 1 + platformCount; }));
    const auto state = listener.on (stateTopic);
    ASSERT_EQ (state.size(), 1u);
    EXPECT_EQ (state[0]["payload"], "online");
    EXPECT_EQ (state[0]["retain"], 1);
    const auto platform = listener.on (platformTopic);
    ASSERT_EQ (platform.size(), 1u);
    EXPECT_EQ (platform[0]["retain"], 1);
    EXPECT_EQ (nlohmann::json::parse (platform[0]["payload"].get<std::string>()),
               nlohmann::json::parse (R"({"cell":1,"canId":257,"currentMass":1.5,"controlMass":2.0,"allowedDeviation":0.0,"currentDeviation":0.0,
                   "temperature":0.0,"link":true,"onDuty":true,"massDeviation":false,"zeroCalibrated":false,"spanCalibrated":false})"));
    const auto silent = nlohmann::json::parse (listener.on ("zet/plant-1/COM3/platform/32").at (0)["payload"].get<std::string>());
    EXPECT_TRUE (silent["currentMass"].is_null());
    const auto terminal = nlohmann::json::parse (listener.on ("zet/plant-1/COM3/terminal").at (0)["payload"].get<std::string>());
    EXPECT_EQ (terminal["clock"], "2027-01-04T15:02:03");
    EXPECT_EQ (terminal["version"], "ZET 2.7");
    EXPECT_EQ (terminal["link"], true);

    publish (board, 1750);
    ASSERT_TRUE (listener.waitFor ([] (const MqttListener& l) { return l.on (platformTopic).size() == 2; }));
    EXPECT_EQ (massOf (listener.on (platformTopic)[1]), 1.75);

    bridge.stop();
    {
        std::lock_guard<std::mutex> guard (log.lock);
        EXPECT_EQ (log.lines, std::vector<std::string> { "MQTT: связь с брокером 127.0.0.1:" + std::to_string (broker.port) + " установлена" })
            << "a stop is no outage";
    }
    ASSERT_TRUE (listener.waitFor ([] (const MqttListener& l) { return l.on (stateTopic).size() == 2; }));
    EXPECT_EQ (listener.on (stateTopic)[1]["payload"], "offline");
    MqttListener later (folder, broker.port, { { stateTopic } });
    ASSERT_TRUE (later.waitFor ([] (const MqttListener& l) { return ! l.on (stateTopic).empty(); }));
    EXPECT_EQ (later.on (stateTopic)[0]["payload"], "offline");
    EXPECT_EQ (later.on (stateTopic)[0]["retain"], 1) << "retained for those who come later";
    EXPECT_TRUE (broker.logHas (GetParam() == 5 ? "(p5," : "(p2,")) << "the broker saw the protocol asked for";
}

INSTANTIATE_TEST_SUITE_P (Mqtt, MqttBridgeVersions, ::testing::Values (4, 5), [] (const auto& info) { return info.param == 5 ? "Version5" : "Version311"; });

// Run as a child process by the next case, which kills it.
TEST (MqttBridge, DISABLED_ChildRunsABridgeUntilKilled)
{
    const char* port = std::getenv ("ZET_TEST_MQTT_PORT");
    ASSERT_NE (port, nullptr);
    gateway::LiveBoard board;
    gateway::MqttOptions options;
    options.url = std::string ("mqtt://127.0.0.1:") + port;
    options.site = "plant-1";
    options.terminal = "COM3";
    options.credentialsFile = std::getenv ("ZET_TEST_MQTT_CREDENTIALS");
    gateway::MqttBridge bridge (board, options);
    std::string error;
    ASSERT_TRUE (bridge.start (error)) << error;
    publish (board, 1500);
    std::this_thread::sleep_for (std::chrono::seconds (60));
}

TEST (MqttBridge, AKilledGatewaysLastWillSaysOffline)
{
    ScratchFolder folder ("mqtt-will");
    MqttBroker broker (folder);
    ASSERT_TRUE (broker.start());
    MqttListener listener (folder, broker.port, { { stateTopic } });
    ASSERT_TRUE (listener.waitReady());
    pid_t child = zet::test::startChildTest ("MqttBridge.DISABLED_ChildRunsABridgeUntilKilled",
                                             { "ZET_TEST_MQTT_PORT=" + std::to_string (broker.port),
                                               "ZET_TEST_MQTT_CREDENTIALS=" + ownerOnlyFile (folder, "anonymous.json", "{}") });
    ASSERT_GT (child, 0);
    ASSERT_TRUE (listener.waitFor ([] (const MqttListener& l) { return ! l.on (stateTopic).empty(); }));
    EXPECT_EQ (listener.on (stateTopic)[0]["payload"], "online");
    zet::test::endProcess (child, SIGKILL);
    ASSERT_TRUE (listener.waitFor ([] (const MqttListener& l) { return l.on (stateTopic).size() == 2; }));
    EXPECT_EQ (listener.on (stateTopic)[1]["payload"], "offline");
}

TEST (MqttBridge, AtTheLineRateEachPlatformIsPublishedAtItsRateAndTheLastValueArrives)
{
    ScratchFolder folder ("mqtt-rate");
    MqttBroker broker (folder);
    ASSERT_TRUE (broker.start());
    MqttListener listener (folder, broker.port, {});
    ASSERT_TRUE (listener.waitReady());
    LogLines log;
    gateway::LiveBoard board;
    auto options = optionsFor (broker, folder, log);
    options.ratePerSecond = 4;
    gateway::MqttBridge bridge (board, options);
    std::string error;
    ASSERT_TRUE (bridge.start (error)) << error;
    ASSERT_TRUE (waitUntil ([&] { return bridge.counters().connected; }));

    // 100 images a second, each with a new mass, for 2 s.
    const int64_t start = zet::steadyMilliseconds();
    int32_t grams = 1000;
    while (zet::steadyMilliseconds() - start < 2000)
    {
        publish (board, ++grams);
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }
    const double last = grams / 1000.0;
    ASSERT_TRUE (listener.waitFor ([&] (const MqttListener& l) {
        const auto messages = l.on (platformTopic);
        return ! messages.empty() && massOf (messages.back()) == last;
    })) << "the newest value is never lost";
    const auto count = listener.on (platformTopic).size();
    // 4 a second over the 2 s (the first at once), and the last held value after them.
    EXPECT_LE (count, 4u * 2 + 2);
    EXPECT_GE (count, 4u) << "held changes are published as the interval opens";
    EXPECT_LT (count, std::size_t (grams - 1000) / 5);
    EXPECT_EQ (listener.on ("zet/plant-1/COM3/platform/02").size(), 1u) << "an unchanged platform once";
}

TEST (MqttBridge, ABrokerKilledAndRestartedGetsTheQueueInOrderAndTheOverflowIsCounted)
{
    ScratchFolder folder ("mqtt-restart");
    MqttBroker broker (folder, "", true);
    ASSERT_TRUE (broker.start());
    MqttListener listener (folder, broker.port, { { "zet/#" }, "restart-listener", true });
    ASSERT_TRUE (listener.waitReady());
    LogLines log;
    gateway::LiveBoard board;
    auto options = optionsFor (broker, folder, log);
    options.ratePerSecond = 20;
    options.queueCapacity = 5;
    gateway::MqttBridge bridge (board, options);
    std::string error;
    ASSERT_TRUE (bridge.start (error)) << error;
    publish (board, 1000);
    ASSERT_TRUE (listener.waitFor ([] (const MqttListener& l) { return ! l.on (platformTopic).empty(); }));
    // The broker keeps the listener's session in its store, saved every second.
    ASSERT_TRUE (broker.waitSaved());

    broker.kill();
    ASSERT_TRUE (waitUntil ([&] { return ! bridge.counters().connected; }));
    for (int32_t grams = 1001; grams <= 1008; ++grams)
    {
        publish (board, grams);
        const uint64_t handled = grams - 1000;
        ASSERT_TRUE (waitUntil ([&] { return bridge.counters().queued + bridge.counters().overflowed == handled; })) << grams;
    }
    EXPECT_EQ (bridge.counters().queued, 5u);
    EXPECT_EQ (bridge.counters().overflowed, 3u);
    ASSERT_TRUE (waitUntil ([&] { return log.has ("очередь на 5 сообщений заполнена"); }));

    ASSERT_TRUE (broker.start());
    ASSERT_TRUE (listener.waitFor ([] (const MqttListener& l) {
        const auto messages = live (l.on (platformTopic));
        return ! messages.empty() && massOf (messages.back()) == 1.008;
    }));
    std::vector<double> masses;
    for (const auto& message : live (listener.on (platformTopic)))
        masses.push_back (massOf (message));
    EXPECT_EQ (masses, (std::vector<double> { 1.0, 1.001, 1.002, 1.003, 1.004, 1.005, 1.008 }))
        << "the first value, the five queued in order, then the newest value on the new connection";
    EXPECT_EQ (bridge.counters().reconnects, 1u);
    EXPECT_TRUE (waitUntil ([&] { return log.has ("восстановлена; отправлено из очереди: 5; не поместилось в очередь на 5 и отброшено: 3"); }));
}

TEST (MqttBridge, ABrokerThatIsNotThereYetIsReachedWhenItComes)
{
    ScratchFolder folder ("mqtt-later");
    MqttBroker broker (folder);
    LogLines log;
    gateway::LiveBoard board;
    gateway::MqttBridge bridge (board, optionsFor (broker, folder, log));
    std::string error;
    ASSERT_TRUE (bridge.start (error)) << "a broker away is no error: " << error;
    publish (board, 1500);
    ASSERT_TRUE (waitUntil ([&] { return log.has ("недоступен"); }));
    EXPECT_FALSE (bridge.counters().connected);
    ASSERT_TRUE (broker.start());
    MqttListener listener (folder, broker.port, {});
    ASSERT_TRUE (listener.waitFor ([] (const MqttListener& l) { return ! l.on (platformTopic).empty(); }));
    EXPECT_EQ (massOf (listener.on (platformTopic)[0]), 1.5) << "the value the gateway had before the broker came";
    EXPECT_EQ (bridge.counters().reconnects, 0u) << "the first connection";

    broker.kill();
    ASSERT_TRUE (waitUntil ([&] { return ! bridge.counters().connected; }));
    const auto stopping = std::chrono::steady_clock::now();
    bridge.stop();
    EXPECT_LT (std::chrono::steady_clock::now() - stopping, std::chrono::seconds (20)) << "stop() is bounded while the broker is away";
}

TEST (MqttBridge, AUserAndPasswordFromAnOwnerOnlyFileAreAcceptedByTheBroker)
{
    ScratchFolder folder ("mqtt-password");
    const auto passwords = folder.file ("passwords");
    ASSERT_EQ (std::system (("mosquitto_passwd -c -b " + passwords + " gateway 's3cret word' >/dev/null 2>&1").c_str()), 0);
    MqttBroker broker (folder, "password_file " + passwords + "\n");
    ASSERT_TRUE (broker.start());
    LogLines log;
    gateway::LiveBoard board;

    auto wrong = optionsFor (broker, folder, log);
    wrong.credentialsFile = ownerOnlyFile (folder, "wrong.json", R"({"username": "gateway", "password": "guess"})");
    gateway::MqttBridge refused (board, wrong);
    std::string error;
    ASSERT_TRUE (refused.start (error)) << error;
    ASSERT_TRUE (waitUntil ([&] { return log.has ("not authorised") || log.has ("not authorized"); }));
    EXPECT_FALSE (refused.counters().connected);
    refused.stop();

    auto right = optionsFor (broker, folder, log);
    right.credentialsFile = ownerOnlyFile (folder, "mqtt.json", R"({"username": "gateway", "password": "s3cret word"})");
    gateway::MqttBridge bridge (board, right);
    ASSERT_TRUE (bridge.start (error)) << error;
    ASSERT_TRUE (waitUntil ([&] { return bridge.counters().connected; }));

    ::chmod (right.credentialsFile.c_str(), 0640);
    gateway::MqttBridge careless (board, right);
    EXPECT_FALSE (careless.start (error));
    EXPECT_NE (error.find ("chmod 600"), std::string::npos) << error;

    right.url = "mqtt://gateway:s3cret@127.0.0.1:" + std::to_string (broker.port);
    gateway::MqttBridge inUrl (board, right);
    EXPECT_FALSE (inUrl.start (error));
    EXPECT_NE (error.find ("файле настроек MQTT"), std::string::npos) << error;
}

TEST (MqttBridge, OverTlsWithTheBrokersCertificate)
{
    ScratchFolder folder ("mqtt-tls");
    const auto cert = folder.file ("broker.pem"), key = folder.file ("broker.key");
    ASSERT_EQ (std::system (("openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=localhost -addext subjectAltName=DNS:localhost,IP:127.0.0.1 -keyout " + key
                             + " -out " + cert + " >/dev/null 2>&1")
                                .c_str()),
               0);
    const int tlsPort = zet::test::freeLoopbackPort();
    MqttBroker broker (folder, "listener " + std::to_string (tlsPort) + " 127.0.0.1\ncertfile " + cert + "\nkeyfile " + key + "\n");
    ASSERT_TRUE (broker.start());
    ASSERT_TRUE (waitUntil ([&] { return zet::test::acceptsConnections (tlsPort); }));
    MqttListener listener (folder, broker.port, {});
    ASSERT_TRUE (listener.waitReady());
    LogLines log;
    gateway::LiveBoard board;
    auto options = optionsFor (broker, folder, log);
    options.url = "mqtts://localhost:" + std::to_string (tlsPort);
    options.caFile = cert;
    gateway::MqttBridge bridge (board, options);
    std::string error;
    ASSERT_TRUE (bridge.start (error)) << error;
    publish (board, 1500);
    ASSERT_TRUE (listener.waitFor ([] (const MqttListener& l) { return ! l.on (platformTopic).empty(); }));
    EXPECT_EQ (massOf (listener.on (platformTopic)[0]), 1.5);

    options.url = "mqtt://127.0.0.1:" + std::to_string (tlsPort);
    gateway::MqttBridge plain (board, options);
    EXPECT_FALSE (plain.start (error)) << "TLS files for a plain URL";

    // The authority from the settings file, beside the user name: the same connection.
    auto fromFile = optionsFor (broker, folder, log);
    fromFile.url = "mqtts://localhost:" + std::to_string (tlsPort);
    fromFile.credentialsFile = ownerOnlyFile (folder, "tls.json", R"({"caFile": ")" + cert + R"("})");
    gateway::MqttBridge withFile (board, fromFile);
    ASSERT_TRUE (withFile.start (error)) << error;
    ASSERT_TRUE (waitUntil ([&] { return withFile.counters().connected; }));
    withFile.stop();

    // No authority given: the system's are trusted, which do not know this broker's certificate.
    LogLines systemsLog;
    auto systems = optionsFor (broker, folder, systemsLog);
    systems.url = "mqtts://localhost:" + std::to_string (tlsPort);
    gateway::MqttBridge untrusted (board, systems);
    ASSERT_TRUE (untrusted.start (error)) << "TLS with the system's authorities needs no files: " << error;
    ASSERT_TRUE (waitUntil ([&] { return systemsLog.has ("недоступен"); })) << "the refused handshake is said";
    EXPECT_FALSE (untrusted.counters().connected);
}

TEST (MqttBridge, SparkplugBirthDataAndDeathCarryBdSeqAndSeq)
{
    ScratchFolder folder ("mqtt-sparkplug");
    MqttBroker broker (folder);
    ASSERT_TRUE (broker.start());
    MqttListener::Options listen;
    listen.topics = { "spBv1.0/#" };
    listen.sparkplug = true;
    MqttListener listener (folder, broker.port, listen);
    ASSERT_TRUE (listener.waitReady());
    LogLines log;
    gateway::LiveBoard board;
    auto options = optionsFor (broker, folder, log);
    options.sparkplug = true;
    options.ratePerSecond = 20;
    gateway::MqttBridge bridge (board, options);
    std::string error;
    ASSERT_TRUE (bridge.start (error)) << error;
    publish (board, 1500);
    const std::string birthTopic = "spBv1.0/plant-1/NBIRTH/COM3", dataTopic = "spBv1.0/plant-1/NDATA/COM3";
    ASSERT_TRUE (listener.waitFor ([&] (const MqttListener& l) { return ! l.on (birthTopic).empty(); }));
    const auto birth = listener.on (birthTopic)[0]["sparkplug"];
    // protobuf's JSON mapping writes 64-bit numbers as strings.
    EXPECT_EQ (birth["seq"], "0");
    std::map<std::string, nlohmann::json> byName;
    std::map<std::string, std::string> aliasName;
    for (const auto& metric : birth["metrics"])
    {
        byName[metric["name"]] = metric;
        if (metric.contains ("alias"))
            aliasName[metric["alias"].get<std::string>()] = metric["name"];
    }
    EXPECT_EQ (byName["bdSeq"]["long_value"], "0");
    EXPECT_EQ (byName["bdSeq"]["datatype"], 8);
    EXPECT_EQ (byName["Platform 01/CurrentMass"]["double_value"], 1.5);
    EXPECT_EQ (byName["Platform 01/CurrentMass"]["datatype"], 10);
    EXPECT_EQ (byName["Platform 01/OnDuty"]["boolean_value"], true);
    EXPECT_EQ (byName["Platform 02/CurrentMass"]["is_null"], true);
    EXPECT_EQ (byName["Terminal/Version"]["string_value"], "ZET 2.7");
    EXPECT_EQ (byName.size(), 4 + 11 * platformCount + 2);

    for (int32_t grams = 1600; grams <= 1700; grams += 100)
    {
        publish (board, grams);
        ASSERT_TRUE (listener.waitFor ([&] (const MqttListener& l) { return l.on (dataTopic).size() == std::size_t (grams - 1500) / 100; }));
    }
    const auto data = listener.on (dataTopic);
    for (std::size_t i = 0; i < data.size(); ++i)
    {
        const auto payload = data[i]["sparkplug"];
        EXPECT_EQ (payload["seq"], std::to_string (i + 1));
        bool found = false;
        for (const auto& metric : payload["metrics"])
            if (aliasName[metric["alias"].get<std::string>()] == "Platform 01/CurrentMass")
            {
                EXPECT_EQ (metric["double_value"], (1600 + 100 * int (i)) / 1000.0);
                found = true;
            }
        EXPECT_TRUE (found) << payload.dump();
    }

    // A host's rebirth command: a new birth of the same connection, seq from 0 again.
    const std::string command = "/usr/bin/python3 -c \"import sys; sys.path.insert(0, '" + listener.protoOut
                              + "'); import sparkplug_b_pb2 as s, paho.mqtt.publish as p; m = s.Payload(); x = m.metrics.add(); "
                                "x.name = 'Node Control/Rebirth'; x.datatype = 11; x.boolean_value = True; "
                                "p.single('spBv1.0/plant-1/NCMD/COM3', m.SerializeToString(), qos=1, hostname='127.0.0.1', port="
                              + std::to_string (broker.port) + ")\"";
    ASSERT_EQ (std::system (command.c_str()), 0);
    ASSERT_TRUE (listener.waitFor ([&] (const MqttListener& l) { return l.on (birthTopic).size() == 2; }));
    const auto rebirth = listener.on (birthTopic)[1]["sparkplug"];
    EXPECT_EQ (rebirth["seq"], "0");
    EXPECT_EQ (rebirth["metrics"][0]["name"], "bdSeq");
    EXPECT_EQ (rebirth["metrics"][0]["long_value"], "0");
    publish (board, 1800);
    ASSERT_TRUE (listener.waitFor ([&] (const MqttListener& l) { return l.on (dataTopic).size() == 3; }));
    EXPECT_EQ (listener.on (dataTopic)[2]["sparkplug"]["seq"], "1");

    bridge.stop();
    ASSERT_TRUE (listener.waitFor ([] (const MqttListener& l) { return ! l.on ("spBv1.0/plant-1/NDEATH/COM3").empty(); }));
    const auto death = listener.on ("spBv1.0/plant-1/NDEATH/COM3")[0]["sparkplug"];
    EXPECT_EQ (death["metrics"][0]["name"], "bdSeq");
    EXPECT_EQ (death["metrics"][0]["long_value"], "0") << "the death of the birth's connection";
}
