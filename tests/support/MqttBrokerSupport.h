/*
 * Runs the broker and the subscriber as child processes and sends what each prints into a file in
 * the test's ScratchFolder, which the tests then poll. A broker's constructor only writes its
 * configuration; start() launches it and waits for its port. A listener launches in its
 * constructor, so start the broker first, and let waitReady() succeed before publishing. Both
 * destructors end their child, so the folder must be declared before them.
 */
#pragma once

// The real parts of the MQTT tests: Debian's mosquitto broker on a loopback
// port of the test's own with a configuration of the test's own, and an
// independent subscriber (tests/gateway/mqtt_listen.py on python3-paho-mqtt)
// whose messages the test reads back. Linux only; every wait is bounded.

#include "support/ScratchFolder.h"
#include "support/Wait.h"

#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <netinet/in.h>
#include <pwd.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace zet::test
{
// A loopback port nobody listens on now.
inline int freeLoopbackPort()
{
    const int fd = ::socket (AF_INET, SOCK_STREAM, 0);
    // The port stays 0, which makes bind pick a free one; getsockname then reads back which it
    // was. If either call fails the function returns 0.
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    int port = 0;
    if (::bind (fd, reinterpret_cast<sockaddr*> (&address), sizeof address) == 0 && ::getsockname (fd, reinterpret_cast<sockaddr*> (&address), &size) == 0)
        port = ntohs (address.sin_port);
    ::close (fd);
    return port;
}

inline bool acceptsConnections (int port)
{
    const int fd = ::socket (AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    address.sin_port = htons (uint16_t (port));
    const bool ok = ::connect (fd, reinterpret_cast<sockaddr*> (&address), sizeof address) == 0;
    ::close (fd);
    return ok;
}

inline pid_t spawnProcess (const std::vector<std::string>& arguments, const std::string& output)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    // Truncation empties the file at each launch, so after a restart logHas() searches the new
    // run's log alone.
    posix_spawn_file_actions_addopen (&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // File actions run in the order they were added, so stdout already leads to the file when
    // stderr is made a copy of it.
    posix_spawn_file_actions_adddup2 (&actions, 1, 2);
    std::vector<char*> argv;
    for (const auto& argument : arguments)
        argv.push_back (const_cast<char*> (argument.c_str()));
    argv.push_back (nullptr);
    pid_t child = -1;
    // The result is an error number, 0 for success. After a failure the pid may hold anything, so
    // it goes back to -1, which endProcess() ignores.
    if (posix_spawnp (&child, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        child = -1;
    posix_spawn_file_actions_destroy (&actions);
    return child;
}

inline void endProcess (pid_t& child, int signal)
{
    // kill() given 0 or -1 would signal the whole process group or every process it may reach. The
    // -1 stored below also lets the destructor run after MqttBroker::kill() without a second
    // signal.
    if (child <= 0)
        return;
    ::kill (child, signal);
    int status = 0;
    ::waitpid (child, &status, 0);
    child = -1;
}

// Port and store path are fixed at construction, so kill() and then start() bring the broker back
// on the same port and store. End a running child before starting again: start() overwrites its
// pid.
class MqttBroker
{
public:
    // `extra`: more configuration lines (listeners, a password file, TLS).
    MqttBroker (const ScratchFolder& folder, const std::string& extra = "", bool persistent = false)
        : port (freeLoopbackPort()), config (folder.file ("mosquitto.conf")), log (folder.file ("mosquitto.log")), store (folder.file ("mosquitto.db"))
    {
        std::ofstream out (config);
        const passwd* account = ::getpwuid (::geteuid());
        if (account != nullptr)
            out << "user " << account->pw_name << "\n"; // a broker run as root keeps to the test's account
        out << "log_dest stderr\nlistener " << port << " 127.0.0.1\n";
        if (extra.find ("password_file") == std::string::npos)
            out << "allow_anonymous true\n";
        if (persistent)
            out << "persistence true\npersistence_location " << folder.path.string() << "/\nautosave_interval 1\nmax_queued_messages 100000\n";
        else
            out << "persistence false\n";
        // Comes last because mosquitto ties listener options to the latest listener line: TLS
        // lines without a listener of their own apply to the loopback one above.
        out << extra;
    }
    ~MqttBroker() { endProcess (child, SIGTERM); }

    bool start()
    {
        child = spawnProcess ({ "mosquitto", "-c", config }, log);
        return child > 0 && waitUntil ([&] { return acceptsConnections (port); }, patientMs, 20);
    }
    // SIGKILL leaves no time for a final save, so only what autosave already wrote survives; call
    // waitSaved() first for messages that must.
    void kill() { endProcess (child, SIGKILL); }

    bool logHas (const std::string& part) const
    {
        std::ifstream in (log);
        const std::string text ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
        return text.find (part) != std::string::npos;
    }

    // A persistent broker's store saved again from now on: what it holds now
    // outlives a kill.
    bool waitSaved() const
    {
        // An error here means the store cannot be read yet, so its first appearance counts as a
        // save; otherwise its file time must change from the one read now.
        std::error_code fault;
        const auto before = std::filesystem::last_write_time (store, fault);
        return waitUntil ([&] {
            std::error_code missing;
            const auto now = std::filesystem::last_write_time (store, missing);
            return ! missing && (fault || now != before);
        });
    }
    std::string url() const { return "mqtt://127.0.0.1:" + std::to_string (port); }

    const int port;

private:
    std::string config, log, store;
    pid_t child = -1;
};

// The subscriber: messages as JSON objects, in the order they came.
class MqttListener
{
public:
    struct Options
    {
        std::vector<std::string> topics { "zet/#" };
        std::string clientId;
        bool persistent = false;
        bool sparkplug = false;
    };
    MqttListener (const ScratchFolder& folder, int port, const Options& options)
        : output (folder.file ("listener-" + std::to_string (++count()) + ".jsonl"))
    {
        std::vector<std::string> arguments { "/usr/bin/python3", ZET_SOURCE_DIR "/tests/gateway/mqtt_listen.py", "--port", std::to_string (port) };
        for (const auto& topic : options.topics)
            arguments.insert (arguments.end(), { "--topic", topic });
        if (! options.clientId.empty())
            arguments.insert (arguments.end(), { "--client-id", options.clientId });
        if (options.persistent)
            arguments.push_back ("--persistent");
        if (options.sparkplug)
        {
            // The constructor has already raised the count, so both names share a number: the
            // third listener gets listener-3.jsonl and proto-3.
            protoOut = folder.file ("proto-" + std::to_string (count()));
            std::filesystem::create_directories (protoOut);
            arguments.insert (arguments.end(), { "--proto", ZET_SOURCE_DIR "/src/gateway/sparkplug_b.proto", "--proto-out", protoOut });
        }
        child = spawnProcess (arguments, output);
    }
    ~MqttListener() { endProcess (child, SIGTERM); }

    // Where protoc put the Python module of the Sparkplug payload (with `sparkplug`).
    std::string protoOut;

    bool waitReady()
    {
        return waitUntil ([&] { return lines (true) > 0; }, patientMs, 10);
    }

    // Every message so far (lines that are not JSON objects left out).
    std::vector<nlohmann::json> messages() const
    {
        std::vector<nlohmann::json> result;
        std::ifstream in (output);
        std::string line;
        while (std::getline (in, line))
        {
            // With exceptions off, a half-written last line parses to a discarded value and is
            // left out; the next call rereads the file from the start and can find it whole.
            const auto entry = nlohmann::json::parse (line, nullptr, false);
            if (entry.is_object())
                result.push_back (entry);
        }
        return result;
    }
    std::vector<nlohmann::json> on (const std::string& topic) const
    {
        std::vector<nlohmann::json> result;
        for (auto& entry : messages())
            if (entry["topic"] == topic)
                result.push_back (entry);
        return result;
    }
    template <typename Condition>
    bool waitFor (Condition&& condition)
    {
        return waitUntil ([&] { return condition (*this); }, patientMs, 10);
    }

private:
    std::size_t lines (bool readyOnly) const
    {
        std::ifstream in (output);
        std::string line;
        std::size_t n = 0;
        // The quotes belong to the line: the ready mark is a JSON string, not an object, so
        // messages() passes over it.
        while (std::getline (in, line))
            n += ! readyOnly || line == "\"READY\"";
        return n;
    }
    // A static inside an inline function is one object for the whole program, so listeners made in
    // different source files still get different numbers.
    static int& count()
    {
        static int n = 0;
        return n;
    }
    std::string output;
    pid_t child = -1;
};
} // namespace zet::test
