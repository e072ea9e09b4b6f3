#pragma once

// The MQTT side of the gateway: publishes the live board's values to a broker
// (topics and payloads: gateway/MqttTopics.h; Sparkplug B: gateway/Sparkplug.h)
// on change and at most `ratePerSecond` times a second per topic, over
// libmosquitto.
//
// Connections. One connection for the JSON topics, whose last will is the
// retained "offline" of the state topic; with Sparkplug a second one (client id
// "<id>-spb"), whose last will is the NDEATH (a connection has one will). Each
// connects on a thread of its own and, whenever the broker cannot be reached or
// drops the connection, tries again after 1 s, then 2, 4, 8, 16 and 30 s at most,
// from 1 s again once connected.
//
// Each new connection publishes "online" (retained), then the values queued
// while the broker was away in their order, then the newest value of every
// topic (retained), so that the broker holds the current state even when it was
// restarted without its store. The queue holds at most `queueCapacity` messages;
// what does not fit is counted (overflowed) and said on the log. Sparkplug's
// data is not queued: its new birth after a reconnect carries every value.
//
// stop() publishes the retained "offline" (and the NDEATH), waits for the
// broker's acknowledgement at most 2 s, disconnects and joins the threads; it
// returns within about 10 s whatever the broker does (2 s for each acknowledgement and each disconnection, a connection each).

#include "gateway/LiveBoard.h"
#include "gateway/MqttSettings.h"
#include "gateway/MqttTopics.h"

#include <cstdint>
#include <memory>
#include <string>

namespace gateway
{
struct MqttCounters
{
    uint64_t published = 0;  // messages handed to a connection to the broker
    uint64_t queued = 0;     // messages kept in the queue while the broker was away
    uint64_t overflowed = 0; // messages that did not fit the queue and were dropped
    uint64_t reconnects = 0; // connections of the JSON topics after the first
    bool connected = false;  // the JSON topics' connection is up now
};

class MqttBridge
{
public:
    MqttBridge (LiveBoard& board, MqttOptions options);
    ~MqttBridge(); // stops
    MqttBridge (const MqttBridge&) = delete;
    MqttBridge& operator= (const MqttBridge&) = delete;

    // Checks the options (URL, names, settings file, TLS files) and starts; false
    // with the reason in `error` when one is wrong. A broker that cannot be
    // reached yet is no error: the bridge keeps trying.
    bool start (std::string& error);
    void stop();

    MqttCounters counters() const;
    const MqttTopics& topics() const;

    // The terminal's link is taken as lost when the newest valid image is older.
    static constexpr int64_t linkTimeoutMs = 3000;

    struct Running; // the started bridge's threads and state (MqttBridge.cpp)

private:
    LiveBoard& board;
    MqttOptions options;
    MqttTopics names;
    std::unique_ptr<Running> running;
};
} // namespace gateway
