// zet-cli's commands end to end: the real program run as a child process against
// the terminal simulator on a pseudo-terminal (CliFolder.h).
#include "history/History.h"
#include "link/LinkPort.h"
#include "serial/PortMap.h"
#include "wire/Protocol.h"
#include "CliFolder.h"
#include "support/Wait.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using zet::test::CliFolder;
using zet::test::contentsOf;
using zet::test::TerminalSimulator;

namespace
{
// The number form of the port that the command lines below spell as COM4. The two must stay the
// same port: the busy-port test opens this number and expects the program to find COM4 held.
constexpr int simulatorPort = CliFolder::simulatorPort;
const std::string accessCode = CliFolder::accessCode;

// Counts line ends, not lines: "a\nb" gives 1, and text without a final newline gives one less
// than it shows. A check for 1 therefore also demands that the message ends its line.
std::size_t linesOf (const std::string& text)
{
    return static_cast<std::size_t> (std::count (text.begin(), text.end(), '\n'));
}

// Counts the commands of one type that reached the simulator. The trace builds up over the
// simulator's run, so a test that runs the program several times gets the sum, and a 0 checked
// between two runs is what ties a later 32 to the second one.
std::size_t commandsReceived (const TerminalSimulator& simulator, int type)
{
    return TerminalSimulator::select (simulator.trace(), "rx", type).size();
}

// The table of the simulator's start, read back by the program into `name`, with cell 2's control mass changed.
std::string changedTable (const CliFolder& folder, const std::string& name)
{
    // `name` must be new in the scratch folder on each call, because "table read" refuses to
    // replace a file. That is why the test with two simulators passes two names.
    const auto read = folder.run ({ "table", "read", "COM4", "--out", folder.scratch.file (name) });
    // EXPECT and not ASSERT, since ASSERT returns without a value and this function has to return
    // a path.
    EXPECT_EQ (read.status, 0) << read.err;
    auto table = nlohmann::json::parse (contentsOf (folder.scratch.file (name)));
    // Platforms are keyed by the cell number as text and weights are whole grams: 20000 is the 20
    // kg of cell 2. The check also guards the tests below, which need the 25000 to be a real
    // difference from the terminal's table.
    EXPECT_EQ (table["Platforms"]["2"]["weight"], 20000);
    table["Platforms"]["2"]["weight"] = 25000;
    const auto changed = folder.scratch.file ("changed.wp");
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the program is given its path. A second call in the same folder simply overwrites
    // changed.wp.
    std::ofstream (changed) << table.dump (4);
    return changed;
}
} // namespace

