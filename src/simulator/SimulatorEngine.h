#pragma once

#include "simulator/SimulatorOptions.h"
#include "simulator/TerminalModel.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <cstdio>
#include <deque>
#include <random>
#include <string>
#include <vector>

namespace zet::sim
{
// One JSON object a line for every frame received and sent, flushed at once so
// that a test can read the file while the simulator runs.
class TraceWriter
{
public:
    explicit TraceWriter (const std::string& path); // empty path: no trace
    ~TraceWriter();
    TraceWriter (const TraceWriter&) = delete;
    TraceWriter& operator= (const TraceWriter&) = delete;

    bool isOpen() const { return file != nullptr; }
    void write (const std::string& jsonLine);

private:
    std::FILE* file = nullptr;
};

// Cuts command frames (header + 50-byte block) out of the bytes the configurator
// sends. Headers of types that carry no command are skipped byte by byte.
class CommandFrameReader
{
public:
    struct Frame
    {
        uint8_t type;
        uint8_t block[50];
    };

    void append (const uint8_t* bytes, std::size_t count);
    bool next (Frame& frame);

private:
    std::vector<uint8_t> pending;
};

// A piece of output and the earliest time it may go on the line.
struct OutputChunk
{
    std::vector<uint8_t> bytes;
    int64_t notBeforeMs = 0;
    bool endsAnswer = false; // the last piece of a journal answer: its request is held until it leaves
};

// The simulated terminal without any port: it takes the bytes received and the
// time, and queues the bytes to send. The caller owns the line and the clock.
class SimulatorEngine
{
public:
    SimulatorEngine (const SimulatorOptions& options, TerminalModel& model, TraceWriter& trace);

    void received (const uint8_t* bytes, std::size_t count, int64_t nowMs);
    // Advances the model to nowMs and queues an image when one is due.
    void tick (int64_t nowMs);

    std::deque<OutputChunk>& output() { return queue; }
    std::size_t queuedBytes() const;
    // When tick wants to run next (an image due, a split piece to release).
    int64_t nextWakeMs (int64_t nowMs) const;
    bool silent (int64_t nowMs) const;
    void traceEvent (int64_t nowMs, const std::string& event);
    std::string summaryLine (int64_t nowMs) const;

private:
    void handleCommand (const CommandFrameReader::Frame& frame, int64_t nowMs);
    void answerJournalRequest (uint16_t number, int64_t nowMs);
    void queueImage (int64_t nowMs);
    void queueFrame (uint8_t type, std::vector<uint8_t> payload, int64_t nowMs, const std::string& fault, int record,
                     int64_t delayMs = 0);
    std::size_t answersHeld() const;
    std::vector<uint8_t> garbageAfter (const std::vector<uint8_t>& lastSent);
    // A line of the trace: the caller's fields (`line`) and the frame's. Callers
    // build their fields only while the trace is written: a frame costs no JSON otherwise.
    void traceFrame (const char* direction, uint8_t type, const uint8_t* payload, std::size_t length,
                     int64_t nowMs, nlohmann::json line);

    const SimulatorOptions& options;
    TerminalModel& model;
    TraceWriter& trace;
    std::mt19937 random;
    std::mt19937 lossRandom; // lost answers draw from a source of their own: the other faults' draws stay as they were
    CommandFrameReader reader;
    std::deque<OutputChunk> queue;
    std::vector<uint8_t> lastFrameTail;
    int64_t modelMs = 0;
    int64_t nextImageMs = 0;

    uint64_t imagesSent = 0, recordsSent = 0, commandsReceived = 0, commandsDropped = 0, commandsIgnored = 0, commandsLost = 0;
    uint64_t journalRequests = 0, journalAnswers = 0, imagesSkipped = 0;
};
} // namespace zet::sim
