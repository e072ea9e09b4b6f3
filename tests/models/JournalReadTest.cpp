// The journal read without a page: its steps driven one by one on a clock of the
// test's own, the session's
// line a terminal in memory that notes the records asked for, the replies the
// simulator's records put into the session's journal ring as the frame
// dispatcher puts them there, the export file in a folder of its own.
#include "journal/JournalValuesSupport.h"
#include "support/FileTraps.h"
#include "support/Wait.h"

#include "link/LinkPort.h"
#include "link/Setting.h"
#include "models/JournalRead.h"
#include "core/FaultTexts.h"
#include "platform/NewFile.h"
#include "platform/SteadyClock.h"
#include "wire/ByteOrder.h"
#include "wire/CommandBlock.h"
#include "wire/Protocol.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace zet::test;

namespace
{
juce::String u (const char* text) { return juce::String::fromUTF8 (text); }

// The session's line: every frame the session writes is cut out, and the record
// numbers of its ReadJournalRecord frames kept in order.
class MemoryTerminal
{
public:
    explicit MemoryTerminal (Settings& session) : journal (simulatorJournal (9))
    {
        session.openPort = [this] (uint16_t number) { return std::make_unique<Port> (*this, number); };
        session.comPortNumber = 1;
    }

    // The record numbers asked for since the last call.
    std::vector<uint16_t> requests()
    {
        std::vector<uint16_t> numbers;
        constexpr std::size_t frameSize = frameHeaderSize + commandBlockSize;
        std::size_t at = 0;
        for (; at + frameSize <= written.size(); at += frameSize)
            if (written[at + 3] == ReadJournalRecord)
                numbers.push_back (le::get16 (written.data() + at + frameHeaderSize + commandField::journalValue));
        written.erase (written.begin(), written.begin() + static_cast<std::ptrdiff_t> (at));
        return numbers;
    }

    const RecordBytes& record (uint16_t number) const { return journal.at (number - 1u); }

    const std::vector<RecordBytes> journal; // the terminal's records 1..9

private:
    class Port final : public LinkPort
    {
    public:
        Port (MemoryTerminal& t, uint16_t n) : terminal (t), number (n) {}
        bool getStateComPort() const override { return true; }
        uint16_t getNumComPort() const override { return number; }
        xserial::OpenFailure openFailure() const override { return xserial::OpenFailure::none; }
        uint32_t bytesToRead() override { return 0; }
        int32_t read (void*, uint32_t) override { return 0; }
        bool write (const void* bytes, uint32_t count) override
        {
            const auto* b = static_cast<const uint8_t*> (bytes);
            terminal.written.insert (terminal.written.end(), b, b + count);
            return true;
        }

    private:
        MemoryTerminal& terminal;
        const uint16_t number;
    };

    std::vector<uint8_t> written;
};

class JournalReadSteps : public ::testing::Test
{
protected:
    void reply (const RecordBytes& bytes) { session.journalStream.writeBuff (bytes.data(), static_cast<uint32_t> (bytes.size())); }
    void reply (uint16_t number) { reply (terminal.record (number)); }
    // A step `ms` milliseconds on.
    JournalRead::News stepAfter (int64_t ms)
    {
        nowMs += ms;
        return read.step();
    }
    // Answers each record in turn once it has been asked for, a step a millisecond;
    // the record numbers asked for meanwhile, and the news of the last step.
    std::pair<std::vector<uint16_t>, JournalRead::News> answerInTurn (std::initializer_list<uint16_t> numbers)
    {
        auto asked = terminal.requests();
        JournalRead::News news;
        const auto take = [&] {
            const auto more = terminal.requests();
            asked.insert (asked.end(), more.begin(), more.end());
        };
        for (const auto n : numbers)
        {
            for (int ms = 0; ms < 100 && std::find (asked.begin(), asked.end(), n) == asked.end(); ++ms)
            {
                stepAfter (1);
                take();
            }
            reply (n);
            news = stepAfter (1);
            take();
        }
        return { asked, news };
    }
    // The end of a read is told by a step once the file's writer has written and
    // closed everything: steps (at the same moment of the test's clock) until one
    // tells it, and gives its news.
    JournalRead::News stepUntilTheEnd()
    {
        JournalRead::News news;
        waitUntil ([&] {
            news = read.step();
            return news.statusText.isNotEmpty();
        });
        return news;
    }
    std::string folderPath() const { return folder.path.string(); }
    std::vector<fs::path> files() const
    {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator (folder.path))
            found.push_back (entry.path());
        std::sort (found.begin(), found.end());
        return found;
    }
    std::string expectedExport (std::initializer_list<uint16_t> numbers) const
    {
        std::vector<RecordBytes> records;
        for (auto n : numbers)
            records.push_back (terminal.record (n));
        return exportText (records);
    }

