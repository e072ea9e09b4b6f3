/*
 * Turns the remembered dialog fields into a GatewayChoice, refusing at the first field that is
 * wrong and leaving the reason in why. Empty site and terminal names take the defaults.
 */
#include "gateway/GatewayChoice.h"

namespace gateway
{
std::optional<GatewayChoice> choiceOf (const remembered::Values::Gateway& chosen, const DefaultNames& defaults, std::string& why)
{
    GatewayChoice choice;
    if (chosen.modbus)
    {
        choice.modbus = parseListenAddress (chosen.modbusAddress, why);
        if (! choice.modbus)
        {
            why = "Modbus TCP: " + why;
            return std::nullopt;
        }
    }
    if (chosen.mqtt)
    {
        if (chosen.mqttUrl.empty())
        {
            why = "MQTT: не указан брокер (например, mqtt://127.0.0.1:1883)";
            return std::nullopt;
        }
        choice.mqttUrl = chosen.mqttUrl;
    }
    // A gateway with neither server would start and do nothing, so it is refused here.
    if (! choice.modbus && ! choice.mqttUrl)
    {
        why = "не выбран ни Modbus TCP, ни MQTT";
        return std::nullopt;
    }
    choice.site = chosen.site.empty() ? defaults.site : chosen.site;
    choice.terminal = chosen.terminal.empty() ? defaults.terminal : chosen.terminal;
    choice.sparkplug = chosen.sparkplug;
    choice.publishesPerSecond = chosen.publishesPerSecond;
    why.clear();
    // The MQTT version, settings file and log keep the defaults of GatewayChoice; a caller sets
    // them afterwards if it needs others.
    return choice;
}
} // namespace gateway