// Starts a simulator with known journal settings and loads, then compares the JSON image field by
// field. The text form and the port list are only sampled afterwards, against the same running
// simulator.
TEST (CliCommands, StatusAsJsonIsTheSimulatorsImage)
{
    const CliFolder folder;
    auto simulator = folder.simulator ({ "--journal", "5", "--journal-interval", "600", "--journal-threshold", "250", "--steady" });
    ASSERT_TRUE (simulator.start());
    const auto status = folder.run ({ "status", "COM4", "--json" });
    // Stops here on failure, because parsing an empty or broken output would throw and hide the
    // program's own message.
    ASSERT_EQ (status.status, 0) << status.err;
    EXPECT_EQ (status.err, "");
    EXPECT_EQ (linesOf (status.out), 1u) << "one JSON object";
    const auto image = nlohmann::json::parse (status.out);
    EXPECT_EQ (image["version"], "ZET-SIM 1.0");
    // The clock moves on, so only its form is checked. regex_match takes the whole string: a
    // fraction of a second or a zone after it would fail.
    EXPECT_TRUE (std::regex_match (image["clock"].get<std::string>(), std::regex (R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d)"))) << image["clock"];
    EXPECT_EQ (image["journalRecordCount"], 5);
    EXPECT_EQ (image["journalInterval"], 600);
    // The option was given in grams and the image tells kilograms: 250 becomes 0.25.
    EXPECT_DOUBLE_EQ (image["journalMassThreshold"].get<double>(), 0.25);
    // The image has 32 places whether or not a platform is there. ASSERT, since the indexing below
    // relies on them.
    ASSERT_EQ (image["platforms"].size(), 32u);
    for (int cell = 1; cell <= 8; ++cell)
    {
        SCOPED_TRACE (cell);
        // Cells count from 1 and the array from 0, so cell 1 is at index 0 and cell 8 at index 7.
        const auto& platform = image["platforms"][cell - 1];
        EXPECT_EQ (platform["cell"], cell);
        EXPECT_EQ (platform["canId"], 0x100 + cell);
        EXPECT_DOUBLE_EQ (platform["controlMass"].get<double>(), 10.0 * cell);
        EXPECT_DOUBLE_EQ (platform["allowedDeviation"].get<double>(), 0.5);
        // The odd cells 1, 3, 5 and 7 are on duty, the even ones are not.
        EXPECT_EQ (platform["onDuty"], cell % 2 == 1);
        EXPECT_EQ (platform["link"], true);
        // Steady loads: the reading is the load with a few grams of noise, its deviation the difference.
        const double current = platform["currentMass"].get<double>(), deviation = platform["currentDeviation"].get<double>();
        // Checked against the reading in the same image, not a fixed number, as the noise is
        // unknown: 20.003 kg in cell 2 must come with 0.003. The tolerance is just over one gram,
        // to leave room for rounding.
        EXPECT_NEAR (deviation, current - 10.0 * cell, 0.0011);
        // The flag has to agree with the deviation in the same image. The limit itself still
        // counts as allowed: exactly 0.5 kg raises no flag.
        EXPECT_EQ (platform["massDeviation"], std::abs (deviation) > 0.5);
        EXPECT_TRUE (platform["temperature"].is_number());
    }
    // Index 8 is cell 9, the first one without a platform.
    const auto& empty = image["platforms"][8];
    EXPECT_EQ (empty["canId"], 0);
    EXPECT_EQ (empty["link"], false);
    // The live values have to be null here; a 0 would read as a real measurement.
    for (const char* live : { "currentMass", "currentDeviation", "temperature", "massDeviation" })
        EXPECT_TRUE (empty[live].is_null()) << live;

    const auto text = folder.run ({ "status", "COM4" });
    ASSERT_EQ (text.status, 0) << text.err;
    EXPECT_NE (text.out.find ("Terminal: ZET-SIM 1.0\n"), std::string::npos) << text.out;
    // The CAN id of cell 8, 0x100 + 8, in the eight hex digits of the text form.
    EXPECT_NE (text.out.find ("0x00000108"), std::string::npos) << text.out;

    const auto ports = folder.run ({ "ports", "--json" });
    ASSERT_EQ (ports.status, 0) << ports.err;
    // Other ports may be listed too, so one entry has to match in name, presence and device all at
    // once. The device is the target of the simulator's link, not the path of the link.
    bool listed = false;
    for (const auto& port : nlohmann::json::parse (ports.out))
        listed = listed || (port["port"] == "COM4" && port["present"] == true && port["device"] == fs::read_symlink (simulator.linkPath()).string());
    EXPECT_TRUE (listed) << ports.out;
}

TEST (CliCommands, ATableWriteIsConfirmedByTheImagesOrNot)
{
    const CliFolder folder;
    {
        // Each simulator lives in a block of its own, so that the first is gone before the second
        // is started on the same COM4.
        auto simulator = folder.simulator();
        ASSERT_TRUE (simulator.start());
        const auto changed = changedTable (folder, "table.wp");

        // Neither --yes nor a code is given: a dry run must succeed without both.
        const auto dryRun = folder.run ({ "table", "write", "COM4", changed, "--dry-run" });
        EXPECT_EQ (dryRun.status, 0) << dryRun.err;
        // The row shows the cell, the value in the terminal and the value in the file, with grams
        // written as kilograms and a decimal comma: 20000 is 20,000 кг.
        EXPECT_NE (dryRun.out.find ("02  контрольная масса  20,000 кг    25,000 кг"), std::string::npos) << dryRun.out;
        // Counts received lines of every type, where commandsReceived would see only one. As
        // changedTable has already read from this simulator, the 0 covers that read as well as the
        // dry run.
        std::size_t received = 0;
        for (const auto& line : simulator.trace())
            received += line.value ("dir", "") == "rx" ? 1 : 0;
        EXPECT_EQ (received, 0u) << "a dry run sends nothing";

        const auto write = folder.run ({ "table", "write", "COM4", changed, "--yes", "--code-file", folder.codeFile() });
        EXPECT_EQ (write.status, 0) << write.out << write.err;
        EXPECT_NE (write.out.find ("подтверждено"), std::string::npos) << write.out;
        // The whole table goes out, 32 platforms, although only cell 2 differs.
        EXPECT_EQ (commandsReceived (simulator, WritePlatform), 32u);
        // A fresh run reads the terminal again, so this shows the value the simulator now holds.
        // Index 1 is cell 2.
        const auto status = nlohmann::json::parse (folder.run ({ "status", "COM4", "--json" }).out);
        EXPECT_DOUBLE_EQ (status["platforms"][1]["controlMass"].get<double>(), 25.0);
        // The backup of the terminal's table before the write, as the configurator keeps it.
        std::size_t backups = 0;
        for (const auto& file : fs::directory_iterator (folder.settings() + "/backups"))
            backups += file.path().extension() == ".wp" ? 1 : 0;
        EXPECT_EQ (backups, 1u);
    }
    {
        // A terminal that takes no table: the images never show the change.
        auto ignoring = folder.simulator ({ "--ignore", "WritePlatform" });
        ASSERT_TRUE (ignoring.start());
        // This is a new simulator with the table of its start, so cell 2 is at 20000 again and the
        // file is once more a real change.
        const auto changed = changedTable (folder, "table-ignored.wp");
        const auto write = folder.run ({ "table", "write", "COM4", changed, "--yes", "--code-file", folder.codeFile() });
        EXPECT_EQ (write.status, 1) << write.out << write.err;
        EXPECT_EQ (linesOf (write.err), 1u) << write.err;
        // All 32 commands did arrive, so status 1 comes from the images that never changed and not
        // from a failed send.
        EXPECT_EQ (commandsReceived (ignoring, WritePlatform), 32u);
    }
    // Both writes are in the history, named as zet-cli's, with their outcomes.
    const auto kept = folder.historyRead();
    // Two records for two writes: the reads and the dry run leave none.
    ASSERT_EQ (kept.records.size(), 2u);
    for (const auto& record : kept.records)
    {
        EXPECT_EQ (record.entry.program, "zet-cli");
        EXPECT_EQ (record.entry.command, "WritePlatform");
        // The history names the platforms that changed, not the 32 that were sent.
        EXPECT_EQ (record.entry.platforms, std::vector<int> { 2 });
        EXPECT_TRUE (record.entry.admin);
        // ASSERT, because the outcomes are read through these optionals after the loop.
        ASSERT_TRUE (record.completion.has_value());
    }
    // Records come in the order of the writes, so the confirmed one is first.
    EXPECT_EQ (kept.records[0].completion->outcome, history::Outcome::confirmed);
    EXPECT_EQ (kept.records[1].completion->outcome, history::Outcome::notConfirmed);
}

// On a terminal the code is asked for and the write is asked about; "no" sends nothing.
TEST (CliCommands, OnATerminalTheUserIsAskedForTheCodeAndTheWrite)
{
    const CliFolder folder;
    auto simulator = folder.simulator();
    ASSERT_TRUE (simulator.start());
    const auto changed = changedTable (folder, "table.wp");
    // The prompts have to match the program's texts to the letter, as each answer below is paired
    // with the prompt it belongs to. The code is asked for before the write is.
    const std::string code = "Access code (not shown): ", question = "Write the 32 platforms to COM4? [y/N] ";

    // The right code with a "no" after it, so the refusal can only come from the question.
    const auto refused = folder.run ({ "table", "write", "COM4", changed }, { { code, accessCode + "\n" }, { question, "n\n" } });
    EXPECT_EQ (refused.status, 1) << refused.err;
    EXPECT_NE (refused.err.find ("not written: nothing was sent"), std::string::npos) << refused.err;
    EXPECT_EQ (commandsReceived (simulator, WritePlatform), 0u);

    // Only one answer is given, since a wrong code ends the run before any question. 9999 must
    // differ from the real access code.
    const auto wrong = folder.run ({ "clock", "sync", "COM4" }, { { code, "9999\n" } });
    EXPECT_EQ (wrong.status, 2) << wrong.err;
    EXPECT_NE (wrong.err.find ("wrong access code"), std::string::npos) << wrong.err;

    // The refused run left the terminal as it was, so the same file still holds a change. The 32
    // commands counted below all belong to this run.
    const auto agreed = folder.run ({ "table", "write", "COM4", changed }, { { code, accessCode + "\n" }, { question, "y\n" } });
    EXPECT_EQ (agreed.status, 0) << agreed.err;
    EXPECT_EQ (commandsReceived (simulator, WritePlatform), 32u);
}

TEST (CliCommands, TheClockIsSentAndConfirmed)
{
    const CliFolder folder;
    auto simulator = folder.simulator();
    ASSERT_TRUE (simulator.start());
    const auto sync = folder.run ({ "clock", "sync", "COM4", "--code-file", folder.codeFile() });
    EXPECT_EQ (sync.status, 0) << sync.out << sync.err;
    // Exactly one command: the confirmation must not come from sending the clock again.
    EXPECT_EQ (commandsReceived (simulator, SyncTime), 1u);
    const auto kept = folder.historyRead();
    ASSERT_EQ (kept.records.size(), 1u);
    EXPECT_EQ (kept.records[0].entry.command, "SyncTime");
    EXPECT_EQ (kept.records[0].entry.program, "zet-cli");
}

// What goes wrong before anything is sent: one line on standard error, nothing on
// standard output, and the documented status.
TEST (CliCommands, FailuresGiveOneLineAndTheirStatus)
{
    const CliFolder folder;
    auto silent = folder.simulator ({ "--bad-crc-every", "1" }); // every image damaged: none is valid
    ASSERT_TRUE (silent.start());
    // Valid JSON without any platforms. Without --yes the run ends on the missing consent, and as
    // a dry run it gets as far as the content and fails on "Platforms".
    std::ofstream (folder.scratch.file ("table.wp")) << "{}";
    // Each row is a command line, its status and a part of the message. No row gives answers, so
    // the program has nobody to ask and demands --yes or --code-file instead. "soon" is a bad
    // argument, status 2, while "0,5" is taken as half a second and ends in status 4 when no valid
    // image comes.
    const struct
    {
        std::vector<std::string> arguments;
        int status;
        std::string says;
    } cases[] = {
        { { "status" }, 2, "arguments missing" },
        { { "status", "COM4", "--bogus" }, 2, "unknown option --bogus" },
        { { "status", "COMX" }, 2, "COMX is no port name" },
        { { "status", "COM4", "--timeout", "soon" }, 2, "--timeout takes seconds" },
        { { "table", "write", "COM4", folder.scratch.file ("missing.wp"), "--yes" }, 2, "missing.wp" },
        { { "table", "write", "COM4", folder.scratch.file ("table.wp") }, 2, "give --yes" },
        { { "table", "write", "COM4", folder.scratch.file ("table.wp"), "--dry-run" }, 2, "Platforms" },
        { { "clock", "sync", "COM4" }, 2, "give --code-file" },
        { { "clock", "sync", "COM4", "--code-file", folder.wrongCodeFile() }, 2, "wrong access code" },
        { { "status", "COM9" }, 3, "COM9: порта нет или его устройство отключено" },
        { { "status", "COM4", "--timeout", "0,5" }, 4, "COM4: no valid image from the terminal in time" },
        { { "table", "read", "COM9", "--out", folder.scratch.file ("t.wp") }, 3, "COM9: " },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.says);
        const auto run = folder.run (c.arguments);
        EXPECT_EQ (run.status, c.status) << run.err;
        EXPECT_EQ (run.out, "");
        EXPECT_EQ (linesOf (run.err), 1u) << run.err;
        EXPECT_NE (run.err.find (c.says), std::string::npos) << run.err;
    }
    // The clock rows were refused over the code, so no clock command may have reached the
    // terminal.
    EXPECT_EQ (commandsReceived (silent, SyncTime), 0u);
}

// A port another program holds is refused with the reason the configurator gives.
TEST (CliCommands, ABusyPortIsToldAsTheConfiguratorTellsIt)
{
    const CliFolder folder;
    auto simulator = folder.simulator();
    ASSERT_TRUE (simulator.start());
    // This process holds COM4 through the test's own port folder (no device of the machine is scanned).
    struct OwnPortMap
    {
        // Points this process at the test's port folder until the end of the test. `saved` is
        // filled before this body runs, although it is declared last, so the destructor puts back
        // the settings from before the change.
        explicit OwnPortMap (const CliFolder& folder)
        {
            // Empty folders in place of the system's own, so that the port search finds only what
            // is in portsDir().
            for (const char* empty : { "sys", "dev", "by-id" })
                fs::create_directories (folder.scratch.file (empty));
            xserial::setPortMapConfig ({ folder.portsDir(), folder.scratch.file ("sys"), folder.scratch.file ("dev"), folder.scratch.file ("by-id") });
        }
        ~OwnPortMap() { xserial::setPortMapConfig (saved); }
        const xserial::PortMapConfig saved = xserial::getPortMapConfig();
    } const portMap (folder);
    // Declared after portMap and so destroyed before it: the port is closed while the test's port
    // map is still in force. It has to stay open during the run below.
    const auto held = openComPort (simulatorPort);
    // Without this check a failed open would leave COM4 free, and the program would just print the
    // status.
    ASSERT_TRUE (held->getStateComPort());
    const auto status = folder.run ({ "status", "COM4" });
    EXPECT_EQ (status.status, 3) << status.err;
    // The whole output is compared, so a second line or a different prefix fails too.
    EXPECT_EQ (status.err, "zet-cli: COM4: порт занят другой программой\n");
    EXPECT_EQ (status.out, "");
}

TEST (CliCommands, ATableThatCannotBeWrittenGivesStatusFive)
{
    const CliFolder folder;
    auto simulator = folder.simulator();
    ASSERT_TRUE (simulator.start());
    // The folder does not exist, so the read from the terminal can succeed and only the saving
    // fails. That gives status 5, apart from the 3 and 4 of port and terminal.
    const auto out = folder.scratch.file ("no-such-folder/table.wp");
    const auto read = folder.run ({ "table", "read", "COM4", "--out", out });
    EXPECT_EQ (read.status, 5) << read.err;
    EXPECT_EQ (read.out, "");
    EXPECT_EQ (linesOf (read.err), 1u) << read.err;
    EXPECT_NE (read.err.find (out), std::string::npos) << read.err;
    // A file already under the name stays, and no other name is taken instead.
    std::ofstream (folder.scratch.file ("kept.wp")) << "mine";
    const auto taken = folder.run ({ "table", "read", "COM4", "--out", folder.scratch.file ("kept.wp") });
    EXPECT_EQ (taken.status, 5) << taken.err;
    EXPECT_EQ (taken.out, "");
    EXPECT_EQ (linesOf (taken.err), 1u) << taken.err;
    EXPECT_NE (taken.err.find (folder.scratch.file ("kept.wp")), std::string::npos) << taken.err;
    EXPECT_NE (taken.err.find ("файл с таким именем уже есть"), std::string::npos) << "the reason" << taken.err;
    EXPECT_EQ (contentsOf (folder.scratch.file ("kept.wp")), "mine");
    EXPECT_FALSE (std::filesystem::exists (folder.scratch.file ("kept_2.wp")));
}
