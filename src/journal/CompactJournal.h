#pragma once

#include "wire/JournalValues.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <vector>

// Journal records kept compactly, in the order they were added. A record as
// values (JournalRecordValues) takes 776 bytes, most of them what a slot seldom
// changes: its CAN id, control mass and allowed deviation. Here those are kept
// once for each run of records over which a slot keeps them, and what changes
// from record to record (time, mass, temperature, state) in columns: about 204
// bytes a record. Every value reads back exactly as it was added.
class CompactJournal
{
public:
    CompactJournal() = default;
    explicit CompactJournal (const std::vector<JournalRecordValues>& records);

    void add (const JournalRecordValues& record);
    // Lets the first `count` records go (all of them when there are fewer); the others keep their values.
    void dropFirst (std::size_t count);

    std::size_t size() const { return timestamps.size(); }
    bool empty() const { return timestamps.empty(); }

    uint32_t timestamp (std::size_t index) const { return timestamps[index]; }
    JournalPlatformValues platform (std::size_t index, std::size_t slot) const;
    JournalRecordValues operator[] (std::size_t index) const;
    JournalRecordValues back() const { return (*this)[size() - 1]; }

    // The bytes the records take, as the containers hold them.
    std::size_t bytesUsed() const;

    // Reads the records one after another, each as values.
    class Iterator
    {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = JournalRecordValues;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = JournalRecordValues;

        Iterator (const CompactJournal& journalToRead, std::size_t at) : journal (&journalToRead), index (at) {}
        JournalRecordValues operator*() const { return (*journal)[index]; }
        Iterator& operator++()
        {
            ++index;
            return *this;
        }
        bool operator== (const Iterator& other) const { return index == other.index; }
        bool operator!= (const Iterator& other) const { return index != other.index; }

    private:
        const CompactJournal* journal;
        std::size_t index;
    };
    Iterator begin() const { return { *this, 0 }; }
    Iterator end() const { return { *this, size() }; }

private:
    // What a slot keeps from record `first` on, until the next run.
    struct SlotRun
    {
        uint32_t first = 0;
        uint32_t canId = 0;
        int32_t controlMassGrams = 0;
        uint32_t allowedDeviationGrams = 0;
    };

    struct Slot
    {
        std::vector<int32_t> massGrams;
        std::vector<uint8_t> temperature, state;
        std::vector<bool> massKnown;
        std::vector<SlotRun> runs;
    };

    std::vector<uint32_t> timestamps, recordNumbers, platformsHeld;
    std::array<Slot, 32> slots;
};
