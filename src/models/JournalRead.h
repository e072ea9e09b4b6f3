#pragma once

#include "models/JournalFileWriter.h"
#include "models/JournalRequestWindow.h"
#include "platform/SteadyClock.h"
#include "wire/JournalLayout.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class Settings;

// What a read's file holds: its heading, then each record's text. The export
// file (logForm: the legend and each record's block, CRLF line ends) is what
// the Logbook page writes; a console read may ask for another form.
struct JournalFileForm
{
    std::string heading;
    std::function<std::string (const uint8_t* record536)> record;

    static JournalFileForm logForm();
};

// The read of a range of the terminal's journal into a dated export file:
//   - a start makes the file (no file, no read: the terminal is not kept busy for
//     nothing), writes the legend, empties the session's journal ring of what an
//     earlier read left and asks for the first record;
//   - which records are asked for, and when, is the request window's
//     (JournalRequestWindow): each record once, several outstanding while the
//     answers come in order, what is lost asked again after a time-out that
//     follows the round trip;
//   - each record is handed in order to the file's writer (JournalFileWriter, a
//     thread of its own, so that the disk never holds the message thread) and
//     kept in the session's lastJournalRead (for the charts); a record whose
//     number was not asked for is not written; one whose CRC is wrong is
//     counted and dropped; while the writer's queue is full the records wait
//     in the window (and the ring) for a later step;
//   - the last record of the range finishes the file and ends the read, and so
//     does a write that fails (the file is then removed).
// Every end (the last record, a stop, a journal grown shorter or begun again, a
// failed write) is decided in a call and told by the step after the writer has
// written and closed everything: until then reading() stays true, ending() is
// true, nothing more is asked for or taken, and stop() and checkRecordCount()
// do nothing.
// A step takes what came and sends what is due. The page steps the read in its
// cycle and whenever the frame dispatcher has drained (the session's drainWake,
// which the read keeps set while it runs), so an answer's next request leaves
// at once. A step takes records and hands them over for at most
// stepBudgetMicroseconds (and one record at least, while the writer has room);
// what is left waits for the next step, which the dispatcher then makes at once
// (a millisecond later while the writer's queue is full).
// Everything runs on the thread that starts and steps it (the message thread);
// reading() alone may be asked from any thread.
class JournalRead
{
public:
    // `clock` gives steady milliseconds (tests give their own).
    explicit JournalRead (Settings& session, std::function<int64_t()> clock = zet::steadyMilliseconds);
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
    // its file stays as written so far (this waits for its writer to write what it
    // was handed: at most the writer's bounded queue).
    News start (uint32_t from, uint32_t to, const std::string& folder);
    // The same into `file`, made by the caller (a name the user gave), in `form`.
    // A file that is not open is not made: nothing starts, and the news says why.
    News start (uint32_t from, uint32_t to, zet::NewFile file, JournalFileForm form = JournalFileForm::logForm());

    // Takes the records the session's journal ring holds, hands those that are
    // next in order to the file's writer and sends the request that is due; once
    // an end is decided, tells it when the writer has done (or has failed). Does
    // nothing while no read is under way.
    News step();

    bool reading() const { return currentState.load() == State::reading; }
    State state() const { return currentState.load(); }
    // The read's end is decided and its writer is finishing the file: the end is told by a later step.
    bool ending() const { return end.has_value(); }

    // The bar's value: the share of the range stored, in percent; set as each record
    // but the last is stored, 0 again at the end (a start leaves it as it was).
    double progressPercent() const { return progress; }

    // The record expected next (once the last is stored, one past it).
    uint32_t nextRecord() const { return next; }
    uint32_t lastRecord() const { return last; }
    // Whether an export file is open (only while reading).
    bool hasOpenFile() const { return writer != nullptr; }
    // Which records were asked for and what came (the read under way, or the last one).
    const JournalRequestWindow& requests() const { return window; }

    static constexpr int64_t stepBudgetMicroseconds = 1500;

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
    News startAfter (const Mark& known, uint32_t to, zet::NewFile file, JournalFileForm form = JournalFileForm::logForm());

    // Ends the read under way at the user's word: the file keeps the records
    // stored so far and is finished; the status bar names it and how many it holds
    // (a later step tells it, once the file is on the disk).
    News stop();

    // The record count the terminal's newest configuration image reports. Below
    // the record being read (the journal cleared, the terminal restarted, another
    // program at work) the records still to come are not this read's: the read
    // ends at once, the file keeps what it has, nothing more goes into it (a later
    // step tells it).
    News checkRecordCount (uint32_t recordCount);

    // "N из M" while reading, with the time left once the rate is known; empty otherwise.
    juce::String progressText (int64_t nowSteadyMs) const;

    // The last record stored by the latest read and its stamp; nothing before one is stored.
    std::optional<Mark> lastStored() const;

private:
    // An end decided, told once the writer has done.
    struct End
    {
        State state;             // what the read ends as, unless the writer fails
        juce::String statusText; // the figures of a finished read follow when it is told
        bool journalBegunAgain = false;
    };
    void decideEnd (End decided, JournalFileWriter::Ending how, News& news);
    void tellEnd (News& news);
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
    static bool budgetLeft (std::chrono::steady_clock::time_point begun);
    void takeRecords (std::chrono::steady_clock::time_point begun);
    void storeInOrder (std::chrono::steady_clock::time_point begun, News& news);
    void sendDue (int64_t nowMs);
    std::string prepareRecordForFile() const;
    JournalFileForm fileForm = JournalFileForm::logForm();
    void storeRecord (News& news);
    void finish (State endState, const juce::String& message, News& news);

    Settings& session;
    const std::function<int64_t()> clock;
    JournalRequestWindow window;
    JournalRequestWindow::Record recordBuffer {};
    uint32_t last = 0;
    uint32_t next = 0;
    uint32_t recordsToRead = 0;
    double progress = 0.0;
    std::atomic<State> currentState { State::idle };
    std::unique_ptr<JournalFileWriter> writer; // the file of the read under way, and its thread
    std::optional<End> end;
};
