// The link against the terminal simulator running as a separate process on a pseudo-terminal.
#include "LinkUnderTest.h"

#include "serial/PortMap.h"
#include "support/Simulator.h"
#include "support/Wait.h"
#include "wire/ByteOrder.h"
#include "wire/ConfigurationLayout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace
{
using zet::test::TerminalSimulator;
using zet::test::TraceLines;
using Bytes = LinkUnderTest::Bytes;

std::vector<Bytes> sentImages (const TraceLines& trace, bool withFaults)
{
    std::vector<Bytes> images;
    for (const auto& line : TerminalSimulator::select (trace, "tx", ConfigurationImage))
        if (withFaults || ! line.contains ("fault"))
            images.push_back (TerminalSimulator::bytesOf (line));
    return images;
}

// The received images are a contiguous run of the images sent, and it reaches at
// least the first `cut` of them (those the link was given time to receive). How many
// were sent before the port opened, or were still queued when the simulator
// stopped, depends on the machine's load and is not checked.
void expectContiguousRun (const std::vector<Bytes>& received, const std::vector<Bytes>& sent, std::size_t cut, const std::string& what)
{
    ASSERT_FALSE (received.empty()) << what;
    const auto first = std::find (sent.begin(), sent.end(), received.front());
    ASSERT_NE (first, sent.end()) << what << ": first image received was never sent";
    const auto offset = static_cast<std::size_t> (first - sent.begin());
    ASSERT_LE (offset + received.size(), sent.size()) << what;
    for (std::size_t i = 0; i < received.size(); ++i)
        ASSERT_TRUE (received[i] == sent[offset + i])
            << what << ": image " << i << " of " << received.size() << " lost or damaged; it is sent image "
            << std::find (sent.begin(), sent.end(), received[i]) - sent.begin() << " of " << sent.size() << ", expected " << offset + i;
    EXPECT_GE (offset + received.size(), cut) << what << ": images sent before the cut are missing";
}

// Runs the link until it has received every unspoiled image the simulator has sent so
// far, then stops the simulator. Returns how many that were.
std::size_t cutAndStop (TerminalSimulator& sim, LinkUnderTest& link)
{
    const auto sent = sentImages (sim.trace(), false);
    EXPECT_FALSE (sent.empty());
    if (! sent.empty())
    {
        EXPECT_TRUE (link.runUntil ([&] {
            const auto valid = link.validImages();
            return std::find (valid.begin(), valid.end(), sent.back()) != valid.end();
        })) << "the last image sent before the cut never arrived";
    }
    sim.stop();
    return sent.size();
}

Bytes commandBlock (uint8_t cell, int32_t controlMass)
{
    Bytes block (commandBlockSize, 0);
    block[4] = cell;
    le::put32 (block.data() + 9, static_cast<uint32_t> (controlMass));
    sealCommandBlock (block.data());
    return block;
}

TEST (SimulatorLink, ImagesArriveWholeWithValidCrcs)
{
    zet::test::SimulatedTerminal terminal ({ "--rate", "50" });
    auto& sim = terminal.simulator;
    ASSERT_TRUE (sim.start());
    LinkUnderTest link (1);
    ASSERT_TRUE (link.runUntil ([&] { return link.images.size() >= 20; }));
    EXPECT_EQ (link.validImages().size(), link.images.size());
    EXPECT_TRUE (link.session.checkDevice());
    const auto cut = cutAndStop (sim, link);
    expectContiguousRun (link.images, sentImages (sim.trace(), true), cut, "plain line");
}

TEST (SimulatorLink, CommandArrivesWithItsBytesAndShowsInLaterImages)
{
    zet::test::SimulatedTerminal terminal ({ "--rate", "50", "--steady" });
    auto& sim = terminal.simulator;
    ASSERT_TRUE (sim.start());
    LinkUnderTest link (1);
    ASSERT_TRUE (link.runUntil ([&] { return ! link.images.empty(); }));

    const Bytes block = commandBlock (2, 12345);
    ASSERT_TRUE (link.session.sendControl (SetControlMass, block.data(), commandBlockSize));
    ASSERT_TRUE (sim.waitForTrace ([&] (const TraceLines& t) { return ! TerminalSimulator::select (t, "rx", SetControlMass).empty(); }));
    const auto rx = TerminalSimulator::select (sim.trace(), "rx", SetControlMass).front();
    EXPECT_EQ (TerminalSimulator::bytesOf (rx), block);
    EXPECT_TRUE (rx.value ("crcOk", false));
    EXPECT_TRUE (rx.value ("applied", false));

    const auto shows = [&] {
        const auto valid = link.validImages();
        return ! valid.empty() && platformRecordFromBytes (valid.back().data() + platformRecordSize).controlMass == 12345;
    };
    EXPECT_TRUE (link.runUntil (shows));
}

TEST (SimulatorLink, CommandWithBadCrcIsDroppedBySimulator)
{
    zet::test::SimulatedTerminal terminal ({ "--rate", "20", "--steady" });
    auto& sim = terminal.simulator;
    ASSERT_TRUE (sim.start());
    LinkUnderTest link (1);
    ASSERT_TRUE (link.runUntil ([&] { return ! link.images.empty(); }));
    Bytes block = commandBlock (1, 777);
    block[49] ^= 0xFF;
    ASSERT_TRUE (link.session.sendControl (SetControlMass, block.data(), commandBlockSize));
    ASSERT_TRUE (sim.waitForTrace ([] (const TraceLines& t) { return ! TerminalSimulator::select (t, "rx", SetControlMass).empty(); }));
    const auto rx = TerminalSimulator::select (sim.trace(), "rx", SetControlMass).front();
    EXPECT_FALSE (rx.value ("crcOk", true));
    EXPECT_FALSE (rx.value ("applied", true));
}

// The terminal's sandbox stands before the first cycle: the session looks for COM1
// in the sandbox's port folder, never in the user's, where the machine's own
// serial device may hold that number.
TEST (SimulatorLink, NoPortUntilTheSimulatorPublishesOne)
{
    zet::test::SimulatedTerminal terminal ({ "--rate", "50" });
    auto& sim = terminal.simulator;
    LinkUnderTest link (1);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (link.cycle(), FrameDispatcher::DrainEnd::noPort);
    ASSERT_TRUE (sim.start());
    EXPECT_TRUE (link.runUntil ([&] { return ! link.images.empty(); }));
    EXPECT_EQ (link.cycle(), FrameDispatcher::DrainEnd::ringEmpty);
}

// A simulator whose terminal window closes (SIGHUP) takes its link and its record with it.
// One killed outright leaves both behind, and its number then leads nowhere: Linux may
// give its pseudo-terminal's number to another program's terminal.
TEST (SimulatorLink, HangUpRemovesTheLinkAndAKilledSimulatorsNumberLeadsNowhere)
{
    namespace fs = std::filesystem;
    zet::test::SimulatedTerminal terminal ({ "--rate", "50" });
    auto& sim = terminal.simulator;
    const auto record = xserial::ownerFileForPort (terminal.sandbox.portsDir(), 1);
    const auto ended = [&] { return ! sim.isRunning(); };

    ASSERT_TRUE (sim.start());
    EXPECT_TRUE (fs::exists (record));
    EXPECT_FALSE (xserial::devicePathForPort (1).empty());
    ASSERT_EQ (::kill (sim.pid(), SIGHUP), 0);
    ASSERT_TRUE (zet::test::waitUntil (ended)) << "the simulator did not stop on SIGHUP";
    EXPECT_FALSE (fs::is_symlink (sim.linkPath()));
    EXPECT_FALSE (fs::exists (record));

    ASSERT_TRUE (sim.start());
    ASSERT_EQ (::kill (sim.pid(), SIGKILL), 0);
    ASSERT_TRUE (zet::test::waitUntil (ended));
    ASSERT_TRUE (fs::is_symlink (sim.linkPath())) << "a killed simulator cannot clean up";
    EXPECT_EQ (xserial::devicePathForPort (1), "");
}

// A restarted simulator is a new pseudo-terminal behind the same COM number; a
// different COM number is a different line. Either way images come back within a few cycles.
TEST (SimulatorLink, ReconnectsAfterRestartAndAfterChoosingAnotherPort)
{
    zet::test::SimulatedTerminal terminal ({ "--rate", "50" });
    auto& first = terminal.simulator;
    ASSERT_TRUE (first.start());
    LinkUnderTest link (1);
    ASSERT_TRUE (link.runUntil ([&] { return ! link.images.empty(); }));

    first.stop();
    ASSERT_TRUE (first.start());
    link.images.clear();
    ASSERT_TRUE (link.runUntil ([&] { return ! link.images.empty(); })) << "no images after the restart";

    auto second = terminal.another ({ "--rate", "50", "--seed", "7" }, 2);
    ASSERT_TRUE (second.start());
    link.session.comPortNumber = 2;
    link.session.needReconnect = true;
    link.images.clear();
    ASSERT_TRUE (link.runUntil ([&] { return link.images.size() >= 2; })) << "no images from the other port";
    const auto fromSecond = sentImages (second.trace(), true);
    EXPECT_NE (std::find (fromSecond.begin(), fromSecond.end(), link.images.back()), fromSecond.end());
}

// Line faults: every image the simulator sent unspoiled arrives, in order.
struct LineFault
{
    const char* name;
    std::vector<std::string> arguments;
};

void PrintTo (const LineFault& fault, std::ostream* out)
{
    *out << fault.name;
}

class LineFaults : public ::testing::TestWithParam<LineFault>
{};

TEST_P (LineFaults, OnlyTheSpoiledFrameIsLost)
{
    auto arguments = GetParam().arguments;
    arguments.insert (arguments.end(), { "--rate", "50" });
    zet::test::SimulatedTerminal terminal (arguments);
    auto& sim = terminal.simulator;
    ASSERT_TRUE (sim.start());
    LinkUnderTest link (1);
    // 40 good images at 50 a second take the link through every fault, the silence included.
    ASSERT_TRUE (link.runUntil ([&] { return link.validImages().size() >= 40; }, 30000));
    const auto cut = cutAndStop (sim, link);

    const auto trace = sim.trace();
    expectContiguousRun (link.validImages(), sentImages (trace, false), cut, GetParam().name);
    const auto spoiled = sentImages (trace, true).size() - sentImages (trace, false).size();
    EXPECT_LE (link.images.size() - link.validImages().size(), spoiled) << "only spoiled images fail their CRC";
}

INSTANTIATE_TEST_SUITE_P (Link, LineFaults, ::testing::Values (LineFault { "BadCrc", { "--bad-crc-every", "3" } }, LineFault { "Garbage", { "--garbage" } }, LineFault { "Split", { "--split" } }, LineFault { "GarbageAndSplit", { "--garbage", "--split", "--seed", "3" } }, LineFault { "Silence", { "--silence-after", "0.3", "--silence-for", "0.5" } }),
                          [] (const auto& testCase) { return std::string (testCase.param.name); });

TEST (SimulatorLink, HangUpIsSurvived)
{
    zet::test::SimulatedTerminal terminal ({ "--rate", "50", "--hangup-after", "0.4" });
    auto& sim = terminal.simulator;
    ASSERT_TRUE (sim.start());
    LinkUnderTest link (1);
    ASSERT_TRUE (sim.waitForTrace ([] (const TraceLines& t) {
        return std::any_of (t.begin(), t.end(), [] (const auto& l) { return l.value ("event", "") == "hangup (fault)"; });
    }));
    ASSERT_TRUE (sim.waitForLink());
    link.images.clear();
    // After the hang-up the session gives up the dead line and opens the new one.
    EXPECT_TRUE (link.runUntil ([&] { return link.validImages().size() >= 5; }));
    EXPECT_EQ (link.validImages().size(), link.images.size());
}

// How the simulator met each ReadJournalRecord so far: true for a record sent (right or
// wrong), false for a request it dropped.
std::vector<bool> journalAnswers (const TraceLines& trace)
{
    std::vector<bool> answers;
    for (const auto& line : trace)
    {
        if (line.value ("dir", "") == "tx" && line.value ("type", -1) == JournalRecord)
            answers.push_back (true);
        else if (line.value ("event", "").find ("drop-journal") != std::string::npos)
            answers.push_back (false);
    }
    return answers;
}

// Journal faults: a wrong record number or no answer at all; asking again gets the record.
TEST (SimulatorLink, JournalFaultsAreSurvivedByAskingAgain)
{
    zet::test::SimulatedTerminal terminal ({ "--rate", "20", "--journal", "6", "--wrong-record-every", "2", "--drop-journal-every", "3" });
    auto& sim = terminal.simulator;
    ASSERT_TRUE (sim.start());
    LinkUnderTest link (1);
    ASSERT_TRUE (link.runUntil ([&] { return ! link.images.empty(); }));
    for (uint16_t number = 1; number <= 4; ++number)
    {
        bool got = false;
        for (int attempt = 0; attempt < 4 && ! got; ++attempt)
        {
            Bytes block (commandBlockSize, 0);
            le::put16 (block.data() + 46, number);
            sealCommandBlock (block.data());
            link.records.clear();
            const auto answersBefore = journalAnswers (sim.trace()).size();
            ASSERT_TRUE (link.session.sendControl (ReadJournalRecord, block.data(), commandBlockSize));
            // Wait for the simulator's answer or its refusal, then (if answered) for the record.
            std::vector<bool> answers;
            ASSERT_TRUE (link.runUntil ([&] { return (answers = journalAnswers (sim.trace())).size() > answersBefore; }))
                << "the simulator neither answered nor dropped the request";
            if (answers.back())
            {
                ASSERT_TRUE (link.runUntil ([&] { return ! link.records.empty(); })) << "the record sent never arrived";
            }
            for (const auto& r : link.records)
                got = got || (payloadCrcMatches (r.data(), r.size()) && le::get16 (r.data() + 532) == number);
        }
        EXPECT_TRUE (got) << "record " << number;
    }
    const auto trace = sim.trace();
    const auto faulted = std::count_if (trace.begin(), trace.end(), [] (const auto& l) {
        return l.value ("fault", "") == "wrong-record" || l.value ("event", "").find ("drop-journal") != std::string::npos;
    });
    EXPECT_GE (faulted, 2) << "the faults were injected";
}

// The simulator starts from a configuration file's platform table.
TEST (SimulatorLink, StartsFromAConfigurationFile)
{
    Settings author;
    author.config.platforms[4].canId = 0x4321;
    author.config.platforms[4].controlMass = 7000;
    author.config.platforms[4].allowedDeviation = 250;
    author.config.platforms[4].state = onDuty;
    zet::test::SimulatedTerminal terminal;
    const juce::File file (terminal.sandbox.root() + "/table.wp");
    juce::String error;
    ASSERT_TRUE (author.saveSettingsTo (file, error)) << error;

    auto sim = terminal.another ({ "--rate", "50", "--config", file.getFullPathName().toStdString() }, 1);
    ASSERT_TRUE (sim.start());
    LinkUnderTest link (1);
    ASSERT_TRUE (link.runUntil ([&] { return ! link.validImages().empty(); }));
    const auto image = configurationFromBytes (link.validImages().back().data());
    const auto& cell = image.platforms[4];
    EXPECT_EQ (uint32_t (cell.canId), 0x4321u);
    EXPECT_EQ (int32_t (cell.controlMass), 7000);
    EXPECT_EQ (int32_t (cell.allowedDeviation), 250);
    EXPECT_EQ (cell.state & (onDuty | linkPresent), onDuty | linkPresent);
    EXPECT_EQ (uint32_t (image.platforms[0].canId), 0u) << "cells the file leaves empty stay empty";
}

TEST (SimulatorLink, StopsCleanlyOnSigtermAndRemovesItsLink)
{
    zet::test::SimulatedTerminal terminal;
    auto& sim = terminal.simulator;
    ASSERT_TRUE (sim.start());
    EXPECT_TRUE (sim.linkExists());
    EXPECT_EQ (sim.stop(), 0);
    EXPECT_FALSE (std::filesystem::is_symlink (sim.linkPath()));
    const auto trace = sim.trace();
    ASSERT_FALSE (trace.empty());
    EXPECT_EQ (trace.back().value ("event", ""), "stopped");
}
} // namespace
