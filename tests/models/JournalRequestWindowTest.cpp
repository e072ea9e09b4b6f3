// The journal read's request window on a clock of the test's own: step by step
// against a script, then whole reads against a terminal played in memory.
#include "models/JournalRequestWindow.h"
#include "wire/ByteOrder.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace
{
using Record = JournalRequestWindow::Record;

// Record `number` of a journal whose contents differ from record to record.
Record recordOf (uint32_t contentsOf, uint32_t number)
{
    Record record {};
    for (std::size_t i = 0; i < 532; ++i)
        record[i] = static_cast<uint8_t> (contentsOf * 7 + i);
    le::put16 (record.data() + 532, static_cast<uint16_t> (number));
    return record;
}
Record recordOf (uint32_t number) { return recordOf (number, number); }

std::vector<uint32_t> takeAll (JournalRequestWindow& window)
{
    std::vector<uint32_t> taken;
    Record record;
    while (window.takeInOrder (record))
        taken.push_back (le::get16 (record.data() + 532));
    return taken;
}
} // namespace

// One moment of a read: what came (0: nothing; negative: a damaged record), what
// was asked for then (at most one a millisecond), the width after it and what
// could be taken in order.
TEST (JournalRequestWindow, GrowsInOrderFallsBackOnALossAndAsksAgain)
{
    JournalRequestWindow window;
    window.begin (1, 100);
    const struct
    {
        int64_t atMs;
        int answer;
        std::optional<uint32_t> request;
        int width;
        std::vector<uint32_t> taken;
    } script[] {
        { 0, 0, 1, 1, {} },
        { 0, 0, std::nullopt, 1, {} }, // the window is full
        { 5, 1, 2, 2, { 1 } },         // in order: one wider
        { 5, 0, std::nullopt, 2, {} }, // not twice in one millisecond
        { 6, 0, 3, 2, {} },
        { 7, 0, std::nullopt, 2, {} }, // full
        { 10, 2, 4, 3, { 2 } },
        { 11, 3, 5, 4, { 3 } },
        { 12, 0, 6, 4, {} },
        { 13, 0, 7, 4, {} },
        { 14, 0, std::nullopt, 4, {} }, // 4, 5, 6 and 7 outstanding
        { 15, 5, 4, 1, {} },            // 5 passed 4: 4 is lost, back to 1, and 4 asked again at once
        { 16, 6, std::nullopt, 2, {} }, // 7 and 4 outstanding
        { 17, 7, 8, 3, {} },
        { 18, 0, 9, 3, {} },
        { 20, 4, 10, 4, { 4, 5, 6, 7 } }, // kept until the gap closed, then taken in order
        { 21, -1, std::nullopt, 1, {} },  // damaged: back to 1 (8, 9 and 10 outstanding)
        { 22, 8, std::nullopt, 2, { 8 } },
        { 23, 9, 11, 3, { 9 } },
    };
    for (const auto& s : script)
    {
        if (s.answer > 0)
            EXPECT_EQ (window.answered (recordOf (static_cast<uint32_t> (s.answer)).data(), s.atMs), JournalRequestWindow::Answer::kept) << s.atMs;
        else if (s.answer < 0)
            window.damaged();
        EXPECT_EQ (window.takeRequest (s.atMs), s.request) << "at " << s.atMs << " ms";
        EXPECT_EQ (window.width(), s.width) << "at " << s.atMs << " ms";
        EXPECT_EQ (takeAll (window), s.taken) << "at " << s.atMs << " ms";
    }
    EXPECT_EQ (window.lossesSeen(), 1u);
    EXPECT_EQ (window.requestsSent(), 12u);
}

