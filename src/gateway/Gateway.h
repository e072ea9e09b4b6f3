#pragma once

#include "gateway/GatewayChoice.h"
#include "gateway/LiveBoard.h"

#include <memory>
#include <optional>
#include <string>

namespace gateway
{
class ModbusServer;
class MqttBridge;

// The gateway that runs: its Modbus server and its MQTT bridge, each on threads
// of its own, serving what the port's reader publishes on the board.
class Gateway
{
public:
    explicit Gateway (LiveBoard& board);
    ~Gateway();
    Gateway (const Gateway&) = delete;
    Gateway& operator= (const Gateway&) = delete;

    // Starts what `choice` names; when one part cannot start (a busy port, a bad
    // URL, a settings file others can read) nothing runs and `why` says it.
    bool start (const GatewayChoice& choice, std::string& why);
    // After a start that failed: whether the Modbus address could not be listened
    // on (taken, not this computer's), rather than an option being wrong.
    bool listenFailed() const { return couldNotListen; }
    // Stops everything (MQTT says "offline" first); bounded in time.
    void stop();
    bool running() const;

    // One line of what runs now, for the dialog and the console: the servers,
    // their clients and what was published.
    std::string stateText() const;

private:
    LiveBoard& board;
    std::unique_ptr<ModbusServer> modbus;
    std::unique_ptr<MqttBridge> mqtt;
    std::string modbusWhere, mqttWhere;
    bool couldNotListen = false;
};
} // namespace gateway
