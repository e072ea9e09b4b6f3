// The Logbook page against the terminal simulator over a pseudo-terminal: the
// page's own thread reads, a dispatcher thread cuts the frames, the simulator's
// trace shows what went over the line.
#include "journal/JournalValuesSupport.h"
#include "LogbookTestSupport.h"

#include "app/LogBar.h"
#include "app/MainWindow.h"
#include "journal/JournalExportReader.h"
#include "journal/JournalText.h"
#include "pages/Logbook.h"
#include "support/DispatcherThread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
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
        numberedInFile.recordNumber = static_cast<uint32_t> (i + 1);
        EXPECT_EQ (differences (read.records[i], numberedInFile), "") << "record " << i;
    }
}

std::string fileText (const juce::File& file)
{
    juce::MemoryBlock data;
    file.loadFileAsData (data);
    return data.toString().toStdString();
}

// The simulator's journal of 50 records, read on COM3.
constexpr int journalPort = 3;
std::vector<std::string> journalArguments (std::vector<std::string> faults)
{
    std::vector<std::string> arguments { "--journal", "50", "--journal-interval", "0", "--steady", "--rate", "20" };
    arguments.insert (arguments.end(), faults.begin(), faults.end());
    return arguments;
}

// Starts a read of first..last once the page knows the journal, and waits for its end.
bool readRange (Logbook& page, int first, int last, int timeoutMs)
{
    if (! pumpUntil ([&] { return page.recordCount == 50; }))
        return false;
    page.toSlider->setValue (last, juce::sendNotificationSync);
    page.fromSlider->setValue (first, juce::sendNotificationSync);
    page.readButton->triggerClick();
    if (! pumpUntil ([&] { return page.journalRead.reading(); }, 10000))
        return false;
    return pumpUntil ([&] { return ! page.journalRead.reading(); }, timeoutMs);
}

// The status bar after a read: the text and the file's full path.
juce::String doneMessage (const juce::File& file)
{
    return juce::String::fromUTF8 ("Журнал успешно выгружен в файл! ") + file.getFullPathName();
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
    EXPECT_EQ (LogBar::getInstance()->message, doneMessage (files[0]));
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
    EXPECT_EQ (LogBar::getInstance()->message, doneMessage (files[0]));
    EXPECT_EQ (fileText (files[0]), expectedExport (trace, 1, 50));
    expectKeptAndFileValues (session, files[0], trace, 1, 50);
    std::printf ("50 records with faults: %u ms, %zu requests, %ld unanswered, %ld wrong numbers\n",
                 static_cast<unsigned> (tookMs), requests.size(), static_cast<long> (unanswered), static_cast<long> (wrongCount));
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
        EXPECT_EQ (LogBar::getInstance()->message, doneMessage (files[0]));
        EXPECT_EQ (fileText (files[0]), expectedExport (trace, 1, 50));
        expectKeptAndFileValues (session, files[0], trace, 1, 50);
        std::printf ("%s: 50 records in %u ms, %zu requests\n", c.name, static_cast<unsigned> (tookMs), requestedRecords (trace).size());
        content.currentPage.reset();
    }
}