// An answer not asked for (outside the range, or never asked) is not kept, and
// the oldest request, which it answered, is asked for again; a copy of one come
// already is dropped; an answer that came under the number of the record after
// it (passing that one) is found out by its contents and that number asked again.
TEST (JournalRequestWindow, AnswersNotAskedForAreNeverTaken)
{
    using Answer = JournalRequestWindow::Answer;
    JournalRequestWindow window;
    window.begin (3, 9);
    EXPECT_EQ (window.takeRequest (0), 3u);
    EXPECT_EQ (window.answered (recordOf (2).data(), 1), Answer::notAsked);
    EXPECT_EQ (window.width(), 1);
    EXPECT_EQ (window.takeRequest (1), 3u) << "asked again at once";
    EXPECT_EQ (window.answered (recordOf (7).data(), 2), Answer::notAsked);
    EXPECT_EQ (window.takeRequest (2), 3u);
    EXPECT_EQ (window.answered (recordOf (3).data(), 3), Answer::kept);
    EXPECT_EQ (window.answered (recordOf (3).data(), 3), Answer::repeated);
    EXPECT_EQ (takeAll (window), (std::vector<uint32_t> { 3 }));
    EXPECT_EQ (window.answered (recordOf (3).data(), 4), Answer::repeated);

    // 4 and 5 asked; 4's answer comes numbered 5 with 4's contents, then the real 5.
    EXPECT_EQ (window.takeRequest (4), 4u);
    EXPECT_EQ (window.takeRequest (5), 5u);
    EXPECT_EQ (window.answered (recordOf (4, 5).data(), 6), Answer::kept);
    EXPECT_EQ (window.answered (recordOf (5).data(), 6), Answer::repeated);
    EXPECT_EQ (window.takeRequest (7), 4u);
    EXPECT_EQ (window.answered (recordOf (4).data(), 8), Answer::kept);
    EXPECT_EQ (takeAll (window), (std::vector<uint32_t> { 4 })) << "the 5 that held 4's contents is not taken";
    EXPECT_EQ (window.takeRequest (9), 5u);
    EXPECT_EQ (window.answered (recordOf (5).data(), 10), Answer::kept);
    Record taken;
    ASSERT_TRUE (window.takeInOrder (taken));
    EXPECT_EQ (taken, recordOf (5));
}

// The time-out: firstTimeoutMs before a round trip is measured, then four times
// the recent mean, at least shortestTimeoutMs; a request timed out is asked again.
TEST (JournalRequestWindow, TheTimeOutFollowsTheRoundTrip)
{
    JournalRequestWindow window;
    window.begin (1, 50);
    EXPECT_EQ (window.msUntilDue (0), 0);
    ASSERT_EQ (window.takeRequest (0), 1u);
    EXPECT_EQ (window.timeoutMs(), JournalRequestWindow::firstTimeoutMs);
    EXPECT_EQ (window.msUntilDue (10), JournalRequestWindow::firstTimeoutMs - 10);
    window.answered (recordOf (1).data(), 40);
    EXPECT_EQ (window.timeoutMs(), 160);
    EXPECT_EQ (window.msUntilDue (40), 0);
    ASSERT_EQ (window.takeRequest (40), 2u);
    EXPECT_EQ (window.msUntilDue (40), 1) << "the next request in a millisecond";
    ASSERT_EQ (window.takeRequest (41), 3u);
    EXPECT_EQ (window.msUntilDue (41), 159) << "the window is full: the time-out of request 2";
    EXPECT_EQ (window.takeRequest (199), std::nullopt);
    EXPECT_EQ (window.takeRequest (200), 2u);
    EXPECT_EQ (window.width(), 1);

    // Short round trips: the time-out stays at its least.
    JournalRequestWindow fast;
    fast.begin (1, 50);
    for (uint32_t n = 1; n <= 20; ++n)
    {
        const auto asked = fast.takeRequest (static_cast<int64_t> (n) * 10);
        ASSERT_EQ (asked, n);
        fast.answered (recordOf (n).data(), static_cast<int64_t> (n) * 10 + 2);
    }
    EXPECT_EQ (fast.timeoutMs(), JournalRequestWindow::shortestTimeoutMs);
}

