#include "gateway/MqttSettings.h"

#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

TEST (MqttSettings, TheBrokersUrlGivesHostPortAndTlsAndNeverCredentials)
{
    struct Case
    {
        std::string url;
        bool ok;
        bool tls;
        std::string host;
        int port;
        std::string error;
    };
    const std::vector<Case> cases {
        { "mqtt://127.0.0.1:1884", true, false, "127.0.0.1", 1884, "" },
        { "mqtt://broker.plant", true, false, "broker.plant", 1883, "" },
        { "mqtts://broker.plant/", true, true, "broker.plant", 8883, "" },
        { "mqtts://[::1]:9000", true, true, "::1", 9000, "" },
        { "mqtt://user:secret@broker:1883", false, false, "", 0, "файле настроек MQTT" },
        { "mqtt://user@broker", false, false, "", 0, "файле настроек MQTT" },
        { "tcp://broker:1883", false, false, "", 0, "mqtt:// или mqtts://" },
        { "mqtt://broker:0", false, false, "", 0, "от 1 до 65535" },
        { "mqtt://broker:70000", false, false, "", 0, "от 1 до 65535" },
        { "mqtt://broker:", false, false, "", 0, "от 1 до 65535" },
        { "mqtt://:1883", false, false, "", 0, "не указан узел" },
        { "mqtt://broker/topic", false, false, "", 0, "только узел и порт" },
    };
    for (const auto& c : cases)
    {
        std::string error;
        const auto address = gateway::parseBrokerUrl (c.url, error);
        ASSERT_EQ (address.has_value(), c.ok) << c.url << ": " << error;
        if (c.ok)
        {
            EXPECT_EQ (address->tls, c.tls) << c.url;
            EXPECT_EQ (address->host, c.host) << c.url;
            EXPECT_EQ (address->port, c.port) << c.url;
        }
        else
            EXPECT_NE (error.find (c.error), std::string::npos) << c.url << ": " << error;
    }
}

TEST (MqttSettings, CredentialsComeOnlyFromAFileItsOwnerAloneMayRead)
{
    zet::test::ScratchFolder folder ("mqtt-settings");
    const auto file = folder.file ("mqtt.json");
    std::ofstream (file) << R"({"username": "gateway", "password": "s3cret"})";
    std::string error;

    ::chmod (file.c_str(), 0600);
    auto credentials = gateway::readCredentials (file, true, error);
    ASSERT_TRUE (credentials.has_value()) << error;
    EXPECT_EQ (credentials->username, "gateway");
    EXPECT_EQ (credentials->password, "s3cret");

    // The TLS files may stand beside them, as paths.
    std::ofstream (file) << R"({"username": "gateway", "caFile": "/etc/plant/ca.pem", "certFile": "gw.pem", "keyFile": "gw.key"})";
    credentials = gateway::readCredentials (file, true, error);
    ASSERT_TRUE (credentials.has_value()) << error;
    EXPECT_EQ (credentials->caFile, "/etc/plant/ca.pem");
    EXPECT_EQ (credentials->certFile, "gw.pem");
    EXPECT_EQ (credentials->keyFile, "gw.key");

    for (const mode_t mode : { 0640, 0604, 0660 })
    {
        ::chmod (file.c_str(), mode);
        EXPECT_FALSE (gateway::readCredentials (file, true, error).has_value()) << std::oct << mode;
        EXPECT_NE (error.find ("chmod 600 " + file), std::string::npos) << error;
    }

    const auto missing = folder.file ("absent.json");
    ASSERT_TRUE (gateway::readCredentials (missing, false, error).has_value()) << "no default file: anonymous";
    EXPECT_TRUE (gateway::readCredentials (missing, false, error)->username.empty());
    EXPECT_FALSE (gateway::readCredentials (missing, true, error).has_value()) << "a file named by the user must be there";
    EXPECT_NE (error.find (missing), std::string::npos) << error;

    const auto link = folder.file ("link.json");
    ::chmod (file.c_str(), 0600);
    std::filesystem::create_symlink (file, link);
    EXPECT_FALSE (gateway::readCredentials (link, true, error).has_value());
    EXPECT_NE (error.find ("не обычный файл"), std::string::npos) << error;

    for (const std::string& text : { R"({"user": "x"})", R"({"username": 5})", R"({"password": "alone"})", "[1]" })
    {
        std::ofstream (file, std::ios::trunc) << text;
        EXPECT_FALSE (gateway::readCredentials (file, true, error).has_value()) << text;
    }
}
