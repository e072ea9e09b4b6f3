// zet-cli history and report on a history the real store wrote into the
// settings folder the configurator uses: the entries as text lines and JSON,
// newest first, through the days asked for; the report with its parties, the
// image of the simulator and the changes; the command lines refused.
#include "CliRun.h"

#include "cli/ExitCodes.h"
#include "cli/HistoryCommands.h"
#include "history/CommissioningReport.h"
#include "history/HistoryStore.h"
#include "platform/SettingsFolder.h"
#include "support/MoscowTime.h"
#include "support/ScratchFolder.h"
#include "support/Simulator.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

using namespace zet::test;
namespace fs = std::filesystem;

namespace
{
// Makes an entry with the same account, computer, port and version each time. `time` and `timeMs`
// must name the same instant, as nothing here derives one from the other: 10:00 at +03:00 on
// 30.12.2026 is 1'798'614'000'000 ms. The program is left unset and comes out as an empty string.
history::Entry entry (const std::string& id, const std::string& time, int64_t timeMs, const std::string& command, std::vector<int> platforms,
                      std::vector<history::Value> sent)
{
    history::Entry e;
    e.id = id;
    e.time = time;
    e.timeMs = timeMs;
    e.account = "ivanov";
    e.computer = "LAB-7";
    e.admin = true;
    e.comPort = 5;
    e.terminalVersion = "ZET-SIM 1.0";
    e.command = command;
    e.platforms = std::move (platforms);
    e.sent = std::move (sent);
    return e;
}

// Reads the bytes unchanged. A file that is missing gives an empty string, so the searches below
// then fail on their own checks.
std::string fileText (const std::string& path)
{
    std::ifstream in (path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Three changes over two months in the configurator's history folder (Moscow time).
class HistoryCommands : public ::testing::Test
{
protected:
    // Begins from an empty history, as the folder is the one of the settings and outlasts a single
    // test. An ASSERT that fails here keeps the test body from running.
    void SetUp() override
    {
        std::error_code ignored;
        fs::remove_all (history::Store::defaultFolder(), ignored);
        // The remembered site and customer go too, or the second report could find parties left by
        // an earlier run.
        fs::remove (report::siteMemoryPath (zet::userSettingsFolder()), ignored);
        history::Store store (history::Store::defaultFolder());
        const auto calibration = entry ("c1", "2026-12-30T10:00:00.000+03:00", 1'798'614'000'000, "CalibrateZero", { 2 }, {});
        // The value carries both the text shown to the user and the raw grams, 20,000 кг and
        // 20000, for platform 7.
        const auto mass = entry ("m1", "2027-01-02T07:30:00.000+03:00", 1'798'864'200'000, "SetControlMass", { 7 },
                                 { { 7, "controlMass", "20,000 кг", 20000 } });
        const auto clock = entry ("k1", "2027-01-03T09:00:00.000+03:00", 1'798'956'000'000, "SyncTime", {}, {});
        // Stored from oldest to newest, so the order "newest first" has to come from the command.
        for (const auto& e : { calibration, mass, clock })
            ASSERT_TRUE (store.append (e)) << store.lastError();
        // The clock change gets no completion and therefore stays pending. The others are tied to
        // their entry by its id, with a millisecond time 900 ms after the sending.
        for (const auto* e : { &calibration, &mass })
            ASSERT_TRUE (store.append (history::Completion { e->id, history::Outcome::confirmed, e->time, e->timeMs + 900, e->sent }, e->timeMs))
                << store.lastError();
    }
    // Only makes the path and no file, which matters since a report refuses a name already taken.
    std::string out (const std::string& name) const { return (scratch.path / name).string(); }

    // A member, so that it holds from before SetUp until after the test body; the days and times
    // expected below are Moscow ones.
    MoscowTime moscow;
    const ScratchFolder scratch { "zet-cli-history" };
};
} // namespace

TEST (CommandLineDays, AsThePageTakesThemOrAsIso)
{
    // The ordinal is year, month and day in one number: 2.1.2027 is 20270102. February 2027 has 28
    // days, so the 30th and the 31st are refused and not carried over into March.
    const struct
    {
        const char* text;
        int ordinal; // 0: refused
    } cases[] { { "02.01.2027", 20270102 }, { "2.1.2027", 20270102 }, { "2027-01-02", 20270102 }, { "2027-02-30", 0 }, { "31.02.2027", 0 }, { "", 0 }, { "yesterday", 0 } };
    for (const auto& c : cases)
    {
        const auto day = cli::parseCommandLineDay (c.text);
        EXPECT_EQ (day ? day->ordinal() : 0, c.ordinal) << c.text;
    }
}

TEST_F (HistoryCommands, TextLinesAndJsonNewestFirstThroughTheDaysAsked)
{
    const auto json = runCli ({ "history", "--json" });
    ASSERT_EQ (json.status, cli::exitcode::done) << json.err;
    EXPECT_EQ (json.err, "");
    const auto entries = nlohmann::json::parse (json.out);
    ASSERT_EQ (entries.size(), 3u);
    EXPECT_EQ (entries[0]["command"], "SyncTime");
    // No completion was stored for the clock change, hence "pending" and a null time of decision.
    EXPECT_EQ (entries[0]["outcome"], "pending");
    EXPECT_TRUE (entries[0]["decidedAt"].is_null());
    const auto& mass = entries[1];
    // The time is the stored text with its zone, where the text lines show day.month.year without
    // one.
    EXPECT_EQ (mass["time"], "2027-01-02T07:30:00.000+03:00");
    EXPECT_EQ (mass["title"], "Контрольная масса");
    EXPECT_EQ (mass["platforms"], nlohmann::json::array ({ 7 }));
    EXPECT_EQ (mass["sent"][0]["name"], "controlMass");
    EXPECT_EQ (mass["sent"][0]["text"], "20,000 кг");
    EXPECT_EQ (mass["sent"][0]["raw"], 20000);
    EXPECT_EQ (mass["outcome"], "confirmed");
    EXPECT_EQ (mass["outcomeText"], "подтверждено");
    EXPECT_EQ (mass["account"], "ivanov");
    EXPECT_EQ (mass["com"], 5);
    EXPECT_EQ (mass["program"], "");
    EXPECT_EQ (entries[2]["command"], "CalibrateZero");

    // The two ways to write a day may be mixed in one command line. Both ends belong to the
    // period: --to 02.01.2027 still holds the change of 07:30 that day. A period without changes
    // gives no lines, yet the run succeeds.
    const struct
    {
        std::vector<std::string> days;
        std::vector<std::string> firstFields; // of each line, in order
    } cases[] {
        { {}, { "03.01.2027 09:00:00", "02.01.2027 07:30:00", "30.12.2026 10:00:00" } },
        { { "--from", "2027-01-02", "--to", "02.01.2027" }, { "02.01.2027 07:30:00" } },
        { { "--to", "31.12.2026" }, { "30.12.2026 10:00:00" } },
        { { "--from", "04.01.2027" }, {} },
    };
    for (const auto& c : cases)
    {
        std::vector<std::string> words { "history" };
        words.insert (words.end(), c.days.begin(), c.days.end());
        const auto run = runCli (words);
        ASSERT_EQ (run.status, cli::exitcode::done) << run.err;
        std::vector<std::string> firstFields;
        std::istringstream lines (run.out);
        for (std::string line; std::getline (lines, line);)
        {
            // Five tabs are six fields, in empty ones too: the clock change has no platforms and
            // must still keep its columns.
            EXPECT_EQ (std::count (line.begin(), line.end(), '\t'), 5) << line;
            firstFields.push_back (line.substr (0, line.find ('\t')));
        }
        EXPECT_EQ (firstFields, c.firstFields) << run.out;
    }
    const auto massLine = runCli ({ "history", "--from", "02.01.2027", "--to", "02.01.2027" }).out;
    // The full line pins the order of the fields: time, title, platforms, values sent, outcome,
    // account.
    EXPECT_EQ (massLine, "02.01.2027 07:30:00\tКонтрольная масса\t07\tВП 07: контрольная масса 20,000 кг\tподтверждено\tivanov\n");
}

TEST_F (HistoryCommands, TheReportHoldsThePartiesTheImageAndTheChanges)
{
    // Declared before the run, which finds this terminal as COM1 because runCli works in this
    // process and its port map.
    SimulatedTerminal terminal ({ "--rate", "20" });
    ASSERT_TRUE (terminal.simulator.start());
    const auto first = out ("first.html");
    const auto run = runCli ({ "report", "COM1", "--out", first, "--site", "Элеватор <№2>", "--customer", "ООО «Зерно» & Ко", "--from",
                               "2027-01-01" });
    ASSERT_EQ (run.status, cli::exitcode::done) << run.err;
    EXPECT_EQ (run.out, "Протокол наладки сохранён в файл " + first + "\n");
    EXPECT_EQ (run.err, "");
    const auto html = fileText (first);
    // The names typed hold <, > and &, which must be escaped in the HTML, while the guillemets
    // stay as they are.
    for (const char* part : { "Элеватор &lt;№2&gt;", "ООО «Зерно» &amp; Ко", "ZET-SIM", "COM1", "Контрольная масса", "20,000 кг", "01.01.2027" })
        EXPECT_NE (html.find (part), std::string::npos) << part;
    EXPECT_NE (html.find ("Синхронизация"), std::string::npos) << "the change of 3.1 is in the report's period";

    // The parties typed are remembered: the next report of the last site has them.
    const auto second = out ("second.html");
    // No port and no names this time: the report is made without a terminal, and the customer can
    // only come from what the first run remembered.
    ASSERT_EQ (runCli ({ "report", "--out", second }).status, cli::exitcode::done);
    EXPECT_NE (fileText (second).find ("ООО «Зерно» &amp; Ко"), std::string::npos);
}

TEST_F (HistoryCommands, RefusesBadDaysAndFilesThatExist)
{
    const auto taken = out ("taken.html");
    std::ofstream (taken) << "keep me";
    // Three statuses are told apart: the arguments, the file that cannot be written and the port.
    // The row with the taken file names no port, so the file alone stops it.
    const struct
    {
        std::vector<std::string> words;
        int status;
        std::string says;
    } cases[] {
        { { "history", "--from", "31.02.2027" }, cli::exitcode::badArguments, "31.02.2027 is no day" },
        { { "history", "--from", "2027-01-03", "--to", "2027-01-02" }, cli::exitcode::badArguments, "--from is past --to" },
        { { "report", "--out", out ("a.html"), "--to", "tomorrow" }, cli::exitcode::badArguments, "tomorrow is no day" },
        { { "report" }, cli::exitcode::badArguments, "--out FILE.html is needed" },
        { { "report", "--out", taken }, cli::exitcode::fileNotWritten, taken + ": файл с таким именем уже есть" },
        { { "report", "COM9", "--out", out ("a.html") }, cli::exitcode::portTrouble, "COM9: порта нет" },
    };
    // Keeps the port lookup within the test, so COM9 is missing whatever the machine has.
    const PortSandbox sandbox;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.says);
        const auto run = runCli (c.words);
        EXPECT_EQ (run.status, c.status) << run.err;
        EXPECT_EQ (run.out, "");
        EXPECT_NE (run.err.find (c.says), std::string::npos) << run.err;
        EXPECT_EQ (std::count (run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        // Two rows name a.html, and neither a bad day nor a missing port may leave a file behind.
        // Checking after each row shows which one did.
        EXPECT_FALSE (fs::exists (out ("a.html")));
    }
    EXPECT_EQ (fileText (taken), "keep me");
}
