#pragma once

#include "journal/CompactJournal.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

// Reads the journal export files the program writes (the legend, then per record
// a time stamp line and 32 platform lines) back into values. A file may hold
// several reads one after another (each begins with the legend), a read cut off
// in the middle, and any number of records the terminal can hold. A line that
// cannot be read is counted and passed over, never fatal. The records are kept
// compactly (CompactJournal), and only the last of them up to a bound: those
// before are counted.
struct JournalExport
{
    CompactJournal records;         // the file's last records, in the order of the file
    std::size_t reads = 0;          // legends seen
    std::size_t skippedLines = 0;   // lines that could not be read
    std::size_t recordsLeftOut = 0; // the records before those kept
};

// How many records of one file are kept: two full journals of the terminal
// (65,535 records each), 27 MB kept compactly. The journal chart draws every
// record kept in each redraw of the whole journal, for each platform chosen:
// 65,535 records of 32 platforms take 10-23 ms, so two journals are what it
// redraws within the 50 ms the message thread may be held. The last records are
// kept because reads are appended to a file as they are made: its end holds the
// newest read. While a file is read no more than twice the bound are held.
constexpr std::size_t journalRecordsKeptAtMost = 2 * 65'535;

// Takes the text line by line, as it comes, so that a file of any size is read
// in pieces of bounded size.
class JournalExportParser
{
public:
    explicit JournalExportParser (std::size_t recordsToKeep = journalRecordsKeptAtMost) : recordsKept (recordsToKeep) {}

    // One line without its line end ("\r\n" or "\n").
    void feedLine (std::string_view line);
    // Whether a legend or a record has been seen: the text is a journal export.
    bool seenJournal() const { return result.reads > 0 || inRecord || ! result.records.empty() || result.recordsLeftOut > 0; }
    // Ends the text: a record cut off keeps the platforms it has.
    JournalExport finish();

private:
    void startRecord (uint32_t timestamp);
    void endRecord();
    void dropOldest (std::size_t count);
    bool readPlatformLine (std::string_view line);

    std::size_t recordsKept;
    JournalExport result;
    JournalRecordValues record; // the record being read
    bool inRecord = false;      // between its time stamp and its empty line
    uint32_t platformsSeen = 0; // one bit a platform line taken, so a repeated line is not taken twice
};

JournalExport readJournalExportText (std::string_view text);

// What a file read may be told and tells while it runs, from any thread.
struct JournalFileReading
{
    std::size_t recordsToKeep = journalRecordsKeptAtMost;
    const std::atomic<bool>* cancelled = nullptr; // set: the read stops at its next piece
    std::atomic<int64_t>* bytesRead = nullptr;    // how far the read has come
};

// Reads a whole file. false with `error` in plain Russian when it cannot be
// opened or read, when it is not a journal export (its first piece, 1 MiB, holds
// neither a legend nor a record: a large file of anything else is not read to its
// end) or when the read was cancelled; an empty file or a legend alone gives true
// and no records.
bool readJournalExportFile (const juce::File& file, JournalExport& out, juce::String& error,
                            const JournalFileReading& reading = {});
// The `error` of a read that was cancelled.
juce::String journalReadCancelledText();
