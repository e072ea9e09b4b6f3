#pragma once

// The terminal simulator (tools/zet-terminal-sim) as the peer of a test: started
// as a child process that publishes COM<n> into a port folder of the test's own,
// with a trace file the test reads while it runs.
//
// Trace schema: one JSON object a line, written and flushed as it happens.
//   {"t": ms since the simulator started,
//    "dir": "rx" (a command frame it received) | "tx" (a frame it queued for the line) | "event",
//    "type": packet type number, "name": "PollCan", ...,
//    "hex": the payload bytes (50 for commands, 868 images, 536 journal records), lower-case hex,
//    "crcOk": whether the payload's own CRC matches,
//    "record": record number (rx ReadJournalRecord: the number asked for; tx JournalRecord: the number sent),
//    "fault": "bad-crc" | "wrong-record" (tx frames the simulator spoiled on purpose),
//             "ignore" | "drop" (rx commands the terminal did nothing with, or never saw: --ignore, --drop),
//    "garbageBefore": junk bytes queued on the line just before this tx frame (--garbage),
//    "effect": what the command did, "applied": whether it changed anything (rx only),
//    "event": text (dir "event" only: "line open COM1 -> /dev/pts/3", "hangup (fault)", "stopped", ...)}

#include "support/ScratchFolder.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace zet::test
{
inline std::string simulatorProgram() { return ZET_BINARY_DIR "/zet-terminal-sim"; }

// A temporary folder tree whose ports/ is the serial layer's port folder for the
// life of the object (sys/, dev/ and by-id/ stay empty, so no device of the machine is
// ever scanned). The previous port map is restored on destruction.
class PortSandbox
{
public:
    PortSandbox();
    ~PortSandbox();
    PortSandbox (const PortSandbox&) = delete;
    PortSandbox& operator= (const PortSandbox&) = delete;

    const std::string& root() const { return rootDir; }
    const std::string& portsDir() const { return portFolder; }

private:
    const ScratchFolder scratch { "zet-ports" };
    std::string rootDir, portFolder;
    struct Saved;
    Saved* saved;
};

using TraceLines = std::vector<nlohmann::json>;

class TerminalSimulator
{
public:
    // extraArguments are passed on as they are (e.g. {"--rate", "50", "--garbage"});
    // --port, --ports-dir and --trace are added here.
    TerminalSimulator (std::string program, std::string portsDir, int port = 1,
                       std::vector<std::string> extraArguments = {});
    ~TerminalSimulator(); // stops it
    TerminalSimulator (const TerminalSimulator&) = delete;
    TerminalSimulator& operator= (const TerminalSimulator&) = delete;

    // Spawns the process (a fresh trace) and waits until COM<n> leads to its line.
    bool start (int timeoutMs = 10000);
    // SIGTERM, then waits for the exit (SIGKILL after 3 s). Returns the exit status (-1 if killed).
    int stop();
    bool isRunning();

    // Waits (running the message loop) until COM<n> exists and leads to a device.
    bool waitForLink (int timeoutMs = 10000) const;
    bool linkExists() const;

    TraceLines trace() const;
    // Runs the message loop until the predicate holds on the trace so far, or the time-out passes.
    bool waitForTrace (const std::function<bool (const TraceLines&)>& predicate, int timeoutMs = 10000) const;

    const std::string& linkPath() const { return link; }
    const std::string& tracePath() const { return traceFile; }
    pid_t pid() const { return child; }

    // Bytes of a trace line's "hex" field.
    static std::vector<uint8_t> bytesOf (const nlohmann::json& line);
    // Lines of one direction ("rx", "tx") and packet type.
    static TraceLines select (const TraceLines& lines, const std::string& direction, int type);

private:
    std::string program, portsDir;
    int port;
    std::vector<std::string> extra;
    std::string link, traceFile;
    pid_t child = -1;
    int starts = 0;
};

// The simulator on COM<port> of a port folder of its own: the one way the tests
// and the benchmark start it. The folder outlives the simulator; call
// simulator.start().
class SimulatedTerminal
{
public:
    explicit SimulatedTerminal (std::vector<std::string> arguments = {}, int port = 1)
        : simulator (simulatorProgram(), sandbox.portsDir(), port, std::move (arguments))
    {
    }

    // A further simulator on another COM number of the same folder.
    TerminalSimulator another (std::vector<std::string> arguments, int port)
    {
        return TerminalSimulator (simulatorProgram(), sandbox.portsDir(), port, std::move (arguments));
    }

    PortSandbox sandbox;
    TerminalSimulator simulator;
};
} // namespace zet::test
