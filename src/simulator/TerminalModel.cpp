#include "simulator/TerminalModel.h"

#include "wire/ByteOrder.h"
#include "wire/CommandBlock.h"
#include "wire/Commands.h"
#include "wire/Protocol.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace zet::sim
{
namespace
{
int32_t clampToInt24 (int32_t value)
{
    return std::clamp (value, -0x800000, 0x7FFFFF);
}

bool isCellIndex (int cellNumber)
{
    return cellNumber >= 1 && cellNumber <= static_cast<int> (platformCount);
}
} // namespace

void journalRecordToBytes (const journalRecord_t& record, uint8_t* out)
{
    for (std::size_t i = 0; i < platformCount; ++i)
    {
        const journalEntry_t& e = record.entries[i];
        uint8_t* p = out + i * journalEntrySize;
        le::put32 (p + 0, e.canId);
        p[4] = e.state;
        std::memcpy (p + 5, e.allowedDeviation, 3);
        le::put32 (p + 8, static_cast<uint32_t> (e.currentMass));
        p[12] = e.temperature;
        std::memcpy (p + 13, e.controlMass, 3);
    }
    le::put32 (out + 512, record.timestamp);
    std::memcpy (out + 516, record.unused, sizeof (record.unused));
    le::put16 (out + 532, record.recordNumber);
    le::put16 (out + 534, record.crc);
}

TerminalModel::TerminalModel (const ModelSettings& settings)
    : random (settings.seed),
      steady (settings.steady),
      clockMs (settings.startTime * 1000),
      interval (settings.journalInterval),
      threshold (settings.journalThreshold),
      limit (std::max<std::size_t> (1, std::min<std::size_t> (settings.journalLimit, 65535)))
{
    for (std::size_t i = 0; i < platformCount; ++i)
        cells[i].cellNumber = static_cast<uint8_t> (i + 1);
    buildDefaultBus();
    refreshCells();

    // A history of records already kept, one per interval (or per minute) back in time.
    const int64_t step = interval != 0 ? interval : 60;
    const std::size_t prefill = std::min (settings.journalPrefill, limit);
    for (std::size_t k = prefill; k > 0; --k)
    {
        journalRecord_t record = snapshot();
        record.timestamp = static_cast<uint32_t> (settings.startTime - static_cast<int64_t> (k) * step);
        journal.push_back (record);
    }
    for (std::size_t i = 0; i < platformCount; ++i)
        massAtLastRecord[i] = cells[i].currentMass;
}

void TerminalModel::addBusPlatform (uint32_t canId, double load)
{
    std::uniform_real_distribution<double> drift (-60.0, 60.0);
    std::uniform_int_distribution<int> temperature (180, 260);
    const auto index = static_cast<uint16_t> (bus.size());
    bus.push_back ({ canId, load, drift (random), 0.0, 1.0,
                     static_cast<int16_t> (temperature (random)),
                     static_cast<uint16_t> (0x0100 | (index % 10)), 0.0 });
}

// Twelve platforms on the bus, eight of them in cells 1..8 with plausible
// settings; one carries a load outside its tolerance.
void TerminalModel::buildDefaultBus()
{
    for (uint32_t i = 0; i < 12; ++i)
    {
        const uint32_t canId = 0x101 + i;
        const double control = 10000.0 * (i + 1);
        if (i < 8)
        {
            auto& c = cells[i];
            c.canId = canId;
            c.controlMass = static_cast<int32_t> (control);
            c.allowedDeviation = 500;
            c.state = (i % 2 == 0) ? onDuty : 0;
            c.state |= linkPresent;
        }
        const double offset = (i == 2) ? 1200.0 : 40.0 * static_cast<double> (i);
        addBusPlatform (canId, i < 8 ? control + offset : 5000.0 + 1000.0 * i);
    }
}

void TerminalModel::loadTable (const std::array<weightPlatformSettings_t, platformCount>& records)
{
    bus.clear();
    uint32_t highestId = 0x100;
    for (std::size_t i = 0; i < platformCount; ++i)
    {
        auto& c = cells[i];
        c = weightPlatformSettings_t {};
        c.cellNumber = static_cast<uint8_t> (i + 1);
        c.canId = records[i].canId;
        c.controlMass = records[i].controlMass;
        c.allowedDeviation = records[i].allowedDeviation;
        c.state = records[i].state & onDuty;
        if (c.canId != 0 && findOnBus (c.canId) == nullptr)
        {
            c.state |= linkPresent;
            addBusPlatform (c.canId, c.controlMass + 0.2 * c.allowedDeviation);
            highestId = c.canId > highestId ? c.canId : highestId;
        }
    }
    for (uint32_t spare = 1; spare <= 4; ++spare)
        addBusPlatform (highestId + spare, 5000.0 * spare);
    refreshCells();
    for (std::size_t i = 0; i < platformCount; ++i)
        massAtLastRecord[i] = cells[i].currentMass;
}

TerminalModel::BusPlatform* TerminalModel::findOnBus (uint32_t canId)
{
    for (auto& p : bus)
        if (p.canId == canId)
            return &p;
    return nullptr;
}

const TerminalModel::BusPlatform* TerminalModel::findOnBus (uint32_t canId) const
{
    return const_cast<TerminalModel*> (this)->findOnBus (canId);
}

double TerminalModel::rawReading (const BusPlatform& p) const
{
    return p.load + p.drift + p.lastNoise;
}

void TerminalModel::advance (int64_t elapsedMs)
{
    if (elapsedMs <= 0)
        return;
    clockMs += elapsedMs;
    runMs += elapsedMs;
    moveLoads (elapsedMs);
    refreshCells();
    expireCalibrationFlags();
    updateJournal (elapsedMs);
}

// Noise on every reading; unless steady, now and then a load is put on or
// taken off a platform (about once every four seconds over the bus).
void TerminalModel::moveLoads (int64_t elapsedMs)
{
    std::uniform_int_distribution<int> noise (-noiseGrams, noiseGrams);
    std::uniform_int_distribution<int> warm (-1, 1);
    for (auto& p : bus)
    {
        p.lastNoise = noise (random);
        if (std::uniform_int_distribution<int> (0, 49) (random) == 0)
            p.temperature = static_cast<int16_t> (std::clamp (p.temperature + warm (random), 150, 300));
    }
    if (steady || bus.empty())
        return;
    std::bernoulli_distribution moves (std::min (1.0, static_cast<double> (elapsedMs) / 4000.0));
    if (! moves (random))
        return;
    auto& p = bus[std::uniform_int_distribution<std::size_t> (0, bus.size() - 1) (random)];
    double control = 10000.0, allowed = 500.0;
    for (const auto& c : cells)
        if (c.canId == p.canId)
        {
            const int32_t cellAllowed = c.allowedDeviation;
            control = c.controlMass;
            allowed = std::max (100, cellAllowed);
        }
    p.load = control + std::uniform_real_distribution<double> (-1.5 * allowed, 1.5 * allowed) (random);
}

// The reported fields follow the bus; they are valid only while the terminal has a link.
void TerminalModel::refreshCells()
{
    for (std::size_t i = 0; i < platformCount; ++i)
    {
        auto& c = cells[i];
        const BusPlatform* p = c.canId != 0 ? findOnBus (c.canId) : nullptr;
        if (p == nullptr)
            c.state &= static_cast<uint8_t> (~linkPresent);
        if (p == nullptr || (c.state & linkPresent) == 0)
        {
            c.currentMass = c.currentDeviation = 0;
            c.temperature = 0;
            c.version = 0;
            c.state &= static_cast<uint8_t> (~massDeviation);
            continue;
        }
        c.currentMass = static_cast<int32_t> (std::lround ((rawReading (*p) - p->zero) * p->span));
        // A control mass near either end of the 32-bit range must not overflow the difference.
        const int64_t deviation = static_cast<int64_t> (c.currentMass) - c.controlMass;
        c.currentDeviation = static_cast<int32_t> (std::clamp<int64_t> (deviation, std::numeric_limits<int32_t>::min(),
                                                                        std::numeric_limits<int32_t>::max()));
        c.temperature = p->temperature;
        c.version = p->version;
        const bool deviates = std::abs (deviation) > c.allowedDeviation;
        c.state = static_cast<uint8_t> (deviates ? (c.state | massDeviation) : (c.state & ~massDeviation));
    }
}

void TerminalModel::expireCalibrationFlags()
{
    for (std::size_t i = 0; i < platformCount; ++i)
    {
        if (runMs >= zeroFlagUntil[i])
            cells[i].state &= static_cast<uint8_t> (~zeroCalibration);
        if (runMs >= spanFlagUntil[i])
            cells[i].state &= static_cast<uint8_t> (~spanCalibration);
    }
}

// A record every interval, and at once when a mass moved by more than the threshold since the last one.
void TerminalModel::updateJournal (int64_t elapsedMs)
{
    sinceLastRecordMs += elapsedMs;
    bool due = interval != 0 && sinceLastRecordMs >= static_cast<int64_t> (interval) * 1000;
    for (std::size_t i = 0; i < platformCount && ! due; ++i)
        due = std::abs (static_cast<int64_t> (cells[i].currentMass) - massAtLastRecord[i]) > threshold;
    if (due)
        appendJournalRecord();
}

void TerminalModel::appendJournalRecord()
{
    if (journal.size() >= limit)
        journal.pop_front();
    journal.push_back (snapshot());
    sinceLastRecordMs = 0;
    for (std::size_t i = 0; i < platformCount; ++i)
        massAtLastRecord[i] = cells[i].currentMass;
}

journalRecord_t TerminalModel::snapshot() const
{
    journalRecord_t record {};
    for (std::size_t i = 0; i < platformCount; ++i)
    {
        const auto& c = cells[i];
        auto& e = record.entries[i];
        e.canId = c.canId;
        e.state = c.state;
        const int32_t allowed = c.allowedDeviation; // packed field: copied before it is bound to a reference
        le::put24 (e.allowedDeviation, static_cast<uint32_t> (std::clamp (allowed, 0, 0xFFFFFF)));
        e.currentMass = c.currentMass;
        e.temperature = static_cast<uint8_t> (std::clamp (c.temperature / 10, 0, 255));
        le::put24 (e.controlMass, static_cast<uint32_t> (clampToInt24 (c.controlMass)));
    }
    record.timestamp = static_cast<uint32_t> (clockMs / 1000);
    return record;
}

void TerminalModel::buildImage (uint8_t* out) const
{
    configuration_t image {};
    std::copy (cells.begin(), cells.end(), image.platforms);
    setClock (image, clock());
    std::strncpy (image.terminalVersion, versionText, sizeof (image.terminalVersion));
    image.journalRecordCount = static_cast<uint16_t> (journal.size());
    image.journalInterval = interval;
    image.journalMassThreshold = threshold;
    configurationToBytes (image, out);
    sealPayload (out, configurationImageSize);
}

bool TerminalModel::buildJournalRecord (uint16_t number, uint8_t* out) const
{
    if (number == 0 || number > journal.size())
        return false;
    journalRecord_t record = journal[number - 1u];
    record.recordNumber = number;
    journalRecordToBytes (record, out);
    sealPayload (out, journalPayloadSize);
    return true;
}

CommandEffect TerminalModel::apply (uint8_t type, const uint8_t* block)
{
    if (isPlatformCommand (type))
    {
        const weightPlatformSettings_t sent = platformRecordFromBytes (block + commandField::platformRecord);
        if (! isCellIndex (sent.cellNumber))
            return { false, 0, "no such cell " + std::to_string (sent.cellNumber) };
        return applyToCell (type, sent.cellNumber - 1, sent, static_cast<int32_t> (le::get32 (block + commandField::referenceMass)));
    }
    switch (type)
    {
        case SetJournalSettings:
            interval = le::get32 (block + commandField::journalInterval);
            threshold = le::get16 (block + commandField::journalThreshold);
            sinceLastRecordMs = 0;
            return { true, 0, "journal interval " + std::to_string (interval) + " s, threshold " + std::to_string (threshold) + " g" };
        case ClearJournal:
            journal.clear();
            sinceLastRecordMs = 0;
            for (std::size_t i = 0; i < platformCount; ++i)
                massAtLastRecord[i] = cells[i].currentMass;
            return { true, 0, "journal cleared" };
        case ReadJournalRecord:
        {
            const uint16_t number = le::get16 (block + commandField::journalValue);
            const bool held = number >= 1 && number <= journal.size();
            return { held, 0, held ? "journal record " + std::to_string (number) + " requested" : "journal record " + std::to_string (number) + " does not exist" };
        }
        case PollCan: return pollCan();
        case SearchPlatforms: return searchPlatforms();
        case SyncTime: return syncTime (block);
        default:
            return { false, 0, "unknown command " + std::to_string (type) };
    }
}

CommandEffect TerminalModel::applyToCell (uint8_t type, int index, const weightPlatformSettings_t& sent, int32_t referenceMass)
{
    auto& c = cells[static_cast<std::size_t> (index)];
    const int cellNumber = index + 1;
    const std::string name = "cell " + std::to_string (cellNumber);
    BusPlatform* p = c.canId != 0 && (c.state & linkPresent) != 0 ? findOnBus (c.canId) : nullptr;
    CommandEffect done { true, cellNumber, "" };

    switch (type)
    {
        case SetControlMass:
            c.controlMass = sent.controlMass;
            done.text = name + " control mass " + std::to_string (c.controlMass) + " g";
            break;
        case SetAllowedDeviation:
            c.allowedDeviation = sent.allowedDeviation;
            done.text = name + " allowed deviation " + std::to_string (c.allowedDeviation) + " g";
            break;
        case SetDuty:
            // The page offers "on duty" while the flag is off and "off duty" while it is on.
            c.state = static_cast<uint8_t> ((sent.state & onDuty) != 0 ? (c.state & ~onDuty) : (c.state | onDuty));
            done.text = name + ((c.state & onDuty) != 0 ? " on duty" : " off duty");
            break;
        case CalibrateZero:
            if (p == nullptr)
                return { false, cellNumber, name + " has no linked platform to calibrate" };
            p->zero = rawReading (*p);
            c.state |= zeroCalibration;
            zeroFlagUntil[static_cast<std::size_t> (index)] = runMs + calibrationFlagMs;
            done.text = name + " zero calibrated";
            break;
        case CalibrateSpan:
        {
            const double net = p != nullptr ? rawReading (*p) - p->zero : 0.0;
            if (p == nullptr || net <= 0.0 || referenceMass <= 0)
                return { false, cellNumber, name + " span calibration refused (needs a linked platform, a load and a positive reference mass)" };
            p->span = referenceMass / net;
            c.state |= spanCalibration;
            spanFlagUntil[static_cast<std::size_t> (index)] = runMs + calibrationFlagMs;
            done.text = name + " span calibrated to " + std::to_string (referenceMass) + " g";
            break;
        }
        case WritePlatform:
        {
            const bool idChanged = c.canId != sent.canId;
            c.canId = sent.canId;
            c.controlMass = sent.controlMass;
            c.allowedDeviation = sent.allowedDeviation;
            c.state = static_cast<uint8_t> ((c.state & ~onDuty) | (sent.state & onDuty));
            if (idChanged)
                c.state &= static_cast<uint8_t> (~linkPresent); // a new platform is linked by the next CAN poll
            done.text = name + (c.canId == 0 ? " emptied" : " written");
            break;
        }
        default:
            return { false, cellNumber, "not a platform command" };
    }
    refreshCells();
    return done;
}

CommandEffect TerminalModel::pollCan()
{
    int linked = 0;
    for (auto& c : cells)
    {
        const bool onBus = c.canId != 0 && findOnBus (c.canId) != nullptr;
        c.state = static_cast<uint8_t> (onBus ? (c.state | linkPresent) : (c.state & ~linkPresent));
        linked += onBus ? 1 : 0;
    }
    refreshCells();
    return { true, 0, "CAN poll: " + std::to_string (linked) + " platforms linked" };
}

CommandEffect TerminalModel::searchPlatforms()
{
    int found = 0;
    for (const auto& p : bus)
    {
        const bool inTable = std::any_of (cells.begin(), cells.end(), [&] (const auto& c) { return c.canId == p.canId; });
        if (inTable)
            continue;
        auto empty = std::find_if (cells.begin(), cells.end(), [] (const auto& c) { return c.canId == 0; });
        if (empty == cells.end())
            break;
        empty->canId = p.canId;
        empty->controlMass = 0;
        empty->allowedDeviation = 100;
        empty->state = linkPresent;
        ++found;
    }
    refreshCells();
    return { true, 0, "search: " + std::to_string (found) + " new platforms" };
}

CommandEffect TerminalModel::syncTime (const uint8_t* block)
{
    clockMs = secondsFromCalendar (clockFromBytes (block + commandField::clock)) * 1000;
    const TerminalClock now = clock();
    char text[48];
    std::snprintf (text, sizeof (text), "clock set to %04u-%02u-%02u %02u:%02u:%02u", now.year, now.month, now.day, now.hours, now.minutes, now.seconds);
    return { true, 0, text };
}
} // namespace zet::sim
