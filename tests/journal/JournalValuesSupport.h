#pragma once

// Journal records for the tests of the export reader and the spreadsheet table:
// the wire bytes of a record, what a record's values must be (decoded here on
// their own, as a check of the program's decoder), the export text the Logbook
// page writes, and a readable comparison of two sets of values.

#include "journal/JournalText.h"
#include "simulator/TerminalModel.h"
#include "wire/ByteOrder.h"
#include "wire/JournalLayout.h"
#include "wire/JournalValues.h"
#include "wire/Protocol.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace zet::test
{
using RecordBytes = std::array<uint8_t, journalRecordSize>;

struct EntrySpec
{
    uint32_t canId = 0;
    uint8_t state = 0;
    uint32_t allowedDeviation = 0; // 24 bits
    int32_t currentMass = 0;
    uint8_t temperature = 0;
    int32_t controlMass = 0; // 24 bits, signed
};

// Entry i goes to platform i + 1; the other slots stay all zero.
inline RecordBytes recordBytes (uint32_t timestamp, uint16_t number, const std::vector<EntrySpec>& entries)
{
    RecordBytes bytes {};
    for (std::size_t i = 0; i < entries.size(); ++i)
    {
        uint8_t* entry = bytes.data() + i * journalEntrySize;
        le::put32 (entry + offsetof (journalEntry_t, canId), entries[i].canId);
        entry[offsetof (journalEntry_t, state)] = entries[i].state;
        le::put24 (entry + offsetof (journalEntry_t, allowedDeviation), entries[i].allowedDeviation);
        le::put32 (entry + offsetof (journalEntry_t, currentMass), static_cast<uint32_t> (entries[i].currentMass));
        entry[offsetof (journalEntry_t, temperature)] = entries[i].temperature;
        le::put24 (entry + offsetof (journalEntry_t, controlMass), static_cast<uint32_t> (entries[i].controlMass));
    }
    le::put32 (bytes.data() + offsetof (journalRecord_t, timestamp), timestamp);
    le::put16 (bytes.data() + offsetof (journalRecord_t, recordNumber), number);
    sealPayload (bytes.data(), bytes.size());
    return bytes;
}

// What the values of a record must be: an empty slot keeps only its allowed
// deviation, a platform without link has no mass or temperature, and only the
// five state bits of the record count.
inline JournalRecordValues expectedValues (const RecordBytes& bytes, uint32_t recordNumber)
{
    JournalRecordValues values;
    values.recordNumber = recordNumber;
    values.timestamp = le::get32 (bytes.data() + 512);
    for (std::size_t i = 0; i < 32; ++i)
    {
        const uint8_t* entry = bytes.data() + 16 * i;
        auto& p = values.platforms[i];
        p.canId = le::get32 (entry);
        p.allowedDeviationGrams = le::getU24 (entry + 5);
        if (p.canId == 0)
            continue;
        p.state = entry[4] & 0x1F;
        p.controlMassGrams = le::getS24 (entry + 13);
        p.massKnown = (entry[4] & 0x08) != 0;
        if (p.massKnown)
        {
            p.massGrams = static_cast<int32_t> (le::get32 (entry + 8));
            p.temperature = entry[12];
        }
    }
    return values;
}

// The records of a simulated terminal's journal: six platforms, one of them
// without link (a CAN id twice in the table) and one with a negative control
// mass, their loads moving over `count` minutes.
inline std::vector<RecordBytes> simulatorJournal (std::size_t count, uint32_t seed = 7)
{
    zet::sim::ModelSettings settings;
    settings.seed = seed;
    settings.startTime = 1'765'000'000;
    settings.journalInterval = 60;
    settings.journalThreshold = 0;
    settings.journalLimit = count;
    zet::sim::TerminalModel model (settings);
    std::array<weightPlatformSettings_t, platformCount> table {};
    const uint32_t ids[] = { 0x101, 0x102, 0x103, 0x102, 0x1FFFFFFF, 0x0A };
    const int32_t controls[] = { 10'000, 25'500, 40'000, 30'000, -2'500, 0 };
    for (std::size_t i = 0; i < 6; ++i)
    {
        table[i].canId = ids[i];
        table[i].controlMass = controls[i];
        table[i].allowedDeviation = 250 * static_cast<int32_t> (i + 1);
        table[i].state = i % 2 == 0 ? onDuty : 0;
    }
    model.loadTable (table);
    for (std::size_t minute = 0; model.journalCount() < count && minute < count * 4; ++minute)
        model.advance (60'000);

    std::vector<RecordBytes> records (model.journalCount());
    for (std::size_t i = 0; i < records.size(); ++i)
        model.buildJournalRecord (static_cast<uint16_t> (i + 1), records[i].data());
    return records;
}

// The export file of one read as the Logbook page writes it: the legend, then each record's text.
inline std::string exportText (const std::vector<RecordBytes>& records, bool crlf = true)
{
    std::string text = journalLegendText();
    for (const auto& record : records)
        text += journalRecordText (record.data());
    return crlf ? withCrLfLineEnds (text) : text;
}

// "" when equal, else the first fields that differ.
inline std::string differences (const JournalRecordValues& a, const JournalRecordValues& b)
{
    std::ostringstream out;
    if (a.recordNumber != b.recordNumber)
        out << "record number " << a.recordNumber << " vs " << b.recordNumber << "; ";
    if (a.platformsHeld != b.platformsHeld)
        out << "platforms held " << std::hex << a.platformsHeld << " vs " << b.platformsHeld << std::dec << "; ";
    if (a.timestamp != b.timestamp)
        out << "time " << a.timestamp << " vs " << b.timestamp << "; ";
    for (std::size_t i = 0; i < a.platforms.size(); ++i)
    {
        const auto& p = a.platforms[i];
        const auto& q = b.platforms[i];
        if (p.canId != q.canId || p.state != q.state || p.massKnown != q.massKnown || p.massGrams != q.massGrams
            || p.temperature != q.temperature || p.controlMassGrams != q.controlMassGrams
            || p.allowedDeviationGrams != q.allowedDeviationGrams)
            out << "ВП " << i + 1 << ": id " << p.canId << "/" << q.canId << " state " << int (p.state) << "/" << int (q.state)
                << " known " << p.massKnown << "/" << q.massKnown << " mass " << p.massGrams << "/" << q.massGrams << " t "
                << int (p.temperature) << "/" << int (q.temperature) << " control " << p.controlMassGrams << "/"
                << q.controlMassGrams << " deviation " << p.allowedDeviationGrams << "/" << q.allowedDeviationGrams << "; ";
    }
    return out.str();
}
} // namespace zet::test