    Settings session;
    MemoryTerminal terminal { session };
    ScratchFolder folder { "zet-journal-read" };
    int64_t nowMs = 1000;
    JournalRead read { session, [this] { return nowMs; } };
};
} // namespace

// Each record is asked for once, one request a millisecond at most, more at once
// as the answers come in order; the last one finishes the file. While it reads,
// the read has the dispatcher follow the line.
TEST_F (JournalReadSteps, AReplyIsStoredAndTheLastEndsTheRead)
{
    reply (4);                                            // what an earlier read left in the ring
    const auto started = read.start (5, 3, folderPath()); // either order
    EXPECT_TRUE (started.started);
    EXPECT_TRUE (started.statusText.isEmpty());
    EXPECT_TRUE (read.reading());
    EXPECT_TRUE (read.hasOpenFile());
    EXPECT_TRUE (session.drainWake.following());
    EXPECT_EQ (terminal.requests(), (std::vector<uint16_t> { 3 }));
    EXPECT_EQ (session.journalStream.bytesHeld(), 0u) << "the leftover is discarded";
    EXPECT_EQ (session.lastJournalReadNumber, 1u);

    const struct
    {
        int answer; // 0: none
        int64_t afterMs;
        std::vector<uint16_t> requests;
        bool progressMoved;
        double progress;
    } replies[] {
        { 3, 0, {}, true, 0.0 },     // within the millisecond of the request before: nothing more goes
        { 0, 1, { 4 }, false, 0.0 }, // the window is two wide now
        { 0, 0, {}, false, 0.0 },
        { 0, 1, { 5 }, false, 0.0 },
        { 4, 1, {}, true, 100.0 / 3 }, // nothing left to ask for
        { 5, 1, {}, true, 0.0 },       // the last: done, the bar empty again
    };
    for (const auto& r : replies)
    {
        if (r.answer != 0)
            reply (static_cast<uint16_t> (r.answer));
        const auto news = stepAfter (r.afterMs);
        EXPECT_EQ (terminal.requests(), r.requests) << "after record " << r.answer;
        EXPECT_EQ (news.progressMoved, r.progressMoved) << "after record " << r.answer;
        EXPECT_NEAR (read.progressPercent(), r.progress, 1e-9) << "after record " << r.answer;
    }
    EXPECT_TRUE (stepUntilTheEnd().statusText.isNotEmpty());
    EXPECT_EQ (read.state(), JournalRead::State::finished);
    EXPECT_FALSE (read.hasOpenFile());
    EXPECT_FALSE (session.drainWake.following());
    EXPECT_EQ (read.nextRecord(), 6u);
    EXPECT_EQ (read.requests().requestsSent(), 3u);

    const auto made = files();
    ASSERT_EQ (made.size(), 1u);
    EXPECT_EQ (fileBytes (made[0]), expectedExport ({ 3, 4, 5 }));
    ASSERT_EQ (session.lastJournalRead.size(), 3u);
    for (uint16_t n = 3; n <= 5; ++n)
        EXPECT_EQ (differences (session.lastJournalRead[n - 3u], expectedValues (terminal.record (n), n)), "") << n;

    // A record after the end stays in the ring; a step does nothing.
    reply (5);
    const auto after = stepAfter (1);
    EXPECT_FALSE (after.progressMoved);
    EXPECT_TRUE (after.statusText.isEmpty());
    EXPECT_TRUE (terminal.requests().empty());
    EXPECT_EQ (session.journalStream.bytesHeld(), journalRecordSize);
}

