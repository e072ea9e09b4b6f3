// The Logbook page against the terminal simulator over a pseudo-terminal: the
// page's own thread reads, a dispatcher thread cuts the frames, the simulator's
// trace shows what went over the line.
#include "journal/JournalValuesSupport.h"
#include "LogbookTestSupport.h"

#include "app/LogBar.h"
#include "app/MainWindow.h"
#include "journal/JournalExportReader.h"
#include "journal/JournalText.h"
#include "models/JournalReadMarks.h"
#include "pages/Logbook.h"
#include "support/DispatcherThread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <memory>
#include <string>
#include <vector>

using namespace zet::test;

namespace
{
std::vector<int> requestedRecords (const TraceLines& trace)
{
    std::vector<int> numbers;
    for (const auto& line : TerminalSimulator::select (trace, "rx", ReadJournalRecord))
        numbers.push_back (line["record"].get<int>());
    return numbers;
}

// The records the page should have stored: the terminal's own records first..last,
// each as its first unspoiled answer carried it (an answer the simulator spoiled
// with the next number is never taken for that record). Fewer when one never came.
std::vector<RecordBytes> expectedRecords (const TraceLines& trace, int first, int last)
{
    std::vector<RecordBytes> records;
    for (int expected = first; expected <= last; ++expected)
    {
        const auto answers = TerminalSimulator::select (trace, "tx", JournalRecord);
        const auto genuine = std::find_if (answers.begin(), answers.end(), [expected] (const nlohmann::json& line) {
            return line["record"].get<int>() == expected && ! line.contains ("fault");
        });
        if (genuine == answers.end())
            break;
        const auto bytes = TerminalSimulator::bytesOf (*genuine);
        RecordBytes record {};
        std::copy_n (bytes.begin(), std::min (bytes.size(), record.size()), record.begin());
        records.push_back (record);
    }
    return records;
}

// The export the page should have written: the legend, then each stored record.
std::string expectedExport (const TraceLines& trace, int first, int last)
{
    const auto records = expectedRecords (trace, first, last);
    if (records.size() != static_cast<std::size_t> (last - first + 1))
        return "record " + std::to_string (first + static_cast<int> (records.size())) + " was never sent";
    return exportText (records);
}

// The session keeps the values of the records stored, under the terminal's
// numbers, and the export file read back gives the same values, numbered from 1.
void expectKeptAndFileValues (const Settings& session, const juce::File& file, const TraceLines& trace, int first, int last)
{
    const auto records = expectedRecords (trace, first, last);
    ASSERT_EQ (records.size(), static_cast<std::size_t> (last - first + 1));
    ASSERT_EQ (session.lastJournalRead.size(), records.size());
    JournalExport read;
    juce::String error;
    ASSERT_TRUE (readJournalExportFile (file, read, error)) << error;
    ASSERT_EQ (read.records.size(), records.size());
    EXPECT_EQ (read.reads, 1u);
    EXPECT_EQ (read.skippedLines, 0u);
    for (std::size_t i = 0; i < records.size(); ++i)
    {
        const auto fromTerminal = expectedValues (records[i], static_cast<uint32_t> (first) + static_cast<uint32_t> (i));
        EXPECT_EQ (differences (session.lastJournalRead[i], fromTerminal), "") << "record " << i;
        auto numberedInFile = fromTerminal;
        numberedInFile.recordNumber = 0; // the file does not print the terminal's number
        EXPECT_EQ (differences (read.records[i], numberedInFile), "") << "record " << i;
    }
}

std::string fileText (const juce::File& file)
{
    juce::MemoryBlock data;
    file.loadFileAsData (data);
    return data.toString().toStdString();
}

// The simulator's journal of 50 records (or as many as asked), read on COM3.
constexpr int journalPort = 3;
std::vector<std::string> journalArguments (std::vector<std::string> faults, int records = 50)
{
    std::vector<std::string> arguments { "--journal", std::to_string (records), "--journal-interval", "0", "--steady", "--rate", "20" };
    arguments.insert (arguments.end(), faults.begin(), faults.end());
    return arguments;
}

// Starts a read of first..last once the page knows the journal of `records` records.
bool startRange (Logbook& page, int first, int last, int records = 50)
{
    if (! pumpUntil ([&] { return page.recordCount == records; }))
        return false;
    page.toSlider->setValue (last, juce::sendNotificationSync);
    page.fromSlider->setValue (first, juce::sendNotificationSync);
    page.readButton->triggerClick();
    return pumpUntil ([&] { return page.journalRead.reading(); }, 10000);
}

// The same, waiting for the read's end.
bool readRange (Logbook& page, int first, int last, int timeoutMs)
{
    return startRange (page, first, last) && pumpUntil ([&] { return ! page.journalRead.reading(); }, timeoutMs);
}

// The legend and the first `count` records the simulator sent for first.., as the file should hold them.
std::string exportOfFirst (const TraceLines& trace, int first, std::size_t count)
{
    auto records = expectedRecords (trace, first, 65535);
    if (records.size() < count)
        return "fewer records were sent than stored";
    records.resize (count);
    return exportText (records);
}

// The number of ReadJournalRecord requests the simulator has received so far.
std::size_t requestCount (const TerminalSimulator& simulator)
{
    return requestedRecords (simulator.trace()).size();
}

// The page's own marks file, fresh for the test.
void forgetEveryMark()
{
    std::error_code ignored;
    std::filesystem::remove (JournalReadMarks::defaultPath(), ignored);
}
} // namespace