namespace
{
// A terminal played in memory, one millisecond at a time: it answers in order
// after its latency, holds at most `queue` requests (0: any number) and drops
// those beyond, loses the answers to the requests numbered in `lost` (counted
// from 1 in the order they came), damages every damageEvery-th answer and
// numbers every mislabelEvery-th one as the record after it.
struct Play
{
    const char* name;
    int latencyMs;
    std::size_t queue;
    std::set<int> lost;
    int damageEvery;
    int mislabelEvery;
    int64_t mostMs; // the read is over by then
};

struct Outcome
{
    std::vector<Record> taken;
    int64_t tookMs = 0;
    int sameMillisecond = 0; // requests sent in the millisecond of the one before
    uint64_t requests = 0;
};

Outcome playRead (const Play& play, uint32_t records)
{
    JournalRequestWindow window;
    window.begin (1, records);
    struct Pending
    {
        int64_t atMs;
        uint32_t number;
        bool damaged, mislabelled;
    };
    std::deque<Pending> pending;
    int received = 0, answered = 0;
    int64_t lastRequestMs = -1;
    Outcome outcome;
    int64_t now = 0;
    for (; now <= play.mostMs && ! window.complete(); ++now)
    {
        while (! pending.empty() && pending.front().atMs <= now)
        {
            const auto p = pending.front();
            pending.pop_front();
            if (p.damaged)
                window.damaged();
            else
                window.answered ((p.mislabelled ? recordOf (p.number, p.number + 1) : recordOf (p.number)).data(), now);
        }
        Record record;
        while (window.takeInOrder (record))
            outcome.taken.push_back (record);
        if (const auto number = window.takeRequest (now))
        {
            outcome.sameMillisecond += now == lastRequestMs ? 1 : 0;
            lastRequestMs = now;
            ++received;
            if ((play.queue != 0 && pending.size() >= play.queue) || play.lost.count (received) != 0)
                continue;
            ++answered;
            const int64_t at = std::max (now + play.latencyMs, pending.empty() ? 0 : pending.back().atMs);
            pending.push_back ({ at, *number, play.damageEvery != 0 && answered % play.damageEvery == 0,
                                 play.mislabelEvery != 0 && answered % play.mislabelEvery == 0 });
        }
    }
    outcome.tookMs = now;
    outcome.requests = window.requestsSent();
    return outcome;
}
} // namespace

// Whatever the terminal does, the records taken are the terminal's own, each
// once, in order, and never two requests in one millisecond.
TEST (JournalRequestWindow, WholeReadsAgainstTheFaultsOfATerminal)
{
    constexpr uint32_t records = 300;
    const Play plays[] {
        { "in order, 1 ms", 1, 0, {}, 0, 0, 1000 },
        { "answers lost", 2, 0, { 1, 7, 8, 50, 51, 52, 200, 333 }, 0, 0, 10000 },
        { "the last answer lost", 2, 0, { 300 }, 0, 0, 10000 },
        { "damaged answers", 2, 0, {}, 9, 0, 10000 },
        { "answers numbered as the next record", 2, 0, {}, 0, 7, 10000 },
        { "a queue of one request", 3, 1, {}, 0, 0, 10000 },
        { "a queue of one request, slow", 16, 1, {}, 0, 0, 20000 },
        { "everything at once", 3, 2, { 5, 40, 41 }, 13, 11, 20000 },
    };
    for (const auto& play : plays)
    {
        SCOPED_TRACE (play.name);
        const auto outcome = playRead (play, records);
        ASSERT_EQ (outcome.taken.size(), records) << "over after " << outcome.tookMs << " ms";
        for (uint32_t n = 1; n <= records; ++n)
            EXPECT_EQ (outcome.taken[n - 1], recordOf (n)) << "record " << n;
        EXPECT_EQ (outcome.sameMillisecond, 0);
        std::printf ("%-40s %5lld ms, %4llu requests for %u records\n", play.name, static_cast<long long> (outcome.tookMs),
                     static_cast<unsigned long long> (outcome.requests), records);
    }
}

// A terminal that holds one request at a time is read at one record a round trip
// at least, as a read that waits for each answer before it asks again.
TEST (JournalRequestWindow, AQueueOfOneIsReadNoSlowerThanOneRecordARoundTrip)
{
    constexpr uint32_t records = 200;
    for (const int latencyMs : { 1, 3, 16 })
    {
        const auto outcome = playRead ({ "queue of one", latencyMs, 1, {}, 0, 0, 100000 }, records);
        ASSERT_EQ (outcome.taken.size(), records) << latencyMs;
        // One record a round trip: latency + the millisecond its request waits for.
        EXPECT_LE (outcome.tookMs, static_cast<int64_t> (records) * (latencyMs + 1) + 10) << latencyMs;
    }
    // With no queue limit the line is kept busy: one record a millisecond.
    const auto unlimited = playRead ({ "no limit", 16, 0, {}, 0, 0, 100000 }, records);
    EXPECT_LE (unlimited.tookMs, static_cast<int64_t> (records) + 100);
}
