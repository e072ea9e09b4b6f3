/*
 * Splits each record into columns that share one position per record, and rebuilds it on reading.
 * Each slot also has a list of runs sorted by starting position: add opens a run only when a
 * slot's settings change, and platform finds the run for a position by binary search. Two rules
 * tie this together: all columns have the same length, and while there are records every slot's
 * first run starts at 0. dropFirst renumbers the runs to keep the second rule.
 */
#include "journal/CompactJournal.h"

#include <algorithm>

CompactJournal::CompactJournal (const std::vector<JournalRecordValues>& records)
{
    // The columns take the records' room at once: no column grows past it.
    timestamps.reserve (records.size());
    recordNumbers.reserve (records.size());
    platformsHeld.reserve (records.size());
    for (auto& slot : slots)
    {
        slot.massGrams.reserve (records.size());
        slot.temperature.reserve (records.size());
        slot.state.reserve (records.size());
        slot.massKnown.reserve (records.size());
    }
    for (const auto& record : records)
        add (record);
}

void CompactJournal::add (const JournalRecordValues& record)
{
    // Taken before the push: size() is the length of timestamps, so afterwards it would be one too
    // high.
    const auto index = static_cast<uint32_t> (size());
    timestamps.push_back (record.timestamp);
    recordNumbers.push_back (record.recordNumber);
    platformsHeld.push_back (record.platformsHeld);
    for (std::size_t s = 0; s < slots.size(); ++s)
    {
        const auto& values = record.platforms[s];
        auto& slot = slots[s];
        slot.massGrams.push_back (values.massGrams);
        slot.temperature.push_back (values.temperature);
        slot.state.push_back (values.state);
        slot.massKnown.push_back (values.massKnown);
        // Only the latest run is compared, so a return to older values opens a new one: control
        // masses 500, 500, 700, 500 give runs at 0, 2 and 3.
        const bool sameAsBefore = ! slot.runs.empty() && slot.runs.back().canId == values.canId
                               && slot.runs.back().controlMassGrams == values.controlMassGrams
                               && slot.runs.back().allowedDeviationGrams == values.allowedDeviationGrams;
        if (! sameAsBefore)
            slot.runs.push_back ({ index, values.canId, values.controlMassGrams, values.allowedDeviationGrams });
    }
}

void CompactJournal::dropFirst (std::size_t count)
{
    // Clamped before anything is erased, as size() shrinks with timestamps.
    count = std::min (count, size());
    const auto dropped = static_cast<std::ptrdiff_t> (count);
    timestamps.erase (timestamps.begin(), timestamps.begin() + dropped);
    recordNumbers.erase (recordNumbers.begin(), recordNumbers.begin() + dropped);
    platformsHeld.erase (platformsHeld.begin(), platformsHeld.begin() + dropped);
    for (auto& slot : slots)
    {
        slot.massGrams.erase (slot.massGrams.begin(), slot.massGrams.begin() + dropped);
        slot.temperature.erase (slot.temperature.begin(), slot.temperature.begin() + dropped);
        slot.state.erase (slot.state.begin(), slot.state.begin() + dropped);
        slot.massKnown.erase (slot.massKnown.begin(), slot.massKnown.begin() + dropped);
        // The run the first record kept lies in now begins at record 0; the runs before it go.
        const auto kept = std::upper_bound (slot.runs.begin(), slot.runs.end(), count,
                                            [] (std::size_t at, const SlotRun& r) { return at < r.first; });
        // With runs at 0, 4 and 9 and a count of 6, kept is the run at 9 and the one before it
        // stays: the run at 0 goes, and the others are renumbered to 0 and 3.
        slot.runs.erase (slot.runs.begin(), kept == slot.runs.begin() ? kept : std::prev (kept));
        for (auto& run : slot.runs)
            run.first = run.first > count ? run.first - static_cast<uint32_t> (count) : 0;
        // With no record left the last run would still be there, describing nothing.
        if (timestamps.empty())
            slot.runs.clear();
    }
}

JournalPlatformValues CompactJournal::platform (std::size_t index, std::size_t s) const
{
    // Needs index below size() and s below 32; the search relies on a run starting at 0.
    const auto& slot = slots[s];
    // The last run that began at or before the record: the first run begins at record 0.
    const auto run = std::prev (std::upper_bound (slot.runs.begin(), slot.runs.end(), index,
                                                  [] (std::size_t at, const SlotRun& r) { return at < r.first; }));
    JournalPlatformValues values;
    values.canId = run->canId;
    values.controlMassGrams = run->controlMassGrams;
    values.allowedDeviationGrams = run->allowedDeviationGrams;
    values.state = slot.state[index];
    values.massKnown = slot.massKnown[index];
    values.massGrams = slot.massGrams[index];
    values.temperature = slot.temperature[index];
    return values;
}

JournalRecordValues CompactJournal::operator[] (std::size_t index) const
{
    JournalRecordValues record;
    record.recordNumber = recordNumbers[index];
    record.platformsHeld = platformsHeld[index];
    record.timestamp = timestamps[index];
    // Costs one search per slot, so a single slot is read more cheaply through platform.
    for (std::size_t s = 0; s < slots.size(); ++s)
        record.platforms[s] = platform (index, s);
    return record;
}

std::size_t CompactJournal::bytesUsed() const
{
    // Capacity counts, not length, so the figure does not fall after dropFirst: erasing from a
    // vector keeps its room.
    std::size_t bytes = (timestamps.capacity() + recordNumbers.capacity() + platformsHeld.capacity()) * sizeof (uint32_t);
    for (const auto& slot : slots)
        bytes += slot.massGrams.capacity() * sizeof (int32_t) + slot.temperature.capacity() + slot.state.capacity()
               + slot.massKnown.capacity() / 8 + slot.runs.capacity() * sizeof (SlotRun);
    return bytes;
}
