#pragma once

#include "config/Remembered.h"
#include "gateway/ListenAddress.h"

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
    std::string mqttSettingsFile; // user name, password, TLS files; empty: the settings folder's
};

// The window's remembered choices as a gateway's (`portName`, "COM3", names the
// terminal when no name was given); nothing, with `why`, when a field is wrong or
// no server is chosen.
std::optional<GatewayChoice> choiceOf (const remembered::Values::Gateway& chosen, const std::string& portName, std::string& why);

} // namespace gateway
