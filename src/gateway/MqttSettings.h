#pragma once

// How the gateway reaches its broker: the options, the broker's URL and the
// settings file that holds the user name and password.
//
// The user name and password come only from the settings file, never from the
// command line or the URL (a command line is visible to every user of the
// machine). The file is JSON:
//
//   { "username": "plant-gateway", "password": "secret" }
//
// every member optional; beside them only the TLS files as paths, "caFile",
// "certFile" and "keyFile", taken where the options name none (no "caFile": the
// system's authorities). It is <settings folder>/mqtt.json unless
// another path is given; a missing default file means an anonymous connection.
// On POSIX the file must be a regular file (not a link) owned by the user who
// runs the gateway with no permission for group or others (chmod 600): any
// other is refused. On Windows the file's access list is not checked: it lies
// in the user's own %APPDATA% folder, which only that user and the
// administrators can read unless its rights were changed.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace gateway
{
struct MqttOptions
{
    std::string url = "mqtt://127.0.0.1:1883"; // mqtt://host:port, or mqtts://host:port for TLS
    std::string site;                          // the first topic level after "zet/"; required
    std::string terminal;                      // the second: the port's name ("COM3") unless the user names it
    int mqttVersion = 4;                       // 4: MQTT 3.1.1; 5: MQTT 5
    std::string clientId;                      // empty: "zet-<site>-<terminal>"
    int keepAliveSeconds = 30;
    int ratePerSecond = 2;            // at most this many publishes a second per topic
    std::size_t queueCapacity = 1000; // messages kept while the broker is away
    int qos = 1;                      // of the values' topics; the state topic is always 1
    std::string caFile;               // TLS: the authorities' certificates (PEM); empty: the system's
    std::string certFile, keyFile;    // TLS: the client's certificate and key (PEM), both or neither
    std::string credentialsFile;      // empty: <settings folder>/mqtt.json, if it exists
    bool sparkplug = false;           // also Sparkplug B, on a connection of its own
    // Where the bridge says what happened (connected, lost, overflow): one line
    // at a time, from the bridge's thread. Empty: standard error.
    std::function<void (const std::string&)> log;
};

struct BrokerAddress
{
    bool tls = false;
    std::string host;
    int port = 0;
};

// "mqtt://host[:port][/]" (port 1883) or "mqtts://…" (8883); IPv6 hosts in
// brackets. A URL with a user name or password in it is refused, naming the
// settings file instead.
std::optional<BrokerAddress> parseBrokerUrl (const std::string& url, std::string& error);

struct Credentials
{
    std::string username;
    std::string password;
    // TLS: the broker's authority and the client's certificate and key (PEM paths);
    // empty: the options' (and without those the system's authorities).
    std::string caFile, certFile, keyFile;
};

// The default settings file: <settings folder>/mqtt.json (empty without one).
std::string defaultCredentialsFile();

// Reads the settings file. A missing file gives no credentials when it is not
// `required`; every other fault gives nothing, with the reason and the path in
// `error`.
std::optional<Credentials> readCredentials (const std::string& path, bool required, std::string& error);
} // namespace gateway