TEST (LogbookWithSimulator, ReadsRecordsThreeToFive)
{
    ScopedWorkingFolder folder;
    SimulatedTerminal terminal (journalArguments ({}), journalPort);
    ASSERT_TRUE (terminal.simulator.start());
    auto& session = freshSession (false, journalPort);
    DispatcherThread dispatcher (session);
    Logbook page (session);
    session.lastJournalRead.resize (7); // what an earlier read left: the new read replaces it

    ASSERT_TRUE (readRange (page, 3, 5, 10000));
    EXPECT_DOUBLE_EQ (page.progressSlider->getValue(), 0.0);

    // Nothing more is asked for once the last record is in.
    pumpFor (300);
    const auto trace = terminal.simulator.trace();
    EXPECT_EQ (requestedRecords (trace), (std::vector<int> { 3, 4, 5 })) << "each asked for once";

    const auto files = folder.logFiles();
    ASSERT_EQ (files.size(), 1);
    EXPECT_TRUE (saysReadDone (LogBar::getInstance()->message, files[0])) << LogBar::getInstance()->message;
    EXPECT_EQ (fileText (files[0]), expectedExport (trace, 3, 5));
    expectKeptAndFileValues (session, files[0], trace, 3, 5);
    EXPECT_EQ (session.lastJournalReadNumber, 1u);
}

TEST (LogbookWithSimulator, FiftyRecordsThroughFaults)
{
    ScopedWorkingFolder folder;
    SimulatedTerminal terminal (journalArguments ({ "--wrong-record-every", "7", "--drop-journal-every", "40",
                                                    "--bad-crc-every", "5", "--garbage", "--split" }),
                                journalPort);
    ASSERT_TRUE (terminal.simulator.start());
    auto& session = freshSession (false, journalPort);
    DispatcherThread dispatcher (session);
    Logbook page (session);

    const auto started = juce::Time::getMillisecondCounter();
    ASSERT_TRUE (readRange (page, 1, 50, 40000));
    const auto tookMs = juce::Time::getMillisecondCounter() - started;

    const auto trace = terminal.simulator.trace();
    const auto requests = requestedRecords (trace);
    const auto unanswered = std::count_if (trace.begin(), trace.end(), [] (const nlohmann::json& line) {
        return line["dir"] == "event" && line["event"].get<std::string>().find ("unanswered") != std::string::npos;
    });
    const auto wrong = TerminalSimulator::select (trace, "tx", JournalRecord);
    const auto wrongCount = std::count_if (wrong.begin(), wrong.end(), [] (const nlohmann::json& line) { return line.contains ("fault"); });
    EXPECT_GE (unanswered, 1) << "the fault was injected"; // 50 records take 50 requests at least
    EXPECT_GE (wrongCount, 7) << "the fault was injected";

    // Every record asked for, none outside the range.
    for (int n = 1; n <= 50; ++n)
        EXPECT_NE (std::find (requests.begin(), requests.end(), n), requests.end()) << n;
    EXPECT_TRUE (std::all_of (requests.begin(), requests.end(), [] (int n) { return n >= 1 && n <= 50; }));
    EXPECT_EQ (requests.front(), 1);

    const auto files = folder.logFiles();
    ASSERT_EQ (files.size(), 1);
    EXPECT_TRUE (saysReadDone (LogBar::getInstance()->message, files[0])) << LogBar::getInstance()->message;
    EXPECT_EQ (fileText (files[0]), expectedExport (trace, 1, 50));
    expectKeptAndFileValues (session, files[0], trace, 1, 50);
    std::printf ("50 records with faults: %u ms, %zu requests, %ld unanswered, %ld wrong numbers\n",
                 static_cast<unsigned> (tookMs), requests.size(), static_cast<long> (unanswered), static_cast<long> (wrongCount));
}

