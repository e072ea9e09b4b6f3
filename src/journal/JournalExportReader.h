#pragma once

#include "wire/JournalValues.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

// Reads the journal export files the program writes (the legend, then per record
// a time stamp line and 32 platform lines) back into values. A file may hold
// several reads one after another (each begins with the legend), a read cut off
// in the middle, and any number of records the terminal can hold. A line that
// cannot be read is counted and passed over, never fatal.
struct JournalExport
{
    std::vector<JournalRecordValues> records; // in the order of the file
    std::size_t reads = 0;                    // legends seen
    std::size_t skippedLines = 0;             // lines that could not be read
};

// Takes the text line by line, as it comes, so that a file of any size is read
// in pieces of bounded size.
class JournalExportParser
{
public:
    // One line without its line end ("\r\n" or "\n").
    void feedLine (std::string_view line);
    // Ends the text: a record cut off keeps the platforms it has.
    JournalExport finish();

private:
    void startRecord (uint32_t timestamp);
    void endRecord();
    bool readPlatformLine (std::string_view line);

    JournalExport result;
    JournalRecordValues record;  // the record being read
    bool inRecord = false;       // between its time stamp and its empty line
    uint32_t platformsSeen = 0;  // one bit a platform line taken, so a repeated line is not taken twice
    uint32_t recordsInRead = 0;  // numbers the records of the current read from 1
};

JournalExport readJournalExportText (std::string_view text);

// Reads a whole file. false with `error` in plain Russian when it cannot be
// opened or read; a file that holds no journal gives true and no records (its
// lines counted as skipped).
bool readJournalExportFile (const juce::File& file, JournalExport& out, juce::String& error);
