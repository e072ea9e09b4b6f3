#include "models/JournalRead.h"

#include "core/FaultTexts.h"
#include "core/Utf8.h"
#include "journal/JournalText.h"
#include "link/Setting.h"
#include "wire/ByteOrder.h"
#include "wire/CommandBlock.h"
#include "wire/JournalValues.h"

#include <algorithm>
#include <cstddef>
#include <utility>

using zet::utf8;

namespace
{
// "Ошибка записи в файл <path>: <why>, файл удалён".
juce::String writeFailureText (const zet::NewFile& file)
{
    return utf8 ("Ошибка записи в файл ") + utf8 (file.path()) + ": " + utf8 (zet::failureText (file));
}
} // namespace

JournalRead::JournalRead (Settings& sessionToUse) : session (sessionToUse) {}

JournalRead::~JournalRead() = default;

JournalRead::News JournalRead::start (uint32_t from, uint32_t to, const std::string& folder)
{
    News news;
    auto file = std::make_unique<zet::NewFile> (zet::NewFile::create (folder, exportFileStem (localTimeNow()), ".log"));
    if (! file->isOpen())
    {
        news.statusText = utf8 ("Не удалось создать файл ") + utf8 (file->path()) + ": " + utf8 (zet::failureText (*file));
        return news;
    }
    if (! file->write (withCrLfLineEnds (journalLegendText())))
    {
        news.statusText = writeFailureText (*file);
        return news;
    }

    next = std::min (from, to);
    last = std::max (from, to);
    currentState = State::reading;
    recordsToRead = last - next + 1;

    std::swap (exportFile, file); // a read in progress keeps what it wrote; its file closes now
    file.reset();
    session.lastJournalRead.clear();
    session.lastJournalRead.reserve (recordsToRead); // no second copy while a long read grows
    ++session.lastJournalReadNumber;

    session.journalStream.discardAll();
    ask (next);
    silence = 0;
    news.started = true;
    return news;
}

JournalRead::News JournalRead::step()
{
    News news;
    if (! reading())
        return news;
    if (silence > silencePassLimit)
    {
        silence = 0;
        ask (next);
    }
    else
    {
        ++silence;
    }
    takeRecords (news);
    return news;
}

bool JournalRead::ask (uint32_t number)
{
    const auto block = journalCommandBlock (ReadJournalRecord, static_cast<uint16_t> (number), {});
    return session.sendControl (ReadJournalRecord, block.data(), static_cast<uint16_t> (block.size()));
}

void JournalRead::takeRecords (News& news)
{
    auto& journal = session.journalStream;
    while (reading() && journal.bytesHeld() >= journalRecordSize)
    {
        journal.readBlock (recordBuffer, journalRecordSize);
        if (! payloadCrcMatches (recordBuffer, journalRecordSize))
        {
            ++session.stats.journalCrcFailures;
            break; // the silence count asks again for a record that was lost this way
        }

        silence = 0;
        if (le::get16 (recordBuffer + offsetof (journalRecord_t, recordNumber)) != next)
        {
            ask (next);
            continue;
        }
        storeRecord (news);
    }
}

// The record's lines of the export file, as the journal text writes them.
std::string JournalRead::prepareRecordForFile() const
{
    return withCrLfLineEnds (journalRecordText (recordBuffer));
}

void JournalRead::storeRecord (News& news)
{
    if (! exportFile->write (prepareRecordForFile()))
    {
        finish (State::failed, writeFailureText (*exportFile), news);
        return;
    }
    session.lastJournalRead.push_back (journalRecordValues (recordBuffer)); // what the file holds, for the charts

    if (next == last)
    {
        if (exportFile->finish())
            finish (State::finished, utf8 ("Журнал успешно выгружен в файл! ") + utf8 (exportFile->path()), news);
        else
            finish (State::failed, writeFailureText (*exportFile), news);
    }
    else
    {
        progress = readProgressPercent (last, next, recordsToRead);
        news.progressMoved = true;
        // The record just stored is asked for once more, as the terminal expects;
        // its second copy does not match the next number and so asks for the next one.
        ask (next);
    }
    ++next;
}

void JournalRead::finish (State endState, const juce::String& message, News& news)
{
    currentState = endState;
    exportFile.reset();
    progress = 0.0;
    news.progressMoved = true;
    news.statusText = message;
}