// A long read stopped once a few records are in: the file keeps exactly those,
// finished, the status bar says how many and where; nothing more is asked for.
// A clearing of the journal mid-read ends the read in the same way, by itself.
TEST (LogbookWithSimulator, AStopOrAClearingEndsTheReadAndTheFileKeepsWhatWasRead)
{
    for (const bool byClearing : { false, true })
    {
        SCOPED_TRACE (byClearing ? "the journal cleared" : "Остановить");
        ScopedWorkingFolder folder;
        SimulatedTerminal terminal (journalArguments ({}, 1000), journalPort);
        ASSERT_TRUE (terminal.simulator.start());
        auto& session = freshSession (true, journalPort);
        DispatcherThread dispatcher (session);
        Logbook page (session);

        ASSERT_TRUE (startRange (page, 1, 1000, 1000));
        ASSERT_TRUE (pumpUntil ([&] { return session.lastJournalRead.size() >= 5; }));
        EXPECT_TRUE (page.stopButton->isEnabled());
        EXPECT_TRUE (page.progressLabel->getText().contains (juce::String::fromUTF8 (" из 1000"))) << page.progressLabel->getText();
        if (byClearing)
        {
            ModalAnswerer answerer ([] (juce::AlertWindow& w) { w.exitModalState (1); });
            page.clearButton->triggerClick();
            ASSERT_TRUE (pumpUntil ([&] { return answerer.answered; }));
        }
        else
        {
            page.stopButton->triggerClick();
        }
        ASSERT_TRUE (pumpUntil ([&] { return ! page.journalRead.reading(); }));
        EXPECT_EQ (page.journalRead.state(), JournalRead::State::stopped);
        const auto stored = session.lastJournalRead.size();

        const auto files = folder.logFiles();
        ASSERT_EQ (files.size(), 1);
        const auto message = LogBar::getInstance()->message;
        const auto kept = juce::String::fromUTF8 ("Файл сохранён (записей: ") + juce::String (stored) + juce::String::fromUTF8 (" из 1000): ")
                        + files[0].getFullPathName();
        EXPECT_TRUE (message.endsWith (kept)) << message;
        EXPECT_TRUE (message.startsWith (juce::String::fromUTF8 (byClearing ? "Чтение журнала прекращено: в журнале терминала теперь записей: 0, а читалась запись "
                                                                            : "Чтение журнала остановлено.")))
            << message;
        EXPECT_FALSE (page.stopButton->isEnabled());
        EXPECT_TRUE (page.progressLabel->getText().isEmpty());

        // Answers on their way when the read ended change nothing, and no request follows.
        pumpFor (300);
        const auto requestsAfterTheEnd = requestCount (terminal.simulator);
        pumpFor (4000); // past the time a lost answer is asked for again
        EXPECT_EQ (requestCount (terminal.simulator), requestsAfterTheEnd);
        EXPECT_EQ (session.lastJournalRead.size(), stored);
        EXPECT_EQ (fileText (files[0]), exportOfFirst (terminal.simulator.trace(), 1, stored));
    }
}

// "Только новые" after a read of records 1..40 reads 41..50 into a new dated file
// (record 40 asked for first, to see that it is still the same record, and
// written nowhere); once more, it says there is nothing new and makes no file.
TEST (LogbookWithSimulator, OnlyTheNewRecordsAfterAFirstRead)
{
    ScopedWorkingFolder folder;
    forgetEveryMark();
    SimulatedTerminal terminal (journalArguments ({}), journalPort);
    ASSERT_TRUE (terminal.simulator.start());
    auto& session = freshSession (false, journalPort);
    DispatcherThread dispatcher (session);
    Logbook page (session);

    ASSERT_TRUE (readRange (page, 1, 40, 20000));
    const auto firstRequests = requestCount (terminal.simulator);
    EXPECT_TRUE (page.newRecordsButton->isEnabled());
    page.newRecordsButton->triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return page.journalRead.reading(); }));
    ASSERT_TRUE (pumpUntil ([&] { return ! page.journalRead.reading(); }, 20000));

    const auto trace = terminal.simulator.trace();
    const auto requests = requestedRecords (trace);
    ASSERT_GT (requests.size(), firstRequests);
    EXPECT_EQ (requests[firstRequests], 40) << "the last record read is asked for first";
    const auto files = folder.logFiles();
    ASSERT_EQ (files.size(), 2);
    EXPECT_TRUE (saysReadDone (LogBar::getInstance()->message, files[1])) << LogBar::getInstance()->message;
    EXPECT_TRUE (LogBar::getInstance()->message.contains (juce::String::fromUTF8 ("; 10 записей за "))) << LogBar::getInstance()->message;
    EXPECT_EQ (fileText (files[1]), expectedExport (trace, 41, 50));
    expectKeptAndFileValues (session, files[1], trace, 41, 50);

    page.newRecordsButton->triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return LogBar::getInstance()->message.startsWith (juce::String::fromUTF8 ("Новых записей нет: последняя прочитанная запись 50 от ")); }))
        << LogBar::getInstance()->message;
    pumpFor (200);
    EXPECT_FALSE (page.journalRead.reading());
    EXPECT_EQ (folder.logFiles().size(), 2);
}

