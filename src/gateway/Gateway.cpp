/*
 * Runs a Modbus server and an MQTT bridge over one board as a single unit. start builds the chosen
 * parts in local pointers and moves them into the members only after each has started, so a
 * failure leaves both members empty. stop ends and destroys whatever is held, and running and
 * stateText look only at the members.
 */
#include "gateway/Gateway.h"

#include "gateway/ModbusServer.h"
#include "gateway/MqttBridge.h"

namespace gateway
{
Gateway::Gateway (LiveBoard& boardToServe) : board (boardToServe) {}

Gateway::~Gateway()
{
    stop();
}

bool Gateway::start (const GatewayChoice& choice, std::string& why)
{
    // A second start replaces what runs: the old parts must release their port before the new ones
    // ask for it, and they stay stopped even if this start fails.
    stop();
    couldNotListen = false;
    std::unique_ptr<ModbusServer> startedModbus;
    std::unique_ptr<MqttBridge> startedMqtt;
    if (choice.modbus)
    {
        ModbusOptions options;
        options.address = choice.modbus->host;
        options.port = choice.modbus->port;
        startedModbus = std::make_unique<ModbusServer> (board, options);
        if (! startedModbus->start (why))
        {
            couldNotListen = true;
            why = "Modbus TCP: " + why;
            return false;
        }
        // The port is asked of the server, which reads it back from its bound socket.
        modbusWhere = choice.modbus->host + ":" + std::to_string (startedModbus->boundPort());
    }
    if (choice.mqttUrl)
    {
        MqttOptions options;
        options.url = *choice.mqttUrl;
        options.site = choice.site;
        options.terminal = choice.terminal;
        options.sparkplug = choice.sparkplug;
        options.ratePerSecond = choice.publishesPerSecond;
        options.mqttVersion = choice.mqttVersion;
        options.credentialsFile = choice.mqttSettingsFile;
        options.log = choice.log;
        startedMqtt = std::make_unique<MqttBridge> (board, options);
        // The Modbus server started above stops with its object when this fails.
        if (! startedMqtt->start (why))
        {
            why = "MQTT: " + why;
            return false;
        }
        mqttWhere = *choice.mqttUrl + " (" + startedMqtt->topics().root() + ")";
    }
    modbus = std::move (startedModbus);
    mqtt = std::move (startedMqtt);
    // A choice that names neither part also ends here, with true returned and running() false.
    return true;
}

void Gateway::stop()
{
    // Both parts are stopped before either is destroyed. Empty pointers are skipped, so stop may
    // be called repeatedly or before any start.
    if (mqtt)
        mqtt->stop();
    if (modbus)
        modbus->stop();
    mqtt.reset();
    modbus.reset();
}

bool Gateway::running() const
{
    return modbus != nullptr || mqtt != nullptr;
}

std::string Gateway::stateText() const
{
    std::string text;
    if (modbus)
    {
        const auto counted = modbus->counters();
        text += "Modbus TCP " + modbusWhere + ": клиентов " + std::to_string (counted.clientsNow) + ", запросов "
              + std::to_string (counted.requestsServed);
    }
    if (mqtt)
    {
        const auto counted = mqtt->counters();
        text += std::string (text.empty() ? "" : "; ") + "MQTT " + mqttWhere + ": "
              + (counted.connected ? "на связи" : "нет связи с брокером") + ", отправлено " + std::to_string (counted.published);
        // The overflow is mentioned only once something has been lost from the queue.
        if (counted.overflowed > 0)
            text += ", не поместилось в очередь " + std::to_string (counted.overflowed);
    }
    return text;
}
} // namespace gateway
