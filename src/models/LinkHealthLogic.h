#pragma once

#include "link/FrameLog.h"
#include "link/LinkStats.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>

// What the link page computes without widgets or a port: the texts of its
// counters and of the frame monitor, the decoded fields of a frame, and the
// rates and history of the line.

// The line's capacity: 9,000,000 baud with ten bits a byte.
constexpr double lineBytesPerSecond = 900000.0;

// The Russian name of a packet type, as the monitor shows it; "тип N" for a type without a name.
juce::String frameTypeName (uint8_t type);

// "чч:мм:сс,ммм" of a wall-clock time in milliseconds, local time.
juce::String frameTimeText (int64_t timeMs);

// Whether the frame's payload carries its own CRC correctly.
bool frameCrcOk (const FrameLog::Record& frame);

// The whole frame (header and payload) in lower-case hex, bytes separated by
// spaces; after maxBytes bytes the rest is left out and "…" ends the text.
juce::String frameHexText (const FrameLog::Record& frame, std::size_t maxBytes = SIZE_MAX);

// One line of the monitor and of its file: time, direction, type, payload length, CRC state, bytes.
juce::String frameLineText (const FrameLog::Record& frame, std::size_t maxHexBytes = SIZE_MAX);

// The fields of a frame, one a line: a command shows its block, a status image
// its clock, version, journal settings and the record of platform
// `platformIndex` (0..31), a journal record its text.
juce::String decodedFrameText (const FrameLog::Record& frame, std::size_t platformIndex);

// The counters in three columns of lines "name  value": what came in, what went
// out and what the port did, and the commands sent by type (those sent at least once).
struct CountersTexts
{
    juce::String received;
    juce::String sentAndPort;
    juce::String commandsByType;
};
CountersTexts countersTexts (const LinkStats& stats);

// What the link page says of the adapter's latency timer (serial/PortNames.h):
// above 2 ms, that answers reach the program late and how an administrator sets
// 1 ms in the Device Manager; empty when it is 2 ms or less, or unknown.
juce::String latencyTimerAdvice (std::optional<unsigned> latencyMs);

// The time since the last whole image: tenths of a second below ten seconds,
// whole seconds above, so an idle page changes its text at most once a second.
juce::String sinceLastImageText (uint32_t lastImageMs, uint32_t nowMs);

// Rates of the line over the last whole second, and a history of them. Fed with
// the counters at any pace; a second closes when 1000 ms have passed since the
// one before. Counters that went down (a reset) count from zero.
class LinkRates
{
public:
    struct Sample
    {
        double bytesPerSecond = 0;
        double imagesPerSecond = 0;
        double errorsPerSecond = 0;
    };

    static constexpr std::size_t historyLength = 300; // five minutes of seconds

    // True when a second closed with this call (a new sample is in the history).
    bool update (const LinkStats& stats, uint32_t nowMs);

    const Sample& latest() const { return last; }
    const std::deque<Sample>& history() const { return samples; }

private:
    struct Totals
    {
        uint64_t bytes = 0, images = 0, errors = 0;
    };
    static Totals totalsOf (const LinkStats& stats);

    bool started = false;
    uint32_t secondStartMs = 0;
    Totals atSecondStart;
    Sample last;
    std::deque<Sample> samples;
};
