#include "gateway/MqttPacing.h"

#include <gtest/gtest.h>

using Due = std::vector<std::pair<std::size_t, std::string>>;

TEST (MqttPacing, AChangeGoesAtOnceThenAtMostNTimesASecondAndTheNewestHeldValueWins)
{
    gateway::ChangePacer pacer (3, 4); // 250 ms a slot
    EXPECT_EQ (pacer.intervalMs(), 250);
    EXPECT_FALSE (pacer.nextDueInMs (0).has_value());

    pacer.offer (1, "a", 1000);
    EXPECT_EQ (pacer.due (1000), (Due { { 1, "a" } }));
    pacer.offer (1, "a", 1010);
    EXPECT_TRUE (pacer.due (1010).empty()) << "no change, nothing due";

    pacer.offer (1, "b", 1100);
    pacer.offer (2, "x", 1100);
    EXPECT_EQ (pacer.due (1100), (Due { { 2, "x" } })) << "slot 1 waits for its interval; slot 2 has its own";
    EXPECT_EQ (pacer.nextDueInMs (1100), 150);
    pacer.offer (1, "c", 1200);
    EXPECT_TRUE (pacer.due (1249).empty());
    EXPECT_EQ (pacer.due (1250), (Due { { 1, "c" } })) << "held, then published when the interval passed: the newest value";

    pacer.offer (1, "d", 1300);
    pacer.offer (1, "c", 1320);
    EXPECT_FALSE (pacer.nextDueInMs (1320).has_value()) << "back to what was published: no change";
    EXPECT_TRUE (pacer.due (2000).empty());

    pacer.offer (2, "y", 2000);
    EXPECT_EQ (pacer.everything (2000), (Due { { 1, "c" }, { 2, "y" } })) << "every slot offered, its newest value; slot 0 never offered";
    EXPECT_TRUE (pacer.due (5000).empty()) << "taken as published";
}

TEST (MqttPacing, ChangesThatComeAtTheRateGoAsTheyComeHoweverLateTheyAreTaken)
{
    gateway::ChangePacer pacer (1, 4);
    for (int i = 0; i < 20; ++i)
    {
        const int64_t came = 10000 + 250 * i;
        pacer.offer (0, std::to_string (i), came);
        EXPECT_EQ (pacer.due (came + 3), (Due { { 0, std::to_string (i) } })) << "taken 3 ms late, change " << i;
    }
    pacer.offer (0, "early", 14750 + 100);
    EXPECT_TRUE (pacer.due (14750 + 103).empty()) << "the rate still holds";
    EXPECT_EQ (pacer.nextDueInMs (14750 + 103), 147);
}

TEST (MqttPacing, TheQueueKeepsItsOrderAndCountsWhatDoesNotFit)
{
    gateway::OutQueue queue (3);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (queue.push ({ "t", std::to_string (i), true }), i < 3);
    EXPECT_EQ (queue.size(), 3u);
    EXPECT_EQ (queue.overflowed(), 2u);
    auto first = queue.pop();
    ASSERT_TRUE (first.has_value());
    EXPECT_EQ (first->payload, "0");
    queue.putBack (*first);
    std::string order;
    while (auto message = queue.pop())
        order += message->payload;
    EXPECT_EQ (order, "012");
    EXPECT_FALSE (queue.pop().has_value());
}