// The terminal restarted with another journal since the last read: its record 50
// has another time stamp. "Только новые" says so, makes no file, and offers the
// whole journal; "Применить!" reads all 60 records.
TEST (LogbookWithSimulator, OnlyTheNewRecordsOfAJournalBegunAgainOffersTheWholeJournal)
{
    ScopedWorkingFolder folder;
    forgetEveryMark();
    SimulatedTerminal terminal (journalArguments ({}), journalPort);
    ASSERT_TRUE (terminal.simulator.start());
    auto& session = freshSession (false, journalPort);
    DispatcherThread dispatcher (session);
    Logbook page (session);
    ASSERT_TRUE (readRange (page, 1, 50, 20000));
    ASSERT_EQ (folder.logFiles().size(), 1);

    terminal.simulator.stop();
    auto restarted = terminal.another (journalArguments ({}, 60), journalPort);
    ASSERT_TRUE (restarted.start());
    session.choosePort (journalPort); // the user opens the port again
    // Between reads the page's thread rests until the window routes it an image: here the test does.
    ASSERT_TRUE (pumpUntil (
        [&] {
            page.statusImageRouted();
            return page.recordCount == 60;
        },
        20000));

    juce::String saidBeforeTheQuestion;
    ModalAnswerer answerer ([&] (juce::AlertWindow& w) {
        saidBeforeTheQuestion = LogBar::getInstance()->message;
        w.exitModalState (1);
    });
    page.newRecordsButton->triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return answerer.answered; }, 20000)) << LogBar::getInstance()->message;
    EXPECT_EQ (answerer.seenTitle, juce::String::fromUTF8 ("Журнал начат заново"));
    EXPECT_TRUE (saidBeforeTheQuestion.startsWith (juce::String::fromUTF8 ("Журнал терминала начат заново после прошлого чтения: запись 50 теперь от ")))
        << saidBeforeTheQuestion;
    ASSERT_TRUE (pumpUntil ([&] { return page.journalRead.reading(); }));
    ASSERT_TRUE (pumpUntil ([&] { return ! page.journalRead.reading(); }, 30000));

    const auto trace = restarted.trace();
    EXPECT_EQ (requestedRecords (trace).front(), 50) << "record 50 is asked for first to see whether it is the same";
    const auto files = folder.logFiles();
    ASSERT_EQ (files.size(), 2) << "the check made no file of its own";
    EXPECT_TRUE (saysReadDone (LogBar::getInstance()->message, files[1])) << LogBar::getInstance()->message;
    EXPECT_EQ (fileText (files[1]), expectedExport (trace, 1, 60));
    expectKeptAndFileValues (session, files[1], trace, 1, 60);
}

// The read as the program does it, driven by the window's frame dispatcher (each
// answer's next request leaves from the drain that brought it), against each way
// the terminal and the adapter hold answers up: the file is whole, in order and
// byte for byte the export of the terminal's records.
TEST (LogbookWithSimulator, ReadsThroughTheDispatcherWhateverHoldsTheAnswersUp)
{
    const struct
    {
        const char* name;
        std::vector<std::string> timing;
    } cases[] {
        { "answers lost", { "--lose-answers", "0.05", "--answer-latency", "1" } },
        { "a queue of one request", { "--queue", "1", "--answer-latency", "2", "--adapter-latency", "16" } },
        { "answer and adapter latency", { "--answer-latency", "3", "--adapter-latency", "16" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ScopedWorkingFolder folder;
        SimulatedTerminal terminal (journalArguments (c.timing), journalPort);
        ASSERT_TRUE (terminal.simulator.start());
        auto& session = freshSession (false, journalPort);
        ContentComponent content (session);
        content.currentPage = std::make_unique<Logbook> (session);
        auto& page = dynamic_cast<Logbook&> (*content.currentPage);

        const auto started = juce::Time::getMillisecondCounter();
        ASSERT_TRUE (readRange (page, 1, 50, 60000));
        const auto tookMs = juce::Time::getMillisecondCounter() - started;
        EXPECT_FALSE (session.drainWake.following()) << "the dispatcher rests again after the read";

        const auto trace = terminal.simulator.trace();
        const auto files = folder.logFiles();
        ASSERT_EQ (files.size(), 1);
        EXPECT_TRUE (saysReadDone (LogBar::getInstance()->message, files[0])) << LogBar::getInstance()->message;
        EXPECT_EQ (fileText (files[0]), expectedExport (trace, 1, 50));
        expectKeptAndFileValues (session, files[0], trace, 1, 50);
        std::printf ("%s: 50 records in %u ms, %zu requests\n", c.name, static_cast<unsigned> (tookMs), requestedRecords (trace).size());
        content.currentPage.reset();
    }
}
