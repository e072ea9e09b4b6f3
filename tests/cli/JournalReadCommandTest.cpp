// zet-cli journal read against the terminal simulator: the export file as the
// Logbook page writes it, the charts page's table and JSON lines, only the
// records added since the last read, and the command lines it refuses.
#include "CliRun.h"
#include "journal/JournalValuesSupport.h"

#include "cli/ExitCodes.h"
#include "cli/LinkDriver.h"
#include "journal/JournalCsv.h"
#include "journal/JournalExportReader.h"
#include "models/JournalReadMarks.h"
#include "platform/SteadyClock.h"
#include "support/Simulator.h"
#include "support/Wait.h"
#include "wire/ImageFields.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace zet::test;
namespace fs = std::filesystem;

namespace
{
// Only the test that needs a growing journal passes an interval; the others leave it at 0.
// journalArguments (10, 1) starts the simulator with ten records and adds one each second.
std::vector<std::string> journalArguments (int records, int intervalSeconds = 0)
{
    return { "--journal", std::to_string (records), "--journal-interval", std::to_string (intervalSeconds), "--steady", "--rate", "20" };
}

// The records first..last as the simulator sent them (each record's first answer).
std::vector<RecordBytes> sentRecords (const TraceLines& trace, int first, int last)
{
    std::vector<RecordBytes> records;
    const auto answers = TerminalSimulator::select (trace, "tx", JournalRecord);
    // Walking the numbers outside and the answers inside gives the records in number order,
    // whatever order the trace holds. The break keeps one answer for a record that was sent more
    // than once. A number with no answer is skipped, so the result can be shorter than asked, and
    // a caller that indexes it must check its size first.
    for (int number = first; number <= last; ++number)
        for (const auto& line : answers)
            if (line["record"].get<int>() == number)
            {
                const auto bytes = TerminalSimulator::bytesOf (line);
                RecordBytes record {};
                // The copy is bounded by the shorter side, so a short answer leaves the rest of
                // the record zero and a long one cannot run past its end.
                std::copy_n (bytes.begin(), std::min (bytes.size(), record.size()), record.begin());
                records.push_back (record);
                break;
            }
    return records;
}

// Read as binary, so that line ends and the byte order mark come through unchanged on every
// platform. A file that cannot be opened gives an empty string, which then fails the caller's
// comparison.
std::string fileText (const fs::path& path)
{
    std::ifstream in (path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Only text closed by the end mark counts as a line: "a\nb" split at "\n" gives just "a". A count
// of lines therefore also proves that the last one was ended.
std::vector<std::string> linesOf (const std::string& text, const std::string& end)
{
    std::vector<std::string> lines;
    for (std::size_t at = 0, next; (next = text.find (end, at)) != std::string::npos; at = next + end.size())
        lines.push_back (text.substr (at, next - at));
    return lines;
}

// Unlike linesOf, this keeps the piece after the last separator, so twelve semicolons give
// thirteen fields and empty fields are kept. Quotes are not understood: a semicolon inside a
// quoted value would split it.
std::vector<std::string> fieldsOf (const std::string& row)
{
    std::vector<std::string> fields;
    std::size_t at = 0;
    for (std::size_t next; (next = row.find (';', at)) != std::string::npos; at = next + 1)
        fields.push_back (row.substr (at, next - at));
    fields.push_back (row.substr (at));
    return fields;
}

// The marks lie at a default path outside the scratch folder, so they would carry over from one
// test to the next and change what --new reads. The error code keeps a failed removal from
// throwing.
void forgetEveryMark()
{
    std::error_code ignored;
    fs::remove (JournalReadMarks::defaultPath(), ignored);
}

// GoogleTest builds a new fixture object for each test, so each one has its own scratch member and
// starts with no marks.
class JournalReadCommand : public ::testing::Test
{
protected:
    void SetUp() override { forgetEveryMark(); }
    std::string out (const std::string& name) const { return (scratch.path / name).string(); }
    const ScratchFolder scratch { "zet-cli-journal" };
};
} // namespace

// Each form of the file holds records 3 to 5 as the terminal sent them.
TEST_F (JournalReadCommand, WritesTheExportTheTableOrJsonLines)
{
    SimulatedTerminal terminal (journalArguments (50));
    ASSERT_TRUE (terminal.simulator.start());
    // One terminal serves all three passes and its trace keeps growing, so the later passes are
    // still compared with the first answers sent. That holds only while the terminal gives the
    // same bytes for a record each time.
    for (const std::string format : { "log", "csv", "jsonl" })
    {
        SCOPED_TRACE (format);
        const auto path = out ("records." + format);
        const auto run = runCli ({ "journal", "read", "COM1", "--from", "3", "--to", "5", "--out", path, "--format", format });
        ASSERT_EQ (run.status, cli::exitcode::done) << run.err;
        // With --out the closing message goes to standard error and standard output stays empty.
        // The text compared below stops before the time taken, which differs from run to run.
        EXPECT_EQ (run.out, "");
        EXPECT_NE (run.err.find ("Журнал успешно выгружен в файл! " + path + "; 3 записи за "), std::string::npos) << run.err;
        const auto records = sentRecords (terminal.simulator.trace(), 3, 5);
        ASSERT_EQ (records.size(), 3u);
        const auto text = fileText (path);
        if (format == "log")
        {
            // The Logbook page's export file of the same records, byte for byte.
            EXPECT_EQ (text, exportText (records));
            continue;
        }
        if (format == "csv")
        {
            ASSERT_EQ (text.substr (0, 3), "\xEF\xBB\xBF");
            const auto rows = linesOf (text, "\r\n");
            // One header and a row for each of the 32 platforms of three records: 97 rows.
            ASSERT_EQ (rows.size(), 1u + 3u * 32u);
            // linesOf leaves the byte order mark in the first row, so this equality holds only if
            // journalCsvHeader() carries both the mark and the line end.
            EXPECT_EQ (rows[0] + "\r\n", journalCsvHeader());
            for (std::size_t r = 1; r < rows.size(); ++r)
            {
                const auto fields = fieldsOf (rows[r]);
                ASSERT_EQ (fields.size(), 13u) << rows[r];
                // Row 0 is the header, hence r - 1. Row 33 gives record 1, platform 0, which the
                // file shows as record 4, platform 1; row 96 gives record 5, platform 32.
                const std::size_t record = (r - 1) / 32, platform = (r - 1) % 32;
                const auto values = expectedValues (records[record], static_cast<uint32_t> (3 + record));
                EXPECT_EQ (fields[0], std::to_string (3 + record));
                EXPECT_EQ (fields[2], std::to_string (platform + 1));
                EXPECT_EQ (fields[3], canIdHex (values.platforms[platform].canId));
            }
            continue;
        }
        const auto lines = linesOf (text, "\n");
        ASSERT_EQ (lines.size(), 3u);
        for (std::size_t record = 0; record < lines.size(); ++record)
        {
            const auto parsed = nlohmann::json::parse (lines[record]);
            const auto values = expectedValues (records[record], static_cast<uint32_t> (3 + record));
            EXPECT_EQ (parsed["record"], 3 + record);
            ASSERT_EQ (parsed["platforms"].size(), 32u);
            for (std::size_t p = 0; p < 32; ++p)
            {
                const auto& platform = parsed["platforms"][p];
                const auto& expected = values.platforms[p];
                EXPECT_EQ (platform["canId"], expected.canId);
                // A platform whose mass is not known must say so with a false link and a null
                // mass, never with a zero that reads like a weight. Known grams are written as
                // kilograms: 20125 becomes 20.125.
                EXPECT_EQ (platform["link"], expected.massKnown);
                if (expected.massKnown)
                    EXPECT_DOUBLE_EQ (platform["currentMass"].get<double>(), expected.massGrams / 1000.0);
                else
                    EXPECT_TRUE (platform["currentMass"].is_null());
            }
        }
    }
}

// --new reads every record the first time, then only those added since.
TEST_F (JournalReadCommand, OnlyTheRecordsAddedSinceTheLastRead)
{
    SimulatedTerminal terminal (journalArguments (10, 1));
    ASSERT_TRUE (terminal.simulator.start());
    const auto first = runCli ({ "journal", "read", "COM1", "--new", "--out", out ("first.log") });
    ASSERT_EQ (first.status, cli::exitcode::done) << first.err;
    // SetUp removed the marks, so --new has nothing to start from and must say that it reads all
    // the records.
    EXPECT_NE (first.err.find ("читаются все записи"), std::string::npos) << first.err;
    JournalExport firstRead;
    juce::String error;
    ASSERT_TRUE (readJournalExportFile (juce::File (out ("first.log")), firstRead, error)) << error;
    // The count comes from the file, not from the ten asked for, because the journal may grow
    // while the first read is still running.
    const auto known = static_cast<int> (firstRead.records.size());
    ASSERT_GE (known, 10);

    {
        // The terminal records one more each second: wait for two more.
        Settings session;
        // This session watches the same COM1 that runCli uses. The braces end the driver and the
        // session before the next command opens the port.
        cli::LinkDriver driver (session);
        ASSERT_TRUE (driver.open (1)) << driver.failureText();
        // There is no image until the first valid one arrives, so the condition checks for it
        // before reading the record count. The deadline keeps a silent terminal from hanging the
        // test.
        ASSERT_TRUE (driver.runUntil (
            [&] { return driver.lastValidImage() && journalSettingsOf (*driver.lastValidImage()).recordCount >= known + 2; },
            zet::steadyMilliseconds() + patientMs));
    }
    const auto added = runCli ({ "journal", "read", "COM1", "--new", "--out", out ("added.log") });
    ASSERT_EQ (added.status, cli::exitcode::done) << added.err;
    JournalExport addedRead;
    ASSERT_TRUE (readJournalExportFile (juce::File (out ("added.log")), addedRead, error)) << error;
    // More records may be added between the wait and the read, so two is the least, not the exact
    // number.
    const auto count = static_cast<int> (addedRead.records.size());
    ASSERT_GE (count, 2);
    // If the first read ended at record 10 and two were added, the file must hold exactly 11 and
    // 12. A record read twice or left out fails here.
    EXPECT_EQ (fileText (out ("added.log")), exportText (sentRecords (terminal.simulator.trace(), known + 1, known + count)));
}

// Ctrl+C is the page's "Остановить": the file keeps the records read, whole.
TEST_F (JournalReadCommand, CtrlCStopsTheReadAndTheFileKeepsWhatWasRead)
{
    auto arguments = journalArguments (5000);
    arguments.insert (arguments.end(), { "--journal-limit", "5000" });
    SimulatedTerminal terminal (arguments);
    ASSERT_TRUE (terminal.simulator.start());
    const auto path = out ("stopped.log");
    // The size of an export with no records. A file 4000 bytes larger than this must already hold
    // record text, not just the legend.
    const auto legend = exportText ({}).size();
    // Records in the file: the read is under way, its handler in place.
    std::thread interrupter ([&] {
        std::error_code ignored;
        // The signal goes to the test's own process, so it must not come before the command has
        // set its handler: by default SIGINT ends the process. If the file never grows, no signal
        // is sent.
        if (waitUntil ([&] { return fs::exists (path) && fs::file_size (path, ignored) > legend + 4000; }))
            ::kill (::getpid(), SIGINT);
    });
    const auto run = runCli ({ "journal", "read", "COM1", "--from", "1", "--to", "5000", "--out", path });
    // Joined before the first ASSERT, because a failing ASSERT returns from the test and
    // destroying a thread that is still joinable ends the process. The thread also uses path and
    // legend by reference.
    interrupter.join();
    EXPECT_EQ (run.status, cli::exitcode::notConfirmed) << run.err;
    EXPECT_NE (run.err.find ("zet-cli: Чтение журнала остановлено. Файл сохранён (записей: "), std::string::npos) << run.err;
    JournalExport kept;
    juce::String error;
    // The reader must accept the whole file, so a record cut off in the middle would show up here.
    ASSERT_TRUE (readJournalExportFile (juce::File (path), kept, error)) << error;
    const auto count = static_cast<int> (kept.records.size());
    EXPECT_GT (count, 0);
    EXPECT_LT (count, 5000);
    EXPECT_NE (run.err.find ("(записей: " + std::to_string (count) + " из 5000)"), std::string::npos) << run.err;
    // The terminal may have sent records that did not reach the file before the stop, so the trace
    // is cut to the count found in the file.
    EXPECT_EQ (fileText (path), exportText (sentRecords (terminal.simulator.trace(), 1, count)));
}

// A journal shorter than the terminal's mark: nothing is read, the file is not made.
TEST_F (JournalReadCommand, AJournalBegunAgainIsSaidAndReadsNothing)
{
    SimulatedTerminal terminal (journalArguments (5));
    ASSERT_TRUE (terminal.simulator.start());
    {
        Settings session;
        cli::LinkDriver driver (session);
        ASSERT_TRUE (driver.open (1)) << driver.failureText();
        const auto image = driver.waitForValidImage (zet::steadyMilliseconds() + patientMs);
        ASSERT_TRUE (image);
        JournalReadMarks marks (JournalReadMarks::defaultPath());
        std::string why;
        // The mark is stored under the version and adapter taken from the live session, so that
        // the command finds it as this terminal's. It stands at record 40 while the journal holds
        // only 5.
        ASSERT_TRUE (marks.remember ({ terminalVersionText (*image), session.chosenPortAdapter() }, { 40, 1'700'000'000 }, why)) << why;
    }
    const auto run = runCli ({ "journal", "read", "COM1", "--new", "--out", out ("again.log") });
    EXPECT_EQ (run.status, cli::exitcode::journalBegunAgain) << run.err;
    EXPECT_NE (run.err.find ("журнал очищен или начат заново"), std::string::npos) << run.err;
    EXPECT_EQ (std::count (run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_FALSE (fs::exists (out ("again.log")));
}

// Each refusal must give its own exit status and a single line on standard error, print nothing on
// standard output and create no file.
TEST_F (JournalReadCommand, RefusesWhatItCannotDoAndLeavesFilesAlone)
{
    SimulatedTerminal terminal (journalArguments (20));
    ASSERT_TRUE (terminal.simulator.start());
    const auto taken = out ("taken.log");
    // The temporary stream closes at the end of this statement, so the text is on disk before any
    // command runs.
    std::ofstream (taken) << "keep me";
    // The journal holds 20 records, so --to 21 is the first number past its end. The cases can
    // share the name a.log because none of them may create it, which the loop checks after each
    // run.
    const struct
    {
        std::vector<std::string> words;
        int status;
        std::string says;
    } cases[] {
        { { "COM1", "--from", "5", "--to", "2", "--out", out ("a.log") }, cli::exitcode::badArguments, "--from is past --to" },
        { { "COM1", "--from", "0", "--to", "2", "--out", out ("a.log") }, cli::exitcode::badArguments, "from 1 to 65535" },
        { { "COM1", "--from", "1", "--to", "21", "--out", out ("a.log") }, cli::exitcode::badArguments, "holds 20 records" },
        { { "COM1", "--new", "--from", "1", "--out", out ("a.log") }, cli::exitcode::badArguments, "no --from or --to" },
        { { "COM1", "--from", "1", "--to", "2" }, cli::exitcode::badArguments, "--out FILE is needed" },
        { { "COM1", "--from", "1", "--to", "2", "--out", out ("a.log"), "--format", "xml" }, cli::exitcode::badArguments, "unknown format xml" },
        { { "COM1", "--from", "1", "--to", "2", "--out", taken }, cli::exitcode::fileNotWritten, taken + ": файл с таким именем уже есть" },
        { { "COM9", "--from", "1", "--to", "2", "--out", out ("a.log") }, cli::exitcode::portTrouble, "COM9: порта нет" },
    };
    for (const auto& c : cases)
    {
        std::vector<std::string> words { "journal", "read" };
        words.insert (words.end(), c.words.begin(), c.words.end());
        SCOPED_TRACE (c.says);
        const auto run = runCli (words);
        EXPECT_EQ (run.status, c.status) << run.err;
        EXPECT_EQ (run.out, "");
        // rfind with position 0 looks only at the start, so the line must begin with the program's
        // name.
        EXPECT_EQ (run.err.rfind ("zet-cli: ", 0), 0u) << run.err;
        EXPECT_NE (run.err.find (c.says), std::string::npos) << run.err;
        EXPECT_EQ (std::count (run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_FALSE (fs::exists (out ("a.log")));
    }
    EXPECT_EQ (fileText (taken), "keep me");
}
