// The link's counters against the terminal simulator with its faults: each
// counter equals what the simulator's trace says it did, within the frames still
// on their way at the moment of comparison. The link page is the consumer of the
// routed payloads, as it is when it is shown.
#include "LinkHealthTestSupport.h"

#include "app/MainWindow.h"
#include "core/DecimalText.h"
#include "history/HistoryStore.h"
#include "models/LinkHealthLogic.h"
#include "pages/LinkHealth.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

using namespace linkhealth_test;
using zet::test::pumpFor;
using zet::test::pumpUntil;

namespace
{
// What the first `routed` frames of the line add up to.
struct LinePrefix
{
    uint64_t images = 0, records = 0, badImages = 0, badRecords = 0, bytes = 0, garbage = 0;
};

LinePrefix prefixOf (const std::vector<LineFrame>& frames, std::size_t routed)
{
    LinePrefix p;
    for (std::size_t i = 0; i < routed && i < frames.size(); ++i)
    {
        const auto& f = frames[i];
        const bool crcOk = payloadCrcMatches (f.payload.data(), f.payload.size());
        EXPECT_EQ (crcOk, ! f.badCrc) << "frame " << i;
        (f.type == ConfigurationImage ? p.images : p.records) += 1;
        (f.type == ConfigurationImage ? p.badImages : p.badRecords) += crcOk ? 0 : 1;
        p.bytes += f.lineBytes();
        p.garbage += f.garbageBefore;
    }
    return p;
}

uint64_t lineBytesFrom (const std::vector<LineFrame>& frames, std::size_t first)
{
    uint64_t bytes = 0;
    for (std::size_t i = first; i < frames.size(); ++i)
        bytes += frames[i].lineBytes();
    return bytes;
}

struct FaultCase
{
    const char* name;
    std::vector<std::string> arguments;
    bool lineRate;
};
} // namespace

