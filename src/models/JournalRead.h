#pragma once

#include "platform/NewFile.h"
#include "wire/JournalLayout.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

class Settings;

// The read of a range of the terminal's journal into a dated export file, one
// record at a time, as the Logbook page does it:
//   - a start makes the file (no file, no read: the terminal is not kept busy for
//     nothing), writes the legend, empties the session's journal ring of what an
//     earlier read left and asks for the first record;
//   - a record with the number expected is written to the file and kept in the
//     session's lastJournalRead (for the charts), and the same number is asked for
//     once more, as the terminal expects; that second copy does not match the next
//     number expected, so it asks for the next record;
//   - a record with another number asks for the expected one at once;
//   - a record whose CRC is wrong is counted and dropped, and ends what a step
//     takes; it is no sign of life, so the silence count asks for it again;
//   - silencePassLimit + 2 steps without a valid record ask again for the expected one;
//   - the last record of the range finishes the file and ends the read, and so
//     does a write that fails (the file is then removed).
// Everything runs on the thread that starts and steps it (the message thread);
// reading() alone may be asked from any thread.
class JournalRead
{
public:
    explicit JournalRead (Settings& session);
    ~JournalRead();

    enum class State
    {
        idle, // no read started yet
        reading,
        finished, // the last record is in the file, which is finished
        failed    // a write or the finish of the file failed: the file is removed
    };

    // What a start or a step leaves for the page to show.
    struct News
    {
        bool started = false;       // a start that made its file and asked for the first record
        bool progressMoved = false; // progressPercent() has been set anew (the bar shows it)
        juce::String statusText;    // not empty: the read ended, or did not start, and the status bar says so
    };

    // Starts a read of the records from `from` to `to` (in either order) into a new
    // file in `folder`. When the file cannot be made or its legend written, nothing
    // starts and a read under way goes on; otherwise a read under way ends here and
    // its file stays as written so far.
    News start (uint32_t from, uint32_t to, const std::string& folder);

    // One pass of the page's cycle: counts the silence (asking again after too
    // long) and takes the records the session's journal ring holds. Does nothing
    // while no read is under way.
    News step();

    bool reading() const { return currentState.load() == State::reading; }
    State state() const { return currentState.load(); }

    // The bar's value: the share of the range stored, in percent; set as each record
    // but the last is stored, 0 again at the end (a start leaves it as it was).
    double progressPercent() const { return progress; }

    // The record expected next (once the last is stored, one past it).
    uint32_t nextRecord() const { return next; }
    uint32_t lastRecord() const { return last; }
    // Steps since the last valid record came (or since the start).
    uint16_t silencePasses() const { return silence; }
    // Whether an export file is open (only while reading).
    bool hasOpenFile() const { return exportFile != nullptr; }

    // Steps past silencePassLimit + 1 without a valid record ask again.
    static constexpr uint16_t silencePassLimit = 350;

private:
    bool ask (uint32_t number);
    void takeRecords (News& news);
    std::string prepareRecordForFile() const;
    void storeRecord (News& news);
    void finish (State endState, const juce::String& message, News& news);

    Settings& session;
    uint8_t recordBuffer[journalRecordSize] {};
    uint32_t last = 0;
    uint32_t next = 0;
    uint32_t recordsToRead = 0;
    uint16_t silence = 0;
    double progress = 0.0;
    std::atomic<State> currentState { State::idle };
    std::unique_ptr<zet::NewFile> exportFile; // the file of the read under way
};
