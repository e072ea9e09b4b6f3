/*
 * Checks how the settings picked in the window, with default names to fall back on, turn into what
 * the gateway's servers need. An accepted choice carries a parsed Modbus address, an MQTT URL or
 * both; a refused one comes back empty, with the reason in a string the caller passes in.
 */
#include "gateway/GatewayChoice.h"

#include <gtest/gtest.h>

TEST (GatewayChoice, TheWindowsChoicesBecomeTheServersOrSayWhatIsWrong)
{
    const gateway::DefaultNames names { "LAB-7", "COM3" };
    remembered::Values::Gateway chosen;
    chosen.modbusAddress = "0.0.0.0:1502";
    std::string why;
    auto choice = gateway::choiceOf (chosen, names, why);
    ASSERT_TRUE (choice) << why;
    // Only the address was set above, so Modbus is on by default and MQTT is off.
    ASSERT_TRUE (choice->modbus);
    EXPECT_EQ (choice->modbus->host, "0.0.0.0");
    EXPECT_EQ (choice->modbus->port, 1502);
    EXPECT_FALSE (choice->mqttUrl);
    EXPECT_EQ (choice->terminal, "COM3") << "no name given: the port names the terminal";
    EXPECT_EQ (choice->site, "LAB-7") << "and the computer the site";

    chosen.mqtt = true;
    chosen.terminal = "Весы-1";
    choice = gateway::choiceOf (chosen, names, why);
    ASSERT_TRUE (choice) << why;
    EXPECT_EQ (choice->mqttUrl.value_or (""), chosen.mqttUrl);
    EXPECT_EQ (choice->terminal, "Весы-1");

    const struct
    {
        bool modbus;
        const char* address;
        bool mqtt;
        const char* url;
        const char* named; // what the reason names
    } refused[] {
        { true, "127.0.0.1:0", false, "", "Modbus TCP" },
        { false, "", true, "", "MQTT" },
        { false, "", false, "", "ни Modbus TCP, ни MQTT" },
    };
    for (const auto& c : refused)
    {
        // Starts from the defaults each time, so that nothing carries over from the row before.
        remembered::Values::Gateway wrong;
        wrong.modbus = c.modbus;
        wrong.modbusAddress = c.address;
        wrong.mqtt = c.mqtt;
        wrong.mqttUrl = c.url;
        EXPECT_FALSE (gateway::choiceOf (wrong, names, why));
        EXPECT_NE (why.find (c.named), std::string::npos) << why;
    }
}