TEST_F (JournalReadSteps, TheEndSaysWhereTheFileIs)
{
    read.start (2, 2, folderPath());
    reply (2);
    read.step();
    const auto news = stepUntilTheEnd();
    const auto made = files();
    ASSERT_EQ (made.size(), 1u);
    // The system's own text and the path, then the count, the time taken and the rate.
    const auto done = u ("Журнал успешно выгружен в файл! ") + juce::String::fromUTF8 (made[0].string().c_str());
    EXPECT_TRUE (news.statusText.startsWith (done + u ("; 1 запись за "))) << news.statusText;
    EXPECT_TRUE (news.statusText.endsWith (u (" записи/с"))) << news.statusText;
    EXPECT_TRUE (juce::String (made[0].filename().string()).matchesWildcard ("\?\?\?\?-\?\?-\?\?_\?\?-\?\?-\?\?.log", false))
        << made[0];
}

// A reply that never comes is asked for again when the first time-out runs out;
// a record whose CRC is wrong is counted and dropped; a record with a number not
// asked for is not written, and asks again for the one outstanding at once.
TEST_F (JournalReadSteps, ALostReplyIsAskedForAgain)
{
    read.start (1, 2, folderPath());
    EXPECT_EQ (terminal.requests(), (std::vector<uint16_t> { 1 }));
    EXPECT_EQ (session.drainWake.msUntil (nowMs), static_cast<int> (JournalRequestWindow::firstTimeoutMs));

    stepAfter (JournalRequestWindow::firstTimeoutMs - 1);
    EXPECT_TRUE (terminal.requests().empty());
    stepAfter (1);
    EXPECT_EQ (terminal.requests(), (std::vector<uint16_t> { 1 }));

    auto corrupt = terminal.record (1);
    corrupt[100] ^= 0x40;
    reply (corrupt);
    stepAfter (1);
    EXPECT_TRUE (terminal.requests().empty());
    EXPECT_EQ (session.stats.journalCrcFailures, 1u);

    reply (7);
    stepAfter (1);
    EXPECT_EQ (terminal.requests(), (std::vector<uint16_t> { 1 }));
    EXPECT_EQ (read.nextRecord(), 1u);

    for (uint16_t n : { 1, 1 })
        reply (n);
    stepAfter (1);
    EXPECT_EQ (terminal.requests(), (std::vector<uint16_t> { 2 }));
    reply (2);
    stepAfter (1);
    stepUntilTheEnd();
    EXPECT_EQ (read.state(), JournalRead::State::finished);
    EXPECT_TRUE (terminal.requests().empty());
    const auto made = files();
    ASSERT_EQ (made.size(), 1u);
    EXPECT_EQ (fileBytes (made[0]), expectedExport ({ 1, 2 }));
}

// A write that fails stops the read: nothing more is asked for, no cut file stays.
TEST_F (JournalReadSteps, AFailedWriteStopsTheRead)
{
    {
        FileSizeLimit limit (expectedExport ({ 1 }).size());
        read.start (1, 9, folderPath());
        reply (1);
        EXPECT_TRUE (stepAfter (1).progressMoved);
        reply (2);
        EXPECT_TRUE (stepAfter (1).progressMoved);
        const auto news = stepUntilTheEnd(); // once the writer has found the write failed
        EXPECT_TRUE (news.progressMoved);
        EXPECT_TRUE (news.statusText.startsWith (u ("Ошибка записи в файл ") + juce::String (folderPath()) + "/")) << news.statusText;
        EXPECT_TRUE (news.statusText.endsWith (u (".log: превышен размер файла, файл удалён"))) << news.statusText;
    }
    EXPECT_EQ (read.state(), JournalRead::State::failed);
    EXPECT_FALSE (read.hasOpenFile());
    EXPECT_FALSE (session.drainWake.following());
    EXPECT_EQ (read.progressPercent(), 0.0);
    // 3 was asked for by the step that handed 2 over, before the writer found its write failed.
    EXPECT_EQ (terminal.requests(), (std::vector<uint16_t> { 1, 2, 3 }));
    EXPECT_TRUE (files().empty());
    EXPECT_TRUE (stepAfter (5000).statusText.isEmpty());
    EXPECT_TRUE (terminal.requests().empty());
}

