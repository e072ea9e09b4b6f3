#pragma once

#include "wire/ConfigurationLayout.h"
#include "wire/JournalLayout.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <random>
#include <string>
#include <vector>

namespace zet::sim
{
// The simulated terminal's clock runs as a count of seconds read as a calendar
// without any time-zone shift (secondsFromCalendar), like the terminal's real-time clock.

// What the model starts from.
struct ModelSettings
{
    uint32_t seed = 1;
    bool steady = false;             // loads stay where they are; only the reading noise moves
    int64_t startTime = 0;           // clock at start, seconds as a calendar without time zone
    uint32_t journalInterval = 900;  // seconds; 0: no periodic records
    uint16_t journalThreshold = 100; // grams
    std::size_t journalLimit = 1000; // oldest records go when the journal is full
    std::size_t journalPrefill = 0;  // records already in the journal at start
};

// What a command did, for the trace and the summary.
struct CommandEffect
{
    bool applied = false;
    int cell = 0;     // 1..32 for commands that address a platform, else 0
    std::string text; // one line for people
};

// The terminal as the configurator sees it: 32 platform cells fed from a
// simulated CAN bus, a running clock, a version text and a journal. It knows no
// port and no time source: the caller advances it and asks for payloads.
class TerminalModel
{
public:
    static constexpr int noiseGrams = 3;
    static constexpr int64_t calibrationFlagMs = 2000;
    static constexpr const char* versionText = "ZET-SIM 1.0";

    explicit TerminalModel (const ModelSettings& settings);

    // Replaces the table by the settings of the given records (a configuration
    // file); the bus then carries their platforms plus four spare ones that
    // SearchPlatforms can find.
    void loadTable (const std::array<weightPlatformSettings_t, platformCount>& records);

    // Moves time on: clock, loads, readings, calibration flags and the journal.
    void advance (int64_t elapsedMs);

    // The current ConfigurationImage payload, its CRC sealed.
    void buildImage (uint8_t* out868) const;

    // Acts on a command block (bytes 0..49) of the given packet type.
    CommandEffect apply (uint8_t type, const uint8_t* block50);

    // The JournalRecord payload of record number (1..count), CRC sealed; false if there is none.
    bool buildJournalRecord (uint16_t number, uint8_t* out536) const;

    std::size_t journalCount() const { return journal.size(); }
    uint32_t journalInterval() const { return interval; }
    uint16_t journalThreshold() const { return threshold; }
    const weightPlatformSettings_t& cell (std::size_t index) const { return cells[index]; }
    TerminalClock clock() const { return calendarFromSeconds (clockMs / 1000); }

private:
    struct BusPlatform
    {
        uint32_t canId;
        double load;  // grams actually on the platform
        double drift; // raw reading of the empty platform, grams
        double zero;  // raw value taken as zero by the last zero calibration
        double span;  // factor set by the last span calibration
        int16_t temperature;
        uint16_t version;
        double lastNoise;
    };

    BusPlatform* findOnBus (uint32_t canId);
    const BusPlatform* findOnBus (uint32_t canId) const;
    double rawReading (const BusPlatform& platform) const;
    void addBusPlatform (uint32_t canId, double load);
    void buildDefaultBus();
    void moveLoads (int64_t elapsedMs);
    void refreshCells();
    void expireCalibrationFlags();
    void updateJournal (int64_t elapsedMs);
    void appendJournalRecord();
    journalRecord_t snapshot() const;

    CommandEffect applyToCell (uint8_t type, int index, const weightPlatformSettings_t& sent, int32_t referenceMass);
    CommandEffect pollCan();
    CommandEffect searchPlatforms();
    CommandEffect syncTime (const uint8_t* block);

    std::mt19937 random;
    bool steady;
    std::array<weightPlatformSettings_t, platformCount> cells {};
    std::array<int64_t, platformCount> zeroFlagUntil {}, spanFlagUntil {};
    std::vector<BusPlatform> bus;
    int64_t clockMs;   // terminal clock, milliseconds
    int64_t runMs = 0; // time since the model started

    uint32_t interval;
    uint16_t threshold;
    std::size_t limit;
    std::deque<journalRecord_t> journal;
    int64_t sinceLastRecordMs = 0;
    std::array<int32_t, platformCount> massAtLastRecord {};
};

// Field-by-field encoding of a journal record into its 536 wire bytes (CRC included as held).
void journalRecordToBytes (const journalRecord_t& record, uint8_t* out536);
} // namespace zet::sim
