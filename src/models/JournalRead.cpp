#include "models/JournalRead.h"

#include "core/FaultTexts.h"
#include "core/Utf8.h"
#include "journal/JournalText.h"
#include "link/Setting.h"
#include "platform/SteadyClock.h"
#include "wire/ByteOrder.h"
#include "wire/CommandBlock.h"
#include "wire/JournalValues.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <utility>

using zet::utf8;

namespace
{
// "Ошибка записи в файл <path>: <why>, файл удалён".
juce::String failedWriteText (const zet::NewFile& file)
{
    return utf8 ("Ошибка записи в файл ") + utf8 (file.path()) + ": " + utf8 (zet::failureText (file));
}
} // namespace

JournalRead::JournalRead (Settings& sessionToUse, std::function<int64_t()> clockToUse)
    : session (sessionToUse), clock (std::move (clockToUse))
{
}

JournalRead::~JournalRead()
{
    if (reading())
        session.drainWake.stop();
}

JournalFileForm JournalFileForm::logForm()
{
    return { withCrLfLineEnds (journalLegendText()), [] (const uint8_t* record) { return withCrLfLineEnds (journalRecordText (record)); } };
}

JournalRead::News JournalRead::start (uint32_t from, uint32_t to, const std::string& folder)
{
    return start (from, to, zet::NewFile::create (folder, exportFileStem (localTimeNow()), ".log"));
}

JournalRead::News JournalRead::start (uint32_t from, uint32_t to, zet::NewFile file, JournalFileForm form)
{
    News news;
    if (! file.isOpen())
    {
        news.statusText = utf8 ("Не удалось создать файл ") + utf8 (file.path()) + ": " + utf8 (zet::failureText (file));
        return news;
    }
    if (! file.write (form.heading))
    {
        news.statusText = failedWriteText (file);
        return news;
    }

    next = std::min (from, to);
    last = std::max (from, to);
    currentState = State::reading;
    recordsToRead = last - next + 1;

    // A read in progress keeps what it wrote: its writer writes what it was
    // handed and closes its file now; an end it was finishing is not told.
    writer = std::make_unique<JournalFileWriter> (std::move (file));
    fileForm = std::move (form);
    end.reset();
    session.lastJournalRead.clear();
    session.lastJournalRead.reserve (recordsToRead); // no second copy while a long read grows
    ++session.lastJournalReadNumber;

    session.journalStream.discardAll();
    check.reset();
    startedMs = zet::steadyMilliseconds();
    window.begin (next, last);
    sendDue (clock());
    news.started = true;
    return news;
}

JournalRead::News JournalRead::step()
{
    News news;
    if (! reading())
        return news;
    const auto written = writer->state();
    if (written == JournalFileWriter::State::failed)
    {
        finish (State::failed, failedWriteText (writer->file()), news);
        return news;
    }
    if (end)
    {
        if (written == JournalFileWriter::State::ended)
            tellEnd (news);
        return news;
    }
    const auto begun = std::chrono::steady_clock::now();
    takeRecords (begun);
    storeInOrder (begun, news);
    if (! end)
        sendDue (clock());
    return news;
}

bool JournalRead::budgetLeft (std::chrono::steady_clock::time_point begun)
{
    using namespace std::chrono;
    return duration_cast<microseconds> (steady_clock::now() - begun).count() < stepBudgetMicroseconds;
}

// Sends the request due now, and has the dispatcher come back when the next one
// (or a time-out) is due, or at once while records wait in the ring or to be
// handed over; while the writer's queue is full, a millisecond later (the
// writer cannot wake the message thread, and an immediate step would find it full).
void JournalRead::sendDue (int64_t nowMs)
{
    if (const auto number = window.takeRequest (nowMs))
        ask (*number);
    const bool writerHasRoom = writer->hasRoom();
    if (session.journalStream.bytesHeld() >= journalRecordSize || (window.inOrderWaiting() && writerHasRoom))
    {
        session.drainWake.follow (nowMs);
        return;
    }
    const int64_t dueInMs = window.msUntilDue (nowMs);
    int64_t dueMs = dueInMs < 0 ? DrainWake::noTime : nowMs + dueInMs;
    if (window.inOrderWaiting())
        dueMs = std::min (dueMs, nowMs + 1);
    session.drainWake.follow (dueMs);
}

bool JournalRead::ask (uint32_t number)
{
    const auto block = journalCommandBlock (ReadJournalRecord, static_cast<uint16_t> (number), {});
    return session.sendControl (ReadJournalRecord, block.data(), static_cast<uint16_t> (block.size()));
}

// Hands the records in the ring to the window, for as long as the step's budget lasts.
void JournalRead::takeRecords (std::chrono::steady_clock::time_point begun)
{
    auto& journal = session.journalStream;
    while (journal.bytesHeld() >= journalRecordSize && budgetLeft (begun))
    {
        journal.readBlock (recordBuffer.data(), journalRecordSize);
        if (! payloadCrcMatches (recordBuffer.data(), journalRecordSize))
        {
            ++session.stats.journalCrcFailures;
            window.damaged();
            continue;
        }
        window.answered (recordBuffer.data(), clock());
    }
}

// Hands over the records that are next in order, for as long as the step's budget
// lasts (the first one whatever it is, so that every step moves the read on) and
// the writer has room: what it has no room for waits in the window.
void JournalRead::storeInOrder (std::chrono::steady_clock::time_point begun, News& news)
{
    bool first = true;
    while (! end && (first || budgetLeft (begun)) && writer->hasRoom() && window.takeInOrder (recordBuffer))
    {
        storeRecord (news);
        first = false;
    }
}

