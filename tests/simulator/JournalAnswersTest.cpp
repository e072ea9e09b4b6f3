// How the simulator holds the journal's answers up: its options, and what the
// engine queues for the line when requests come.
#include "simulator/SimulatorEngine.h"
#include "simulator/SimulatorOptions.h"
#include "simulator/TerminalModel.h"
#include "wire/CommandBlock.h"
#include "wire/Protocol.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace
{
using zet::sim::SimulatorOptions;

TEST (SimulatorOptions, AnswerTimingDefaultsToAnsweringAtOnceAndTakesItsOptions)
{
    const SimulatorOptions defaults;
    EXPECT_EQ (defaults.timing.answerLatencyMs, 0u);
    EXPECT_EQ (defaults.timing.adapterLatencyMs, 0u);
    EXPECT_EQ (defaults.timing.queueLimit, 0u);
    EXPECT_EQ (defaults.timing.lostShare, 0.0);

    // Both journal values sit at 65535, the largest number a 16-bit record number can hold; 65536
    // is refused below.
    SimulatorOptions o;
    std::string error;
    ASSERT_TRUE (zet::sim::parseSimulatorOptions ({ "--answer-latency", "3", "--adapter-latency", "16", "--queue", "1", "--lose-answers",
                                                    "0.01", "--journal", "65535", "--journal-limit", "65535" },
                                                  o, error))
        << error;
    EXPECT_EQ (o.timing.answerLatencyMs, 3u);
    EXPECT_EQ (o.timing.adapterLatencyMs, 16u);
    EXPECT_EQ (o.timing.queueLimit, 1u);
    EXPECT_DOUBLE_EQ (o.timing.lostShare, 0.01);
    EXPECT_EQ (o.journal, 65535u);
    EXPECT_EQ (o.journalLimit, 65535u);

    // Each value lies just outside its range or has the wrong sign. A queue of 0 is refused on the
    // command line although 0 is the default, where it sets no limit.
    for (const auto& bad : std::vector<std::vector<std::string>> {
             { "--queue", "0" },
             { "--lose-answers", "1.5" },
             { "--answer-latency", "-1" },
             { "--adapter-latency", "256" },
             { "--journal", "65536" } })
    {
        SimulatorOptions fresh;
        EXPECT_FALSE (zet::sim::parseSimulatorOptions (bad, fresh, error)) << bad.front();
    }
    const auto help = zet::sim::simulatorHelpText();
    for (const char* name : { "--answer-latency", "--adapter-latency", "--queue", "--lose-answers" })
        EXPECT_NE (help.find (name), std::string::npos) << name;
}

// Builds a complete request frame for one record. The block keeps the size journalCommandBlock
// gives it, so the buffer is the frame header plus exactly that many bytes.
std::vector<uint8_t> journalRequest (uint16_t number)
{
    const auto block = journalCommandBlock (ReadJournalRecord, number, {});
    std::vector<uint8_t> frame (frameHeaderSize + block.size());
    assembleFrame (ReadJournalRecord, block.data(), static_cast<uint16_t> (block.size()), frame.data(), frame.size());
    return frame;
}

// firstNotBeforeMs stays -1 when no answer is queued, which is what the table below expects for
// lost answers.
struct Queued
{
    std::size_t answers = 0;
    int64_t firstNotBeforeMs = -1;
};

// Counts answers by their closing chunk, so one split over several chunks still counts once. The
// queue is only read; callers clear it themselves.
Queued answersQueued (zet::sim::SimulatorEngine& engine)
{
    Queued queued;
    for (const auto& chunk : engine.output())
        if (chunk.endsAnswer)
        {
            if (queued.answers++ == 0)
                queued.firstNotBeforeMs = chunk.notBeforeMs;
        }
    return queued;
}
} // namespace

// Requests that come together: answered at once by default; after the answer
// latency; up to the queue's length, the rest dropped; or lost in the share asked.
TEST (SimulatorEngine, JournalAnswersFollowTheirTiming)
{
    // Requests arrive at 100 ms, so notBeforeMs is 100 plus the answer latency: 100 + 5 = 105.
    // With a queue of one, the first of three requests takes the place and the other two are
    // dropped, leaving one answer.
    const struct
    {
        const char* name;
        std::vector<std::string> arguments;
        int requests;
        std::size_t answers;
        int64_t notBeforeMs;
    } cases[] {
        { "today's terminal", {}, 3, 3, 100 },
        { "answer latency", { "--answer-latency", "5" }, 3, 3, 105 },
        { "a queue of one", { "--queue", "1", "--answer-latency", "5" }, 3, 1, 105 },
        { "a queue of two", { "--queue", "2" }, 3, 2, 100 },
        { "every answer lost", { "--lose-answers", "1" }, 3, 0, -1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SimulatorOptions options;
        std::string error;
        ASSERT_TRUE (zet::sim::parseSimulatorOptions (c.arguments, options, error)) << error;
        zet::sim::ModelSettings settings;
        settings.steady = true;
        // Ten records exist from the start, so requests 1 to 4 all name a real record and a
        // missing answer can only come from the timing options.
        settings.journalPrefill = 10;
        settings.journalInterval = 0;
        zet::sim::TerminalModel model (settings);
        zet::sim::TraceWriter trace ("");
        zet::sim::SimulatorEngine engine (options, model, trace);
        engine.tick (100);
        engine.output().clear(); // the first image
        // All requests carry the same time and nothing is taken from the output between them, so
        // they compete for the queue's places.
        for (int n = 1; n <= c.requests; ++n)
        {
            const auto frame = journalRequest (static_cast<uint16_t> (n));
            engine.received (frame.data(), frame.size(), 100);
        }
        const auto queued = answersQueued (engine);
        EXPECT_EQ (queued.answers, c.answers);
        EXPECT_EQ (queued.firstNotBeforeMs, c.notBeforeMs);

        // Once the answers have left, the terminal takes requests again.
        engine.output().clear();
        // With the output emptied, even the queue of one has room again and exactly one new answer
        // is expected; when every answer is lost, there is still none.
        const auto frame = journalRequest (4);
        engine.received (frame.data(), frame.size(), 200);
        EXPECT_EQ (answersQueued (engine).answers, c.answers == 0 ? 0u : 1u);
    }

    // A share of answers lost is drawn from the seed: the same each run, some but not all.
    SimulatorOptions options;
    std::string error;
    ASSERT_TRUE (zet::sim::parseSimulatorOptions ({ "--lose-answers", "0.25", "--seed", "7" }, options, error));
    std::vector<std::size_t> runs;
    // Each run gets a new model and engine from the same options, so the seed is what makes the
    // two counts agree.
    for (int run = 0; run < 2; ++run)
    {
        zet::sim::ModelSettings settings;
        settings.journalPrefill = 10;
        zet::sim::TerminalModel model (settings);
        zet::sim::TraceWriter trace ("");
        zet::sim::SimulatorEngine engine (options, model, trace);
        for (int i = 0; i < 200; ++i)
        {
            // Record numbers cycle through 1 to 10, matching the ten prefilled records: i = 9 asks
            // for 10 and i = 10 for 1 again.
            const auto frame = journalRequest (static_cast<uint16_t> (1 + i % 10));
            engine.received (frame.data(), frame.size(), 0);
        }
        runs.push_back (answersQueued (engine).answers);
    }
    EXPECT_EQ (runs[0], runs[1]);
    // A quarter of 200 lost leaves about 150 answers. The wide bounds accept whatever the seed
    // draws, yet fail if nothing is lost (200) or if half or more is.
    EXPECT_GT (runs[0], 100u);
    EXPECT_LT (runs[0], 190u);
}
