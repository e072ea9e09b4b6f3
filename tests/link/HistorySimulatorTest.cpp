// The history of the commands sent, against the terminal simulator: what the
// simulator received is what the history holds, and the outcome of each entry is
// what the simulator's later images say.
#include "LinkUnderTest.h"

#include "history/CommandRecorder.h"
#include "history/History.h"
#include "history/HistoryTexts.h"
#include "serial/PortMap.h"
#include "support/ChildTest.h"
#include "support/Pty.h"
#include "support/ScratchFolder.h"
#include "support/Simulator.h"
#include "wire/ByteOrder.h"
#include "wire/CommandBlock.h"
#include "wire/ImageFields.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sys/wait.h>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace
{
using Bytes = LinkUnderTest::Bytes;
using history::Outcome;

Bytes blockOf (const weightPlatformSettings_t& record)
{
    Bytes block (commandBlockSize, 0);
    platformRecordToBytes (record, block.data() + commandField::platformRecord);
    clockToBytes (calendarFromSeconds (juce::Time::currentTimeMillis() / 1000), block.data() + commandField::clock);
    return block;
}

bool send (LinkUnderTest& link, packetType type, Bytes block)
{
    sealCommandBlock (block.data());
    return link.session.sendControl (type, block.data(), static_cast<uint16_t> (block.size()));
}

history::FileContents readHistory (const std::string& folder)
{
    history::FileContents all;
    for (const auto& file : std::filesystem::directory_iterator (folder))
    {
        std::ifstream in (file.path(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        auto contents = history::readFileText (text.str());
        all.damagedLines += contents.damagedLines;
        for (auto& record : contents.records)
            all.records.push_back (std::move (record));
    }
    return all;
}

} // namespace

// A session of every command the history keeps, each after the one before was
// decided: a span calibration of a cell without a platform, which the simulator
// refuses, stays unconfirmed; a command sent after the line went down is not sent.
TEST (HistorySimulator, HoldsExactlyWhatTheSimulatorReceivedWithItsOutcome)
{
    zet::test::SimulatedTerminal terminal ({ "--rate", "20", "--journal", "5" });
    ASSERT_TRUE (terminal.simulator.start());
    const zet::test::ScratchFolder folder ("zet-history");
    LinkUnderTest link (1);
    link.session.historyStore = std::make_unique<history::Store> (folder.path.string());
    link.session.isAdmin = true;
    ASSERT_TRUE (link.runUntil ([&] { return link.session.lastValidImage().has_value(); }));

    const auto decided = [&] { return link.runUntil ([&] { return link.session.recorder.undecided() == 0; }, 15000); };
    const auto reported = [&] (int cell) { return link.session.lastValidImage()->platforms[cell - 1]; };

    auto one = reported (1);
    ASSERT_NE (one.canId, 0u) << "the simulator's first cell holds a platform";
    ASSERT_NE (one.state & linkPresent, 0) << "with a link";

    one.controlMass = 20000;
    ASSERT_TRUE (send (link, SetControlMass, blockOf (one)));
    ASSERT_TRUE (decided());
    one.allowedDeviation = 750;
    ASSERT_TRUE (send (link, SetAllowedDeviation, blockOf (one)));
    ASSERT_TRUE (decided());
    ASSERT_TRUE (send (link, SetDuty, blockOf (reported (1))));
    ASSERT_TRUE (decided());
    ASSERT_TRUE (send (link, CalibrateZero, blockOf (reported (1))));
    ASSERT_TRUE (decided());
    // Again while the flag of the first still shows: the images cannot tell whether it acted.
    ASSERT_NE (reported (1).state & zeroCalibration, 0);
    ASSERT_TRUE (send (link, CalibrateZero, blockOf (reported (1))));
    ASSERT_TRUE (decided());
    Bytes span = blockOf (reported (32));
    le::put32 (span.data() + commandField::referenceMass, 12500);
    ASSERT_TRUE (send (link, CalibrateSpan, span));
    ASSERT_TRUE (decided());
    Bytes clock = blockOf (reported (1)); // an hour off the terminal's clock, so that the sync changes it
    clockToBytes (calendarFromSeconds (secondsFromCalendar (clockOf (*link.session.lastValidImage())) + 3600),
                  clock.data() + commandField::clock);
    ASSERT_TRUE (send (link, SyncTime, clock));
    ASSERT_TRUE (decided());
    {
        const Settings::CommandBatch oneEntry (link.session);
        const auto image = *link.session.lastValidImage();
        for (std::size_t i = 0; i < platformCount; ++i)
        {
            auto record = image.platforms[i];
            if (i == 4)
                record.controlMass = 4321;
            ASSERT_TRUE (send (link, WritePlatform, blockOf (record)));
        }
    }
    ASSERT_TRUE (decided());
    Bytes journal = blockOf (reported (1));
    le::put32 (journal.data() + commandField::journalInterval, 60);
    le::put16 (journal.data() + commandField::journalThreshold, 250);
    ASSERT_TRUE (send (link, SetJournalSettings, journal));
    ASSERT_TRUE (decided());
    ASSERT_TRUE (send (link, ClearJournal, blockOf (reported (1))));
    ASSERT_TRUE (decided());
    ASSERT_TRUE (send (link, SearchPlatforms, blockOf (reported (1))));
    ASSERT_TRUE (decided());
    ASSERT_TRUE (send (link, PollCan, blockOf (reported (1))));
    ASSERT_TRUE (decided());
    ASSERT_TRUE (send (link, ReadJournalRecord, blockOf (reported (1)))) << "a read changes nothing and is not kept";

    zet::test::TraceLines received;
    for (const auto& line : terminal.simulator.trace())
        if (line.value ("dir", "") == "rx")
            received.push_back (line);
    terminal.simulator.stop();
    EXPECT_FALSE (send (link, SetControlMass, blockOf (one))) << "the line is down";

    // What the simulator received, the 32 frames of the write as one, and what its
    // images must then have shown: each command here changes what the terminal
    // held, but the second zero calibration, and a search and a poll have nothing to confirm.
    std::vector<std::pair<std::string, Outcome>> expected;
    for (const auto& line : received)
    {
        const std::string name = line.at ("name");
        if (name == "ReadJournalRecord" || (name == "WritePlatform" && ! expected.empty() && expected.back().first == name))
            continue;
        const bool again = name == "CalibrateZero" && ! expected.empty() && expected.back().first == name;
        expected.emplace_back (name, name == "SearchPlatforms" || name == "PollCan" ? Outcome::sent
                                     : ! line.value ("applied", false)              ? Outcome::notConfirmed
                                     : again                                        ? Outcome::unchanged
                                                                                    : Outcome::confirmed);
    }
    expected.emplace_back ("SetControlMass", Outcome::notSent);

    const auto kept = readHistory (folder.path.string());
    EXPECT_EQ (kept.damagedLines, 0u);
    ASSERT_EQ (kept.records.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
    {
        const auto& record = kept.records[i];
        SCOPED_TRACE (record.entry.command);
        EXPECT_EQ (record.entry.command, expected[i].first);
        ASSERT_TRUE (record.completion.has_value());
        EXPECT_EQ (record.completion->outcome, expected[i].second);
        EXPECT_EQ (record.entry.comPort, 1);
        EXPECT_TRUE (record.entry.admin);
        EXPECT_FALSE (record.entry.terminalVersion.empty());
    }
    EXPECT_EQ (kept.records[0].entry.sent, (std::vector<history::Value> { { 1, "controlMass", "20,000 кг", 20000 } }));
    EXPECT_EQ (kept.records[4].completion->outcome, Outcome::unchanged) << "the flag was already set";
    EXPECT_EQ (kept.records[7].entry.platforms, std::vector<int> { 5 }) << "the write names the one platform it changes";
    EXPECT_EQ (kept.records[5].entry.command, "CalibrateSpan");
    EXPECT_EQ (kept.records[5].completion->outcome, Outcome::notConfirmed) << "the simulator refuses a span calibration without a platform";
}

namespace
{
// One command against a terminal that does not act, and what the history must say.
struct Unheeded
{
    const char* what;
    packetType type;
    std::function<Bytes (const configuration_t&)> block; // from the terminal's last image
    Outcome outcome;
};

Bytes clockBlock (const configuration_t& image, int64_t offsetSeconds)
{
    Bytes block = blockOf (image.platforms[0]);
    clockToBytes (calendarFromSeconds (secondsFromCalendar (clockOf (image)) + offsetSeconds), block.data() + commandField::clock);
    return block;
}

const std::vector<Unheeded>& unheeded()
{
    static const std::vector<Unheeded> table {
        { "a new control mass", SetControlMass, [] (const configuration_t& i) { auto r = i.platforms[0]; r.controlMass += 1000; return blockOf (r); }, Outcome::notConfirmed },
        { "the control mass held", SetControlMass, [] (const configuration_t& i) { return blockOf (i.platforms[1]); }, Outcome::unchanged },
        { "the allowed deviation held", SetAllowedDeviation, [] (const configuration_t& i) { return blockOf (i.platforms[2]); }, Outcome::unchanged },
        { "the clock as it is", SyncTime, [] (const configuration_t& i) { return clockBlock (i, 0); }, Outcome::unchanged },
        { "the clock an hour on", SyncTime, [] (const configuration_t& i) { return clockBlock (i, 3600); }, Outcome::notConfirmed },
        { "a zero calibration", CalibrateZero, [] (const configuration_t& i) { return blockOf (i.platforms[3]); }, Outcome::notConfirmed },
        { "a clearing of the journal", ClearJournal, [] (const configuration_t& i) { return blockOf (i.platforms[0]); }, Outcome::notConfirmed },
        { "a search", SearchPlatforms, [] (const configuration_t& i) { return blockOf (i.platforms[0]); }, Outcome::sent },
        { "a CAN poll (lost on the line)", PollCan, [] (const configuration_t& i) { return blockOf (i.platforms[0]); }, Outcome::sent },
    };
    return table;
}

// The cells of an image with a CAN id and a link, as the history lists them.
std::string linkedText (const configuration_t& image)
{
    std::string list;
    int count = 0;
    for (std::size_t i = 0; i < platformCount; ++i)
        if (image.platforms[i].canId != 0 && (image.platforms[i].state & linkPresent) != 0)
        {
            list += (count++ == 0 ? ": ВП " : ", ") + std::string (i < 9 ? "0" : "") + std::to_string (i + 1);
        }
    return std::to_string (count) + list;
}

// Sends every command of the table at once to a simulator started with `arguments`
// and checks what the history decided of each; every image the history saw is valid.
void sendToATerminalThatDoesNotAct (const std::vector<std::string>& arguments)
{
    zet::test::SimulatedTerminal terminal (arguments);
    ASSERT_TRUE (terminal.simulator.start());
    const zet::test::ScratchFolder folder ("zet-history");
    LinkUnderTest link (1);
    link.session.historyStore = std::make_unique<history::Store> (folder.path.string());
    ASSERT_TRUE (link.runUntil ([&] { return link.session.lastValidImage().has_value(); }));
    const auto image = *link.session.lastValidImage();
    for (const auto& c : unheeded())
        ASSERT_TRUE (send (link, c.type, c.block (image))) << c.what;
    {
        // A write of the table as the terminal holds it changes nothing.
        const Settings::CommandBatch oneEntry (link.session);
        for (std::size_t i = 0; i < platformCount; ++i)
            ASSERT_TRUE (send (link, WritePlatform, blockOf (image.platforms[i])));
    }
    ASSERT_TRUE (link.runUntil ([&] { return link.session.recorder.undecided() == 0; }, 15000));
    const auto after = *link.session.lastValidImage();
    terminal.simulator.stop();

    const auto kept = readHistory (folder.path.string());
    EXPECT_EQ (kept.damagedLines, 0u);
    ASSERT_EQ (kept.records.size(), unheeded().size() + 1);
    for (std::size_t i = 0; i < unheeded().size(); ++i)
    {
        const auto& c = unheeded()[i];
        const auto& record = kept.records[i];
        SCOPED_TRACE (c.what);
        EXPECT_EQ (record.entry.command, history::commandName (c.type));
        ASSERT_TRUE (record.completion.has_value());
        EXPECT_EQ (record.completion->outcome, c.outcome) << history::outcomeTextOf (record);
        if (c.outcome == Outcome::sent)
        {
            EXPECT_EQ (record.completion->reported, (std::vector<history::Value> { { 0, "linkedPlatforms", linkedText (after), 8 } }))
                << "the eight platforms the simulator's cells link, not the cells that hold an id";
        }
        if (c.outcome == Outcome::unchanged)
        {
            EXPECT_EQ (record.entry.before, record.completion->reported);
        }
    }
    const auto& write = kept.records.back();
    EXPECT_EQ (write.entry.command, "WritePlatform");
    EXPECT_TRUE (write.entry.platforms.empty());
    ASSERT_TRUE (write.completion.has_value());
    EXPECT_EQ (write.completion->outcome, Outcome::unchanged);
}
} // namespace

// Against a terminal that receives the commands and does nothing (and loses the
// CAN poll on the line), nothing is "подтверждено": a change the images never show
// is not confirmed, a value already held is "без изменений", a search and a poll
// are "отправлено" with the platforms linked after them.
TEST (HistorySimulator, ATerminalThatIgnoresTheCommandsConfirmsNothing)
{
    sendToATerminalThatDoesNotAct ({ "--rate", "20", "--steady", "--journal", "5", "--drop", "PollCan", "--ignore",
                                     "SetControlMass,SetAllowedDeviation,SyncTime,CalibrateZero,ClearJournal,SearchPlatforms,WritePlatform" });
}

// The same with every other image spoiled: an image whose CRC fails decides nothing
// and never hands an older one on, so the outcomes are the same.
TEST (HistorySimulator, SpoiledImagesLetNoOlderImageDecide)
{
    sendToATerminalThatDoesNotAct ({ "--rate", "20", "--steady", "--journal", "5", "--bad-crc-every", "2", "--drop", "PollCan", "--ignore",
                                     "SetControlMass,SetAllowedDeviation,SyncTime,CalibrateZero,ClearJournal,SearchPlatforms,WritePlatform" });
}

namespace
{
Bytes imageFrame (const configuration_t& image, bool spoiled)
{
    Bytes payload (configurationImageSize);
    configurationToBytes (image, payload.data());
    sealPayload (payload.data(), payload.size());
    if (spoiled)
        payload[configurationImageSize - 1] ^= 0x01;
    Bytes frame (frameHeaderSize + configurationImageSize);
    assembleFrame (ConfigurationImage, payload.data(), static_cast<uint16_t> (payload.size()), frame.data(), frame.size());
    return frame;
}
} // namespace

// A terminal played by the test on a pseudo-terminal: after the command a damaged
// image comes, then a valid one. The damaged one decides nothing (the image from
// before the command is not given again in its place); the valid one decides, with
// what it shows.
TEST (HistorySimulator, ADamagedImageAfterTheCommandDecidesNothing)
{
    zet::test::PortSandbox sandbox;
    zet::test::Pty pty;
    ASSERT_TRUE (pty.isOpen());
    std::filesystem::create_symlink (pty.slavePath(), sandbox.portsDir() + "/COM3");
    const zet::test::ScratchFolder folder ("zet-history");
    LinkUnderTest link (3);
    link.session.historyStore = std::make_unique<history::Store> (folder.path.string());

    configuration_t image {};
    for (std::size_t i = 0; i < platformCount; ++i)
        image.platforms[i] = defaultPlatformRecord (i);
    image.platforms[0].canId = 0x101;
    image.platforms[0].controlMass = 10000;
    image.platforms[0].state = linkPresent;
    image.platforms[1].canId = 0x102; // on the bus, linked by the poll
    setClock (image, calendarFromSeconds (1'800'000'000));
    const auto deliver = [&] (const configuration_t& c, bool spoiled) {
        const auto frame = imageFrame (c, spoiled);
        ASSERT_TRUE (pty.deliver (frame.data(), frame.size()));
        const auto images = link.images.size();
        ASSERT_TRUE (link.runUntil ([&] { return link.images.size() > images; }));
    };
    link.cycle();
    deliver (image, false);
    ASSERT_TRUE (link.session.lastValidImage().has_value());

    // The control mass the terminal holds, and a poll that links a second platform.
    ASSERT_TRUE (send (link, SetControlMass, blockOf (image.platforms[0])));
    ASSERT_TRUE (send (link, PollCan, blockOf (image.platforms[0])));
    EXPECT_FALSE (pty.readUntilQuiet (50, 2000).empty());
    // Long enough after the poll that an image would tell what it linked.
    const auto since = std::chrono::steady_clock::now();
    ASSERT_TRUE (link.runUntil ([&] { return std::chrono::steady_clock::now() - since > std::chrono::milliseconds (history::Recorder::observeSentMs + 100); }, 5000));
    auto polled = image;
    polled.platforms[1].state = linkPresent;
    deliver (polled, true);
    EXPECT_EQ (link.session.recorder.undecided(), 2u) << "a damaged image decided";
    deliver (polled, false);
    ASSERT_TRUE (link.runUntil ([&] { return link.session.recorder.undecided() == 0; }));

    const auto kept = readHistory (folder.path.string());
    ASSERT_EQ (kept.records.size(), 2u);
    ASSERT_TRUE (kept.records[0].completion && kept.records[1].completion);
    EXPECT_EQ (kept.records[0].completion->outcome, Outcome::unchanged);
    EXPECT_EQ (kept.records[1].completion->outcome, Outcome::sent);
    EXPECT_EQ (kept.records[1].completion->reported, (std::vector<history::Value> { { 0, "linkedPlatforms", "2: ВП 01, 02", 2 } }))
        << "what the image after the poll shows, not the one before it";
}

// A command still waiting for its confirmation when the session ends (the
// program closes) is kept as undecided because of that, not as waiting for ever.
TEST (HistorySimulator, ACommandUndecidedWhenTheSessionEndsIsKeptAsClosed)
{
    zet::test::SimulatedTerminal terminal ({ "--rate", "20" });
    ASSERT_TRUE (terminal.simulator.start());
    const zet::test::ScratchFolder folder ("zet-history");
    {
        LinkUnderTest link (1);
        link.session.historyStore = std::make_unique<history::Store> (folder.path.string());
        ASSERT_TRUE (link.runUntil ([&] { return link.session.lastValidImage().has_value(); }));
        // The simulator refuses a span calibration of a cell without a platform: no image confirms it.
        Bytes span = blockOf (link.session.lastValidImage()->platforms[31]);
        le::put32 (span.data() + commandField::referenceMass, 12500);
        ASSERT_TRUE (send (link, CalibrateSpan, span));
        ASSERT_EQ (link.session.recorder.undecided(), 1u);
    }
    const auto kept = readHistory (folder.path.string());
    EXPECT_EQ (kept.damagedLines, 0u);
    ASSERT_EQ (kept.records.size(), 1u);
    ASSERT_TRUE (kept.records[0].completion.has_value()) << "no outcome: ожидает подтверждения for ever";
    EXPECT_EQ (kept.records[0].completion->outcome, Outcome::closed);
}

namespace
{
constexpr int commandsPerProgram = 150;

// A program of its own (this test binary, running the disabled case below) with a
// session on COM<port> of the sandbox's port folder, keeping its history in `folder`.
pid_t startProgram (const zet::test::PortSandbox& sandbox, int port, const std::string& folder)
{
    return zet::test::startChildTest ("HistoryChild.DISABLED_SendCommands",
                                      { "ZET_HISTORY_CHILD_PORTS=" + sandbox.root(), "ZET_HISTORY_CHILD_PORT=" + std::to_string (port),
                                        "ZET_HISTORY_CHILD_FOLDER=" + folder });
}

int exitStatusOf (pid_t child)
{
    int status = 0;
    return ::waitpid (child, &status, 0) == child && WIFEXITED (status) ? WEXITSTATUS (status) : -1;
}
} // namespace

// Two programs, each on a simulator of its own, keep one history: they append to
// the same month file at once, and every line of both is there, whole.
TEST (HistorySimulator, TwoProgramsAppendingAtOnceLoseAndBreakNoLine)
{
    zet::test::SimulatedTerminal terminal ({ "--rate", "20" });
    auto second = terminal.another ({ "--rate", "20" }, 2);
    ASSERT_TRUE (terminal.simulator.start());
    ASSERT_TRUE (second.start());
    const zet::test::ScratchFolder folder ("zet-history");
    const pid_t programs[] = { startProgram (terminal.sandbox, 1, folder.path.string()), startProgram (terminal.sandbox, 2, folder.path.string()) };
    for (const pid_t program : programs)
    {
        ASSERT_GT (program, 0);
        EXPECT_EQ (exitStatusOf (program), 0);
    }

    const auto kept = readHistory (folder.path.string());
    EXPECT_EQ (kept.damagedLines, 0u) << "a line broken or interleaved would not read";
    std::map<int, int> entriesOfPort, completedOfPort;
    for (const auto& record : kept.records)
    {
        ++entriesOfPort[record.entry.comPort];
        completedOfPort[record.entry.comPort] += record.completion.has_value() ? 1 : 0;
    }
    for (const int port : { 1, 2 })
    {
        EXPECT_EQ (entriesOfPort[port], commandsPerProgram) << "COM" << port;
        EXPECT_EQ (completedOfPort[port], commandsPerProgram) << "COM" << port;
    }
}

TEST (HistoryChild, DISABLED_SendCommands)
{
    const char* sandbox = std::getenv ("ZET_HISTORY_CHILD_PORTS");
    ASSERT_NE (sandbox, nullptr);
    const std::string root = sandbox;
    xserial::setPortMapConfig ({ root + "/ports", root + "/sys", root + "/dev", root + "/by-id" });
    LinkUnderTest link (static_cast<uint16_t> (std::atoi (std::getenv ("ZET_HISTORY_CHILD_PORT"))));
    link.session.historyStore = std::make_unique<history::Store> (std::getenv ("ZET_HISTORY_CHILD_FOLDER"));
    ASSERT_TRUE (link.runUntil ([&] { return link.session.lastValidImage().has_value(); }));
    auto record = link.session.lastValidImage()->platforms[0];
    // Back to back, so that both programs append while the other does.
    for (int i = 0; i < commandsPerProgram; ++i)
    {
        record.controlMass = 1000 + i;
        send (link, SetControlMass, blockOf (record));
        link.cycle();
    }
    ASSERT_TRUE (link.runUntil ([&] { return link.session.recorder.undecided() == 0; }, 20000));
}