// A new start stops the read under way, whose file keeps what it has; a start
// whose file cannot be made starts nothing and lets the read under way go on.
TEST_F (JournalReadSteps, ANewStartStopsTheReadUnderWay)
{
    read.start (1, 4, folderPath());
    reply (1);
    stepAfter (1);
    ASSERT_EQ (session.lastJournalRead.size(), 1u);

    const auto missing = folder.path / "missing";
    const auto refused = read.start (1, 4, missing.string());
    EXPECT_FALSE (refused.started);
    EXPECT_TRUE (refused.statusText.startsWith (u ("Не удалось создать файл ") + juce::String (missing.string()) + "/")) << refused.statusText;
    EXPECT_TRUE (refused.statusText.endsWith (juce::String (".log: ") + u (zet::fileFaultText (zet::FileFault::noFolder, 0).c_str())))
        << refused.statusText;
    EXPECT_TRUE (read.reading());
    EXPECT_EQ (read.nextRecord(), 2u);
    EXPECT_EQ (session.lastJournalRead.size(), 1u);
    EXPECT_EQ (terminal.requests(), (std::vector<uint16_t> { 1, 2 }));

    nowMs += 1;
    EXPECT_TRUE (read.start (3, 4, folderPath()).started);
    EXPECT_EQ (terminal.requests(), (std::vector<uint16_t> { 3 }));
    EXPECT_TRUE (session.lastJournalRead.empty());
    EXPECT_EQ (session.lastJournalReadNumber, 2u);
    reply (2); // the answer to the read before: not asked for by this one
    reply (3);
    stepAfter (1);
    EXPECT_EQ (terminal.requests(), (std::vector<uint16_t> { 4 }));
    reply (4);
    stepAfter (1);
    stepUntilTheEnd();
    EXPECT_EQ (read.state(), JournalRead::State::finished);

    const auto made = files();
    ASSERT_EQ (made.size(), 2u);
    std::vector<std::string> texts { fileBytes (made[0]), fileBytes (made[1]) };
    std::sort (texts.begin(), texts.end());
    std::vector<std::string> expected { expectedExport ({ 1 }), expectedExport ({ 3, 4 }) };
    std::sort (expected.begin(), expected.end());
    EXPECT_EQ (texts, expected);
}

// "Остановить": the file keeps the records stored, finished; nothing more is asked
// for or written; a second stop says nothing.
TEST_F (JournalReadSteps, AStopKeepsWhatWasRead)
{
    EXPECT_TRUE (read.stop().statusText.isEmpty()) << "no read, nothing to stop";
    read.start (1, 9, folderPath());
    EXPECT_EQ (read.progressText (zet::steadyMilliseconds()), "0 из 9");
    answerInTurn ({ 1, 2 });
    EXPECT_EQ (read.progressText (zet::steadyMilliseconds()), "2 из 9");
    EXPECT_TRUE (read.progressText (zet::steadyMilliseconds() + 10000).startsWith (u ("2 из 9, осталось ≈ ")))
        << read.progressText (zet::steadyMilliseconds() + 10000);
    stepAfter (1);
    terminal.requests();

    EXPECT_TRUE (read.stop().progressMoved);
    const auto news = stepUntilTheEnd();
    const auto made = files();
    ASSERT_EQ (made.size(), 1u);
    EXPECT_EQ (news.statusText, u ("Чтение журнала остановлено. Файл сохранён (записей: 2 из 9): ") + juce::String (made[0].string()));
    EXPECT_EQ (read.state(), JournalRead::State::stopped);
    EXPECT_FALSE (read.hasOpenFile());
    EXPECT_FALSE (session.drainWake.following());
    EXPECT_TRUE (read.progressText (zet::steadyMilliseconds()).isEmpty());
    EXPECT_EQ (read.lastStored(), (JournalRead::Mark { 2, journalRecordValues (terminal.record (2).data()).timestamp }));

    for (uint16_t n : { 3, 4 }) // answers on their way when it stopped
        reply (n);
    EXPECT_TRUE (stepAfter (5000).statusText.isEmpty()) << "past every time-out";
    EXPECT_TRUE (read.stop().statusText.isEmpty());
    EXPECT_TRUE (terminal.requests().empty());
    EXPECT_EQ (fileBytes (made[0]), expectedExport ({ 1, 2 }));
}

