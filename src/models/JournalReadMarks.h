#pragma once

#include "models/JournalRead.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <optional>
#include <string>

// "Только новые": where each terminal's last read ended, kept between runs, and
// what a read of the records added since then does.
//
// A terminal is told by its version text and the COM adapter it is reached
// through. Its mark is the last record the latest read from it stored, with that
// record's time stamp. The marks live in one small file of the settings folder,
// written beside and renamed over, so it is whole or absent; a missing or damaged
// file is simply no marks, and a mark that cannot be kept is no reason to stop.
// Everything runs on the message thread.

struct TerminalIdentity
{
    std::string version; // the terminal's version text, from its configuration image
    std::string adapter; // the COM adapter as the system names it ("" when it names none)
};

class JournalReadMarks
{
public:
    // The marks in the file at `path`; defaultPath() for the user's own.
    explicit JournalReadMarks (std::string path);
    // <settings folder>/journal-reads.json; "" when the system names no settings folder.
    static std::string defaultPath();

    std::optional<JournalRead::Mark> find (const TerminalIdentity& terminal) const;
    // Keeps the terminal's mark (the file then holds at most maxTerminals, the
    // latest kept); false with why, the file as it was.
    bool remember (const TerminalIdentity& terminal, const JournalRead::Mark& mark, std::string& why);

    static constexpr std::size_t maxTerminals = 64;

private:
    const std::string filePath;
};

// Once a read has ended (finished, or stopped with records stored), its last
// record is the terminal's mark; a read that stored none, or failed, leaves the
// mark as it was. What to say after the read's own text when the mark could not
// be kept ("; место чтения для «Только новые» не запомнено: …"); empty otherwise.
juce::String rememberWhereTheReadEnded (JournalReadMarks& marks, const TerminalIdentity& terminal, const JournalRead& read);

// What "Только новые" does, given the terminal's mark and its record count now.
struct NewRecordsPlan
{
    enum class Step
    {
        readAll,    // no mark for this terminal: every record is new
        nothingNew, // the mark is the journal's last record
        readAfter,  // the records after the mark, once its record still has its stamp
        begunAgain  // the journal now holds fewer records than the mark: cleared or begun again
    };
    Step step = Step::readAll;
    JournalRead::Mark known; // readAfter, nothingNew, begunAgain: the terminal's mark
    uint32_t to = 0;         // the last record to read (the record count)
};

NewRecordsPlan planNewRecords (const std::optional<JournalRead::Mark>& known, uint32_t recordCount);

// What the status bar says for a plan that reads nothing, or reads all.
juce::String newRecordsText (const NewRecordsPlan& plan);
// The question that offers the whole journal once it was found begun again.
juce::String readWholeJournalQuestion();