TEST (LinkCounters, EqualWhatTheSimulatorDidUnderEachFault)
{
    const FaultCase cases[] = {
        { "bad CRC every 7th image", { "--rate", "200", "--bad-crc-every", "7", "--journal", "20" }, false },
        { "garbage between frames", { "--rate", "200", "--garbage", "--journal", "20" }, false },
        { "frames written in pieces", { "--rate", "200", "--split", "--bad-crc-every", "5", "--journal", "20" }, false },
        { "the full line rate with every fault", { "--rate", "0", "--garbage", "--split", "--bad-crc-every", "10", "--journal", "20" }, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto& session = freshSession (1);
        zet::test::SimulatedTerminal terminal (c.arguments);
        auto& simulator = terminal.simulator;
        ASSERT_TRUE (simulator.start());
        {
            LinkHealth page (session);
            zet::test::DispatcherThread dispatcher (session);
            ASSERT_TRUE (pumpUntil ([&] { return session.stats.framesReceived[ConfigurationImage] >= 60; }, 15000));

            // The commands of both pages, and journal records in answer.
            const LocalClock clock { 5, 4, 3, 2, 1, 6, 2026 };
            ASSERT_TRUE (send (session, PollCan, controlCommand (1, clock).data()));
            ASSERT_TRUE (send (session, SyncTime, controlCommand (2, clock).data()));
            ASSERT_TRUE (send (session, SetControlMass, controlCommand (3, clock).data()));
            for (uint16_t number = 1; number <= 3; ++number)
                ASSERT_TRUE (send (session, ReadJournalRecord, journalCommandBlock (ReadJournalRecord, number, {}).data()));
            ASSERT_TRUE (simulator.waitForTrace ([] (const zet::test::TraceLines& t) {
                int received = 0;
                for (const auto& line : t)
                    received += line.value ("dir", "") == "rx" ? 1 : 0;
                return received == 6;
            }));
            ASSERT_TRUE (pumpUntil ([&] { return session.stats.framesReceived[JournalRecord] == 3; }, 5000));
            pumpFor (200);

            // The moment of comparison: the page takes what was routed, and nothing
            // else runs on the message thread until the counters are copied.
            page.refresh();
            const LinkStats seen = session.stats;
            const auto trace = simulator.trace();
            const auto frames = lineFrames (trace);

            const std::size_t routed = seen.totalFrames();
            // The trace, read after the copy, is ahead of it by the frames on their way and those sent since.
            ASSERT_GE (frames.size(), routed);
            const auto prefix = prefixOf (frames, routed);
            EXPECT_EQ (seen.framesReceived[ConfigurationImage], prefix.images);
            EXPECT_EQ (seen.framesReceived[JournalRecord], prefix.records);
            EXPECT_EQ (prefix.records, 3u);
            EXPECT_EQ (seen.headersGivenUp, 0u);

            // The consumer finds every spoiled payload that its ring took.
            EXPECT_EQ (seen.journalCrcFailures, prefix.badRecords);
            if (! c.lineRate)
            {
                EXPECT_EQ (seen.framesDroppedRingFull, 0u);
            }
            if (seen.framesDroppedRingFull == 0)
            {
                EXPECT_EQ (seen.imageCrcFailures, prefix.badImages);
            }
            else
            {
                // Ten times a second the page takes what the ring holds; at the full
                // line rate the ring may overflow in between, and a dropped image may be a spoiled one.
                EXPECT_LE (seen.imageCrcFailures, prefix.badImages);
                EXPECT_GE (seen.imageCrcFailures + seen.framesDroppedRingFull, prefix.badImages);
            }
            EXPECT_GT (prefix.badImages + prefix.garbage, 0u) << "the fault showed";

            // Bytes: all of the routed frames and the junk before them, and at most what followed.
            EXPECT_GE (seen.bytesReceived, prefix.bytes);
            EXPECT_LE (seen.bytesReceived - prefix.bytes, lineBytesFrom (frames, routed));
            // Skipped: the junk, and at most the next frame's junk and the header bytes in the window.
            const uint64_t nextGarbage = routed < frames.size() ? frames[routed].garbageBefore : 0;
            EXPECT_GE (seen.bytesSkipped, prefix.garbage);
            EXPECT_LE (seen.bytesSkipped, prefix.garbage + nextGarbage + frameHeaderSize);

            // Commands, by type, as the simulator received them.
            for (int type = 0; type < LinkStats::typeCount; ++type)
                EXPECT_EQ (seen.commandsSent[static_cast<std::size_t> (type)],
                           zet::test::TerminalSimulator::select (trace, "rx", type).size())
                    << "type " << type;
            EXPECT_EQ (seen.writesFailed, 0u);
            EXPECT_EQ (seen.portOpens, static_cast<uint64_t> (eventCount (trace, "line open")));
            EXPECT_EQ (seen.portOpenFailures, 0u);

            // The monitor holds the newest frames of the line byte for byte, in order.
            const auto& log = session.frameLog;
            std::size_t lineIndex = routed;
            std::size_t compared = 0;
            for (uint64_t sequence = log.nextSequence(); sequence-- > log.oldestSequence();)
            {
                const auto* frame = log.find (sequence);
                ASSERT_NE (frame, nullptr);
                if (frame->outbound)
                    continue;
                ASSERT_GT (lineIndex, 0u);
                const auto& expected = frames[--lineIndex];
                ASSERT_EQ (frame->type, expected.type) << "sequence " << sequence;
                ASSERT_TRUE (std::equal (expected.payload.begin(), expected.payload.end(), frame->payload, frame->payload + frame->length));
                ++compared;
            }
            EXPECT_GT (compared, 0u);
            EXPECT_TRUE (lineIndex == 0 || log.oldestSequence() > 0) << "every routed frame is held, or the oldest gave way";
        }
        session.port.reset();
    }
}

// The damaged images that come while a page that shows no image is on the screen
// (the charts, the history) are counted all the same: the window's content shows
// that page while the simulator spoils every third image, then the link page, whose
// count of images with a CRC error is every spoiled image routed so far.
TEST (LinkCounters, DamagedImagesAreCountedWhicheverPageIsShown)
{
    const auto historyFolder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("zet-counters-history", "");
    ASSERT_TRUE (historyFolder.createDirectory());
    struct Shown
    {
        const char* page;
        int row;
    };
    for (const auto& shown : { Shown { "4 Графики", 3 }, Shown { "5 История", 4 } })
    {
        SCOPED_TRACE (shown.page);
        auto& session = freshSession (1);
        session.historyStore = std::make_unique<history::Store> (historyFolder.getFullPathName().toStdString());
        zet::test::SimulatedTerminal terminal ({ "--rate", "100", "--bad-crc-every", "3" });
        ASSERT_TRUE (terminal.simulator.start());
        {
            ContentComponent content (session);
            content.setSize (MainAppWindow::windowWidth, MainAppWindow::windowHeight);
            content.tabList.selectRow (shown.row);
            ASSERT_EQ (content.currentPage->getName(), utf8 (shown.page));
            const auto imagesBefore = session.stats.framesReceived[ConfigurationImage];
            ASSERT_TRUE (pumpUntil ([&] { return session.stats.framesReceived[ConfigurationImage] >= imagesBefore + 20; }, 15000));

            content.tabList.selectRow (2);
            auto* page = dynamic_cast<LinkHealth*> (content.currentPage.get());
            ASSERT_NE (page, nullptr);
            page->refresh(); // the moment of comparison, as in the test above
            const LinkStats seen = session.stats;
            const auto frames = lineFrames (terminal.simulator.trace());
            ASSERT_GE (frames.size(), seen.totalFrames());
            const auto prefix = prefixOf (frames, seen.totalFrames());
            EXPECT_EQ (seen.framesDroppedRingFull, 0u);
            EXPECT_GE (prefix.badImages, 6u) << "the fault showed";
            EXPECT_EQ (seen.imageCrcFailures, prefix.badImages);
            EXPECT_EQ (page->receivedLabel->getText(), countersTexts (seen).received);
            EXPECT_TRUE (page->receivedLabel->getText().contains (utf8 ("Образов с ошибкой CRC")));
        }
        session.port.reset();
    }
    historyFolder.deleteRecursively();
}

// Nobody takes the images: the ring holds as many whole ones as fit, every further one is dropped and counted.
TEST (LinkCounters, FramesDroppedForAFullRing)
{
    auto& session = freshSession (1);
    zet::test::SimulatedTerminal terminal ({ "--rate", "0" });
    auto& simulator = terminal.simulator;
    ASSERT_TRUE (simulator.start());
    {
        zet::test::DispatcherThread dispatcher (session);
        ASSERT_TRUE (pumpUntil ([&] { return session.stats.framesReceived[ConfigurationImage] >= 120; }, 15000));
    }
    constexpr uint64_t ringHolds = 65536 / configurationImageSize;
    EXPECT_EQ (session.configStream.bytesHeld(), ringHolds * configurationImageSize);
    EXPECT_EQ (session.stats.framesDroppedRingFull, session.stats.framesReceived[ConfigurationImage] - ringHolds);
    std::size_t undelivered = 0;
    for (uint64_t sequence = session.frameLog.oldestSequence(); sequence < session.frameLog.nextSequence(); ++sequence)
        undelivered += session.frameLog.find (sequence)->delivered ? 0 : 1;
    EXPECT_EQ (undelivered, session.stats.framesDroppedRingFull);
    session.port.reset();
}

// The port's life: a hang-up, a silence, the operator's choice of a port, a
// re-creation for want of images and a failed write, each counted with its reason.
TEST (LinkCounters, PortOpensAndReopensWithTheirReasons)
{
    using Reason = LinkStats::ReopenReason;
    auto& session = freshSession (1);
    zet::test::SimulatedTerminal terminal ({ "--rate", "50", "--hangup-after", "1", "--silence-after", "3", "--silence-for", "2" });
    auto& simulator = terminal.simulator;
    ASSERT_TRUE (simulator.start());
    {
        LinkHealth page (session);
        auto dispatcher = std::make_unique<zet::test::DispatcherThread> (session);

        // The hang-up: the read fails, the link notes the device gone, and opens the new line when it appears.
        ASSERT_TRUE (pumpUntil ([&] { return session.stats.portOpens == 2; }, 10000));
        const auto trace = simulator.trace();
        EXPECT_EQ (eventCount (trace, "hangup"), 1);
        EXPECT_EQ (eventCount (trace, "line open"), 2);
        EXPECT_EQ (session.stats.reopensFor (Reason::deviceGone), 1u);
        EXPECT_GT (session.stats.portOpenFailures, 0u) << "the link tried while the line was away";
        EXPECT_EQ (session.stats.reopensFor (Reason::comChoice), 0u);

        // The silence: no whole image for longer than a second, then images again.
        ASSERT_TRUE (pumpUntil ([&] { return juce::Time::getMillisecondCounter() - session.stats.lastImageMs > 1500; }, 10000));
        page.refresh();
        // The seconds are written with a decimal comma.
        const auto shownSeconds = parseTypedNumber (page.lastImageLabel->getText().fromFirstOccurrenceOf (": ", false, false).upToFirstOccurrenceOf (" ", false, false)).value_or (0.0);
        EXPECT_GE (shownSeconds, 1.5) << page.lastImageLabel->getText();
        const auto imagesBefore = session.stats.framesReceived[ConfigurationImage];
        ASSERT_TRUE (pumpUntil ([&] { return session.stats.framesReceived[ConfigurationImage] > imagesBefore; }, 5000));
        EXPECT_EQ (session.stats.headersGivenUp, 0u);

        // The operator chooses the port again, as the Control page's list does.
        session.needReconnect = true;
        ASSERT_TRUE (pumpUntil ([&] { return session.stats.portOpens == 3; }));
        EXPECT_EQ (session.stats.reopensFor (Reason::comChoice), 1u);

        // The Control page re-creates the connection when images stop.
        session.createCOMConnection();
        EXPECT_EQ (session.stats.reopensFor (Reason::noImages), 1u);
        ASSERT_TRUE (pumpUntil ([&] { return session.checkDevice(); }));

        // A write to a line whose far end is gone fails; the next send reopens for that reason.
        dispatcher.reset();
        ASSERT_EQ (simulator.stop(), 0);
        const auto block = journalCommandBlock (ClearJournal, 0, {});
        EXPECT_FALSE (send (session, ClearJournal, block.data()));
        EXPECT_EQ (session.stats.writesFailed, 1u);
        EXPECT_EQ (session.stats.reopensFor (Reason::writeFailure), 0u);
        const auto failuresBefore = session.stats.portOpenFailures;
        EXPECT_FALSE (send (session, ClearJournal, block.data()));
        EXPECT_EQ (session.stats.reopensFor (Reason::writeFailure), 1u);
        EXPECT_EQ (session.stats.portOpenFailures, failuresBefore + 1);
        EXPECT_EQ (session.stats.writesFailed, 1u) << "no port, no write";
        EXPECT_EQ (session.stats.commandsSent[ClearJournal], 0u);
    }
    session.port.reset();
}
