#pragma once

#include "platform/NewFile.h"
#include "wire/JournalLayout.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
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
        failed,   // a write or the finish of the file failed: the file is removed
        stopped   // ended before the last record: by stop(), by a journal grown shorter
                  // than the record being read, or by a journal begun again since the
                  // record startAfter() was given; nothing more goes into the file
    };

    // What a start or a step leaves for the page to show.
    struct News
    {
        bool started = false;           // a start that made its file and asked for the first record
        bool progressMoved = false;     // progressPercent() has been set anew (the bar shows it)
        juce::String statusText;        // not empty: the read ended, or did not start, and the status bar says so
        bool journalBegunAgain = false; // startAfter()'s record has another time stamp now: the page offers the whole journal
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

    // ---- Following, stopping and resuming a read ---------------------------

    // The last record a read stored and its time stamp: where the next read of
    // the records added since then begins.
    struct Mark
    {
        uint32_t record = 0;
        uint32_t timestamp = 0; // the journal's own seconds since 1970
        bool operator== (const Mark& other) const { return record == other.record && timestamp == other.timestamp; }
    };

    // Starts a read of the records after `known` up to `to` (at least known.record + 1).
    // known.record is asked for first and written nowhere: when its time stamp is
    // still known.timestamp the read goes on; when not, the journal was cleared or
    // began again since, and the read ends (state stopped, the file, still empty,
    // removed) with news.journalBegunAgain.
    News startAfter (const Mark& known, uint32_t to, const std::string& folder);

    // Ends the read under way at the user's word: the file keeps the records
    // stored so far and is finished; the status bar names it and how many it holds.
    News stop();

    // The record count the terminal's newest configuration image reports. Below
    // the record being read (the journal cleared, the terminal restarted, another
    // program at work) the records still to come are not this read's: the read
    // ends at once, the file keeps what it has, nothing more goes into it.
    News checkRecordCount (uint32_t recordCount);

    // "N из M" while reading, with the time left once the rate is known; empty otherwise.
    juce::String progressText (int64_t nowSteadyMs) const;

    // The last record stored by the latest read and its stamp; nothing before one is stored.
    std::optional<Mark> lastStored() const;

private:
    News endEarly (const juce::String& why);
    uint32_t recordsStored() const;
    uint32_t recordsWanted() const;
    bool isCheck() const { return check.has_value() && next == check->record; }
    // The check record of startAfter() has come; false when the read ended on it.
    bool takeCheck (News& news);
    juce::String doneFigures() const;

    std::optional<Mark> check; // startAfter()'s known record, asked for but never stored
    int64_t startedMs = 0;     // zet::steadyMilliseconds() at the start

    // ---- The read itself ----------------------------------------------------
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