// The record's text in the file's form (the export file's: its lines as the journal text writes them).
std::string JournalRead::prepareRecordForFile() const
{
    return fileForm.record (recordBuffer.data());
}

void JournalRead::storeRecord (News& news)
{
    if (isCheck())
    {
        if (! takeCheck (news))
            return;
    }
    else
    {
        writer->write (prepareRecordForFile());
        session.lastJournalRead.push_back (journalRecordValues (recordBuffer.data())); // what the file holds, for the charts
    }

    if (next == last)
        decideEnd ({ State::finished, utf8 ("Журнал успешно выгружен в файл! ") + utf8 (writer->path()) }, JournalFileWriter::Ending::finish,
                   news);
    else
    {
        progress = readProgressPercent (last, next, recordsToRead);
        news.progressMoved = true;
    }
    ++next;
}

// Nothing more is asked for or taken; the writer ends the file after what it was handed.
void JournalRead::decideEnd (End decided, JournalFileWriter::Ending how, News& news)
{
    writer->end (how);
    end = std::move (decided);
    session.drainWake.stop();
    progress = 0.0;
    news.progressMoved = true;
}

// The writer has ended the file as decided: the read ends and says so.
void JournalRead::tellEnd (News& news)
{
    auto told = std::move (*end);
    end.reset();
    if (told.state == State::finished)
        told.statusText += doneFigures();
    finish (told.state, told.statusText, news);
    news.journalBegunAgain = told.journalBegunAgain;
}

void JournalRead::finish (State endState, const juce::String& message, News& news)
{
    currentState = endState;
    end.reset();
    session.drainWake.stop();
    writer.reset(); // its thread is done with the file: this does not wait for the disk
    progress = 0.0;
    news.progressMoved = true;
    news.statusText = message;
}

// ---------------------------------------------------------------------------
// Following, stopping and resuming a read

JournalRead::News JournalRead::startAfter (const Mark& known, uint32_t to, const std::string& folder)
{
    if (to <= known.record)
        return {};
    return startAfter (known, to, zet::NewFile::create (folder, exportFileStem (localTimeNow()), ".log"));
}

JournalRead::News JournalRead::startAfter (const Mark& known, uint32_t to, zet::NewFile file, JournalFileForm form)
{
    if (to <= known.record)
        return {};
    auto news = start (known.record, to, std::move (file), std::move (form));
    if (news.started)
        check = known;
    return news;
}

JournalRead::News JournalRead::stop()
{
    if (! reading() || end)
        return {};
    return endEarly (utf8 ("Чтение журнала остановлено"));
}

JournalRead::News JournalRead::checkRecordCount (uint32_t recordCount)
{
    if (! reading() || end || recordCount >= next)
        return {};
    return endEarly (utf8 ("Чтение журнала прекращено: в журнале терминала теперь записей: ") + juce::String (recordCount)
                     + utf8 (", а читалась запись ") + juce::String (next)
                     + utf8 (" (журнал очищен, терминал перезапущен или журнал читает другая программа)"));
}

juce::String JournalRead::progressText (int64_t nowSteadyMs) const
{
    if (! reading() || end)
        return {};
    return utf8 (readProgressText (recordsStored(), recordsWanted(), nowSteadyMs - startedMs));
}

std::optional<JournalRead::Mark> JournalRead::lastStored() const
{
    if (session.lastJournalRead.empty())
        return std::nullopt;
    const auto& record = session.lastJournalRead.back();
    return Mark { record.recordNumber, record.timestamp };
}

// The file keeps what it holds, finished; nothing more goes into it.
JournalRead::News JournalRead::endEarly (const juce::String& why)
{
    News news;
    const auto counts = juce::String (recordsStored()) + utf8 (" из ") + juce::String (recordsWanted());
    decideEnd ({ State::stopped, why + utf8 (". Файл сохранён (записей: ") + counts + "): " + utf8 (writer->path()) },
               JournalFileWriter::Ending::finish, news);
    return news;
}

uint32_t JournalRead::recordsStored() const
{
    return static_cast<uint32_t> (session.lastJournalRead.size());
}

uint32_t JournalRead::recordsWanted() const
{
    return recordsToRead - (check.has_value() ? 1u : 0u);
}

bool JournalRead::takeCheck (News& news)
{
    const auto stamp = le::get32 (recordBuffer.data() + offsetof (journalRecord_t, timestamp));
    if (stamp == check->timestamp)
        return true;
    // The file holds the legend only: the writer removes it.
    decideEnd ({ State::stopped,
                 utf8 ("Журнал терминала начат заново после прошлого чтения: запись ") + juce::String (check->record)
                     + utf8 (" теперь от ") + utf8 (journalStampForPeople (stamp)) + utf8 (", а была от ")
                     + utf8 (journalStampForPeople (check->timestamp)) + utf8 (". Новые записи не прочитаны, файл не создан"),
                 true },
               JournalFileWriter::Ending::discard, news);
    return false;
}

// "; 50 записей за 1 мин 2 с, 0,8 записи/с", after the status bar's own text.
juce::String JournalRead::doneFigures() const
{
    return "; " + utf8 (readDoneFigures (recordsStored(), zet::steadyMilliseconds() - startedMs));
}
