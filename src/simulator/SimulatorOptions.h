#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zet::sim
{
// Faults the simulator injects on request. A count of 0 or a time below 0 means off.
struct FaultOptions
{
    uint32_t badCrcEvery = 0;      // every Nth image carries a wrong CRC
    bool garbage = false;          // junk bytes between frames
    bool split = false;            // frames written in pieces at random points, a short pause between them
    double silenceAfter = -1;      // seconds from start, then
    double silenceFor = 0;         //   no frame at all for this long
    uint32_t wrongRecordEvery = 0; // every Nth journal answer carries the next record number
    uint32_t dropJournalEvery = 0; // every Nth journal request goes unanswered
    double hangupAfter = -1;       // seconds from start: close the line, open a new one a second later
    // Commands (packet types) the terminal receives whole and valid but does nothing
    // with (a journal request goes unanswered), and commands lost on the line before
    // the terminal sees them. Empty: every command acts.
    std::vector<uint8_t> ignoreCommands;
    std::vector<uint8_t> dropCommands;
};

// How the terminal and the adapter before the PC hold the journal's answers up.
// The defaults are a terminal that answers at once, holds any number of requests
// and loses nothing, on an adapter that hands every byte on as it comes.
struct AnswerTiming
{
    uint32_t answerLatencyMs = 0;  // a journal answer leaves this long after its request came
    uint32_t adapterLatencyMs = 0; // the adapter hands the bytes it holds on only every N ms, as a latency timer does
    uint32_t queueLimit = 0;       // requests the terminal holds at most until answered (0: any number); more are dropped
    double lostShare = 0;          // the share of journal answers lost (drawn from --seed)
};

struct SimulatorOptions
{
    int port = 1;                         // published as COM<port>
    std::string portsDir;                 // empty: the serial layer's default port folder
    std::string device;                   // a real serial device instead of a pseudo-terminal
    double rate = 10;                     // images per second; 0: as fast as the line allows
    uint32_t lineBytesPerSecond = 900000; // never sends faster than 9,000,000 baud 8N1 carries
    std::string configFile;               // .wp file whose platform settings the terminal starts with
    std::size_t journal = 0;              // records already in the journal at start
    std::size_t journalLimit = 1000;
    uint32_t journalInterval = 900;
    uint16_t journalThreshold = 100;
    bool steady = false;
    std::string traceFile;
    bool summary = false;
    uint32_t seed = 1;
    FaultOptions faults;
    AnswerTiming timing;
    bool help = false;
};

// Parses the command line (without the program name). False with a message on a bad option.
bool parseSimulatorOptions (const std::vector<std::string>& arguments, SimulatorOptions& options, std::string& error);

// The --help text: every option and what every command does to the simulated terminal.
std::string simulatorHelpText();
} // namespace zet::sim
