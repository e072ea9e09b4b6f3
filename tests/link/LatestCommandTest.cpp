// The hand-over of the last command the history kept and its decision: only the
// latest entry counts, and every change moves the sequence a page's thread watches.
#include "link/LatestCommand.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
history::Entry entry (const char* id)
{
    history::Entry e;
    e.id = id;
    e.command = "CalibrateZero";
    e.platforms = { 3 };
    return e;
}

history::Completion decision (const char* id, history::Outcome outcome)
{
    history::Completion c;
    c.entryId = id;
    c.outcome = outcome;
    return c;
}
} // namespace

TEST (LatestCommand, OnlyTheLatestEntrysDecisionIsShown)
{
    LatestCommand latest;
    EXPECT_EQ (latest.sequence(), 0u);
    latest.decided (decision ("", history::Outcome::confirmed)); // nothing kept yet
    EXPECT_EQ (latest.sequence(), 0u);

    latest.sent (entry ("a"));
    auto seen = latest.latest();
    EXPECT_EQ (seen.sequence, 1u);
    EXPECT_EQ (seen.entry.entry.id, "a");
    EXPECT_FALSE (seen.entry.completion);

    latest.sent (entry ("b"));
    latest.decided (decision ("a", history::Outcome::confirmed)); // the earlier command, decided late
    seen = latest.latest();
    EXPECT_EQ (seen.sequence, 2u);
    EXPECT_EQ (seen.entry.entry.id, "b");
    EXPECT_FALSE (seen.entry.completion);

    latest.decided (decision ("b", history::Outcome::notConfirmed));
    seen = latest.latest();
    EXPECT_EQ (seen.sequence, 3u);
    ASSERT_TRUE (seen.entry.completion);
    EXPECT_EQ (seen.entry.completion->outcome, history::Outcome::notConfirmed);
    EXPECT_EQ (seen.entry.entry.platforms, std::vector<int> { 3 });
}

// A reader on another thread sees whole records: an entry with its own decision or none.
TEST (LatestCommand, AReaderOnAnotherThreadSeesWholeRecords)
{
    LatestCommand latest;
    std::atomic<bool> done { false };
    std::atomic<int> torn { 0 };
    std::thread reader ([&] {
        while (! done)
        {
            const auto seen = latest.latest();
            if (seen.entry.completion && seen.entry.completion->entryId != seen.entry.entry.id)
                ++torn;
        }
    });
    for (int i = 0; i < 2000; ++i)
    {
        const auto id = std::to_string (i);
        latest.sent (entry (id.c_str()));
        latest.decided (decision (id.c_str(), history::Outcome::confirmed));
    }
    done = true;
    reader.join();
    EXPECT_EQ (torn, 0);
    EXPECT_EQ (latest.sequence(), 4000u);
}
