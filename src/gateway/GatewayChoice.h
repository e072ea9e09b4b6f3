#pragma once

#include "config/Remembered.h"
#include "gateway/ListenAddress.h"

#include <functional>
#include <optional>
#include <string>

namespace gateway
{
// What a gateway serves and where: the console program's options and the
// window's dialog both come to this.
struct GatewayChoice
{
    std::optional<ListenAddress> modbus; // none: no Modbus server
    std::optional<std::string> mqttUrl;  // none: no MQTT
    std::string site;                    // the topics' zet/<site>/<terminal>
    std::string terminal;
    bool sparkplug = false;
    int publishesPerSecond = 2;   // per platform, at most
    int mqttVersion = 4;          // 4: MQTT 3.1.1; 5: MQTT 5
    std::string mqttSettingsFile; // user name, password, TLS files; empty: the settings folder's
    // Where the MQTT bridge says what happened (connected, lost, the queue full):
    // a line at a time, from the bridge's own thread. Empty: standard error.
    std::function<void (const std::string&)> log;
};

// The window's remembered choices as a gateway's: without names of their own the
// computer names the site and the port ("COM3") the terminal. Nothing, with
// `why`, when a field is wrong or no server is chosen.
struct DefaultNames
{
    std::string site;     // the computer's name
    std::string terminal; // the port's name
};
std::optional<GatewayChoice> choiceOf (const remembered::Values::Gateway& chosen, const DefaultNames& defaults, std::string& why);

} // namespace gateway
