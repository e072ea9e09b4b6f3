// What an export file may cost: the records kept compactly and no more of them
// than the bound, whatever the file holds, and a file that does not begin as an
// export refused from its start.
#include "JournalValuesSupport.h"
#include "journal/CompactJournal.h"
#include "journal/JournalExportReader.h"
#include "support/ChildTest.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <signal.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

using namespace zet::test;

namespace
{
// A sanitizer reserves more address space than RLIMIT_AS can allow, so under one
// the child's memory is bounded by the sanitizer's own limit on resident memory
// (the variable of its options, with the quarantine of AddressSanitizer kept small).
#if defined(__SANITIZE_ADDRESS__)
const char* const sanitizerOptionsVariable = "ASAN_OPTIONS";
const char* const sanitizerLimits = ":hard_rss_limit_mb=900:quarantine_size_mb=16";
#elif defined(__SANITIZE_THREAD__)
const char* const sanitizerOptionsVariable = "TSAN_OPTIONS";
const char* const sanitizerLimits = ":hard_rss_limit_mb=900";
#else
const char* const sanitizerOptionsVariable = nullptr;
const char* const sanitizerLimits = "";
#endif

juce::File fileOf (const std::filesystem::path& path)
{
    return juce::File (juce::String::fromUTF8 (path.string().c_str()));
}

juce::File writtenFile (const std::filesystem::path& path, const std::string& text)
{
    std::ofstream (path, std::ios::binary) << text;
    return fileOf (path);
}

// The exit status of a child, waited for no longer than the time-out (then it is killed: -1).
int exitStatusOf (pid_t child, std::chrono::seconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;)
    {
        int status = 0;
        const pid_t ended = ::waitpid (child, &status, WNOHANG);
        if (ended == child)
            return WIFEXITED (status) ? WEXITSTATUS (status) : -1;
        if (ended < 0 || std::chrono::steady_clock::now() > deadline)
        {
            ::kill (child, SIGKILL);
            ::waitpid (child, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }
}

// The time stamp lines of an export that has lost everything else: each one a record.
constexpr std::size_t stampLines = 3'000'000; // 60 MB; 2.3 GB as records of 776 bytes
const char* const stampLine = "2026-12-17 10:15:00\n";
} // namespace

// Every value reads back as it was added, also where a slot's CAN id, control
// mass or allowed deviation changes between records, in a fraction of the
// bytes the values take.
TEST (CompactJournal, KeepsEveryValueInAFractionOfTheBytes)
{
    std::vector<JournalRecordValues> records;
    const auto simulator = simulatorJournal (300);
    for (std::size_t i = 0; i < simulator.size(); ++i)
        records.push_back (expectedValues (simulator[i], static_cast<uint32_t> (i + 1)));
    records[100].platforms[0].canId = 0x777;           // one record's slot changed, then back
    records[200].platforms[5].controlMassGrams = -123; // from here on
    for (std::size_t i = 200; i < records.size(); ++i)
        records[i].platforms[5].controlMassGrams = -123;
    records[250].platforms[31] = { 0x31, 0x1F, true, -2'147'483'647 - 1, 255, 2'147'483'647, 4'294'967'295u };

    const CompactJournal journal (records);
    ASSERT_EQ (journal.size(), records.size());
    for (std::size_t i = 0; i < records.size(); ++i)
    {
        EXPECT_EQ (differences (journal[i], records[i]), "") << i;
        EXPECT_EQ (journal.timestamp (i), records[i].timestamp);
    }
    std::size_t read = 0;
    for (const auto& record : journal)
        EXPECT_EQ (differences (record, records[read++]), "");
    EXPECT_EQ (read, records.size());
    EXPECT_LE (journal.bytesUsed(), records.size() * 260) << "about 204 bytes a record, not " << sizeof (JournalRecordValues);

    // The first records let go, the others keep their values, also where a run began before them.
    CompactJournal later (records);
    for (const std::size_t count : { 0, 1, 99, 50, 60 })
    {
        const std::size_t before = records.size() - later.size();
        later.dropFirst (count);
        ASSERT_EQ (later.size(), records.size() - before - count);
        for (std::size_t i = 0; i < later.size(); ++i)
            ASSERT_EQ (differences (later[i], records[before + count + i]), "") << before + count + i;
    }
    later.dropFirst (later.size() + 1);
    EXPECT_TRUE (later.empty());
    later.add (records[7]);
    EXPECT_EQ (differences (later[0], records[7]), "");
}

// Beyond the bound records are counted, not kept; the ones kept are the file's
// last, whether the bound is reached once, twice or more.
TEST (JournalExportReader, KeepsRecordsUpToTheBoundAndCountsTheRest)
{
    const ScratchFolder scratch ("zet-journal-bound");
    const auto records = simulatorJournal (10);
    const auto file = writtenFile (scratch.path / "ten.log", exportText (records) + exportText (records));

    JournalExport read;
    juce::String error;
    JournalFileReading reading;
    std::atomic<int64_t> bytesRead { 0 };
    reading.bytesRead = &bytesRead;
    for (const std::size_t bound : { 0, 1, 3, 6, 7, 13, 19, 20, 50 })
    {
        SCOPED_TRACE (bound);
        reading.recordsToKeep = bound;
        ASSERT_TRUE (readJournalExportFile (file, read, error, reading)) << error;
        const std::size_t kept = std::min<std::size_t> (bound, 20);
        ASSERT_EQ (read.records.size(), kept);
        EXPECT_EQ (read.recordsLeftOut, 20 - kept);
        EXPECT_EQ (read.reads, 2u);
        for (std::size_t i = 0; i < kept; ++i)
        {
            const std::size_t inFile = 20 - kept + i;
            EXPECT_EQ (differences (read.records[i], expectedValues (records[inFile % 10], 0)), "") << i;
        }
        EXPECT_EQ (bytesRead.load(), file.getSize());
    }

    // Cancelled before its first piece, the read stops and says so.
    std::atomic<bool> cancelled { true };
    reading.cancelled = &cancelled;
    EXPECT_FALSE (readJournalExportFile (file, read, error, reading));
    EXPECT_EQ (error, journalReadCancelledText());
}

// A large file of anything else is refused from its start, at once; a file that
// begins as an export but has lost its legend is still read.
TEST (JournalExportReader, RefusesAFileThatDoesNotBeginAsAnExport)
{
    const ScratchFolder scratch ("zet-journal-bound");
    const auto path = scratch.path / "picture.log";
    {
        std::ofstream out (path, std::ios::binary);
        for (int i = 0; i < 100'000; ++i)
            out << "Запись;Время;ВП;" << i << "\r\n";
    }
    std::filesystem::resize_file (path, std::uintmax_t { 4 } << 30); // 4 GB, the rest a hole of zero bytes
    const auto started = std::chrono::steady_clock::now();
    JournalExport read;
    juce::String error;
    EXPECT_FALSE (readJournalExportFile (fileOf (path), read, error));
    EXPECT_LT (std::chrono::steady_clock::now() - started, std::chrono::seconds (1));
    EXPECT_EQ (error, juce::String::fromUTF8 ("это не файл журнала: в начале файла нет ни легенды, ни записей журнала: ")
                          + fileOf (path).getFullPathName());

    auto text = exportText (simulatorJournal (3));
    text = text.substr (text.find ("\r\n20") + 2); // the legend cut away
    ASSERT_TRUE (readJournalExportFile (writtenFile (scratch.path / "no legend.log", text), read, error)) << error;
    EXPECT_EQ (read.records.size(), 3u);
    ASSERT_TRUE (readJournalExportFile (writtenFile (scratch.path / "one stamp.log", "2026-12-17 10:15:00"), read, error)) << error;
    EXPECT_EQ (read.records.size(), 1u) << "a last line without its line end";
    EXPECT_TRUE (readJournalExportFile (writtenFile (scratch.path / "empty.log", ""), read, error)) << error;
    EXPECT_TRUE (read.records.empty());
}

// A file of millions of time stamp lines, read in a process whose memory is
// limited (its address space, or under the address sanitizer its resident
// memory): the reader keeps its bound of records and counts the others.
TEST (JournalExportReader, AFileOfMillionsOfRecordsStaysWithinTheMemoryBound)
{
    const ScratchFolder scratch ("zet-journal-bound");
    const auto path = scratch.path / "stamps.log";
    {
        std::string block;
        for (int i = 0; i < 10'000; ++i)
            block += stampLine;
        std::ofstream out (path, std::ios::binary);
        for (std::size_t i = 0; i < stampLines / 10'000; ++i)
            out << block;
        ASSERT_TRUE (out.good());
    }
    std::vector<std::string> variables { "ZET_JOURNAL_BOUND_FILE=" + path.string() };
    if (sanitizerOptionsVariable != nullptr)
    {
        const char* options = std::getenv (sanitizerOptionsVariable);
        variables.push_back (std::string (sanitizerOptionsVariable) + "=" + (options != nullptr ? options : "") + sanitizerLimits);
    }
    const pid_t child = startChildTest ("JournalExportBoundChild.DISABLED_ReadsTheFile", variables);
    ASSERT_GT (child, 0);
    EXPECT_EQ (exitStatusOf (child, std::chrono::seconds (120)), 0);
}

TEST (JournalExportBoundChild, DISABLED_ReadsTheFile)
{
    const char* path = std::getenv ("ZET_JOURNAL_BOUND_FILE");
    ASSERT_NE (path, nullptr);
    if (sanitizerOptionsVariable == nullptr)
    {
        const rlimit limit { rlim_t { 900 } << 20, rlim_t { 900 } << 20 };
        ASSERT_EQ (::setrlimit (RLIMIT_AS, &limit), 0);
    }
    JournalExport read;
    juce::String error;
    ASSERT_TRUE (readJournalExportFile (juce::File (juce::String::fromUTF8 (path)), read, error)) << error;
    EXPECT_EQ (read.records.size(), journalRecordsKeptAtMost);
    EXPECT_EQ (read.recordsLeftOut, stampLines - journalRecordsKeptAtMost);
    EXPECT_EQ (read.records.back().timestamp, 1'797'502'500u);
}