// A record count below the record being read ends the read at once: the file
// keeps what it has and takes nothing more. A count at or above it goes on.
TEST_F (JournalReadSteps, AJournalGrownShorterEndsTheRead)
{
    read.start (3, 9, folderPath());
    answerInTurn ({ 3, 4 });
    ASSERT_EQ (read.nextRecord(), 5u);
    EXPECT_TRUE (read.checkRecordCount (9).statusText.isEmpty());
    EXPECT_TRUE (read.checkRecordCount (5).statusText.isEmpty());
    EXPECT_TRUE (read.reading());

    read.checkRecordCount (4);
    const auto news = stepUntilTheEnd();
    const auto made = files();
    ASSERT_EQ (made.size(), 1u);
    EXPECT_EQ (news.statusText, u ("Чтение журнала прекращено: в журнале терминала теперь записей: 4, а читалась запись 5 "
                                   "(журнал очищен, терминал перезапущен или журнал читает другая программа). "
                                   "Файл сохранён (записей: 2 из 7): ")
                                    + juce::String (made[0].string()));
    EXPECT_EQ (read.state(), JournalRead::State::stopped);
    for (uint16_t n : { 5, 6 })
        reply (n);
    stepAfter (5000);
    EXPECT_TRUE (read.checkRecordCount (0).statusText.isEmpty());
    EXPECT_TRUE (terminal.requests().empty());
    EXPECT_EQ (fileBytes (made[0]), expectedExport ({ 3, 4 }));
    EXPECT_EQ (session.lastJournalRead.size(), 2u);
}

// The records after a mark: the mark's record is asked for first and written
// nowhere; with its stamp unchanged the read goes on after it, with another
// stamp it ends, the file (the legend only) removed, and says the journal began again.
TEST_F (JournalReadSteps, TheRecordsAfterAMark)
{
    const auto stampOf = [this] (uint16_t n) { return journalRecordValues (terminal.record (n).data()).timestamp; };
    EXPECT_FALSE (read.startAfter ({ 6, stampOf (6) }, 6, folderPath()).started) << "nothing after the last record";
    EXPECT_TRUE (files().empty());

    EXPECT_TRUE (read.startAfter ({ 4, stampOf (4) }, 6, folderPath()).started);
    EXPECT_EQ (read.progressText (zet::steadyMilliseconds()), "0 из 2");
    const auto asked = answerInTurn ({ 4, 5, 6 }).first;
    const auto done = stepUntilTheEnd();
    EXPECT_EQ (asked, (std::vector<uint16_t> { 4, 5, 6 })) << "each once, the mark's record first";
    EXPECT_EQ (read.state(), JournalRead::State::finished);
    EXPECT_FALSE (done.journalBegunAgain);
    EXPECT_TRUE (done.statusText.contains (u ("; 2 записи за "))) << done.statusText;
    auto made = files();
    ASSERT_EQ (made.size(), 1u);
    EXPECT_EQ (fileBytes (made[0]), expectedExport ({ 5, 6 }));
    EXPECT_EQ (session.lastJournalRead.size(), 2u);
    EXPECT_EQ (read.lastStored(), (JournalRead::Mark { 6, stampOf (6) }));
    fs::remove (made[0]);

    nowMs += 1;
    EXPECT_TRUE (read.startAfter ({ 4, stampOf (4) + 60 }, 9, folderPath()).started);
    EXPECT_EQ (terminal.requests(), (std::vector<uint16_t> { 4 }));
    reply (4);
    stepAfter (1);
    const auto begunAgain = stepUntilTheEnd();
    EXPECT_TRUE (begunAgain.journalBegunAgain);
    EXPECT_EQ (read.state(), JournalRead::State::stopped);
    EXPECT_TRUE (begunAgain.statusText.startsWith (u ("Журнал терминала начат заново после прошлого чтения: запись 4 теперь от ")))
        << begunAgain.statusText;
    EXPECT_TRUE (begunAgain.statusText.endsWith (u (". Новые записи не прочитаны, файл не создан"))) << begunAgain.statusText;
    EXPECT_TRUE (files().empty());
    EXPECT_FALSE (read.lastStored().has_value());
    EXPECT_TRUE (terminal.requests().empty());

    // A start of its own reads from its first record again, stamps unchecked.
    nowMs += 1;
    EXPECT_TRUE (read.start (4, 4, folderPath()).started);
    reply (4);
    stepAfter (1);
    stepUntilTheEnd();
    EXPECT_EQ (read.state(), JournalRead::State::finished);
    made = files();
    ASSERT_EQ (made.size(), 1u);
    EXPECT_EQ (fileBytes (made[0]), expectedExport ({ 4 }));
}
