#include "app/LogBar.h"
#include "app/MainWindow.h"
#include "app/PeriodicWorker.h"
#include "support/MessageLoop.h"
#include "support/Pty.h"
#include "support/Simulator.h"
#include "support/Session.h"
#include "support/Wait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

bool onMessageThread()
{
    return juce::MessageManager::getInstance()->isThisTheMessageThread();
}

// Counts its cycles in plain (non-atomic) members that only the message thread may
// touch: ThreadSanitizer reports any cycle run elsewhere, or alongside other work.
class CountingWorker : public PeriodicWorker
{
public:
    CountingWorker (int period, int& sharedTally) : PeriodicWorker ("counting", period), tally (sharedTally) {}
    ~CountingWorker() override { stopThread (-1); }

    int cycles = 0;
    int cyclesOffTheMessageThread = 0;
    std::atomic<int> dueInMs { 0 }; // what msUntilWork answers

private:
    void periodicWork() override
    {
        ++cycles;
        ++tally;
        if (! onMessageThread())
            ++cyclesOffTheMessageThread;
    }
    int msUntilWork() override { return dueInMs; }

    int& tally;
};
} // namespace

// Workers at the highest rate beside a message thread that is busy with work of
// its own, stopped and started again and again, from the message thread (which
// cannot run a posted work while it waits in stopThread) and from another thread,
// and destroyed with their last work still queued. Under AddressSanitizer a
// signal or a cycle reaching a worker that has gone is reported; under
// ThreadSanitizer a cycle off the message thread.
TEST (PeriodicWorker, SurvivesStopsStartsAndDeletionsBesideABusyMessageThread)
{
    int tally = 0; // touched by every worker's cycles and by the message thread's own work
    std::vector<std::unique_ptr<CountingWorker>> workers;
    for (int i = 0; i < 4; ++i)
        workers.push_back (std::make_unique<CountingWorker> (i % 2, tally));

    std::atomic<int> ownWorkPending { 0 };
    int restarts = 0, deletions = 0, stopsFromAnotherThread = 0;
    const auto end = Clock::now() + std::chrono::seconds (12);
    for (int round = 0; Clock::now() < end; ++round)
    {
        auto& worker = workers[static_cast<std::size_t> (round) % workers.size()];
        if (! worker->isThreadRunning())
            worker->startThread();

        // The message thread's own work, posted between the workers' cycles.
        for (int i = 0; i < 20 && ownWorkPending < 200; ++i)
        {
            ++ownWorkPending;
            juce::MessageManager::callAsync ([&] { ++tally; --ownWorkPending; });
        }
        zet::test::pumpFor (2);

        switch (round % 4)
        {
            case 0: // from the message thread, with work likely queued
                worker->stopThread (-1);
                ++restarts;
                break;
            case 1: // from another thread while the message thread keeps running the work
            {
                std::atomic<bool> stopped { false };
                std::thread stopper ([&] { worker->stopThread (-1); stopped = true; });
                EXPECT_TRUE (zet::test::pumpUntil ([&] { return stopped.load(); }));
                stopper.join();
                ++stopsFromAnotherThread;
                break;
            }
            case 2: // stopped and destroyed; what it left queued is delivered afterwards
                worker = std::make_unique<CountingWorker> (round % 2, tally);
                ++deletions;
                break;
            default:
                break;
        }
    }
    for (auto& worker : workers)
        worker->stopThread (-1);
    int cycles = 0;
    for (auto& worker : workers)
    {
        const int before = worker->cycles;
        cycles += before;
        EXPECT_EQ (worker->cyclesOffTheMessageThread, 0);
        EXPECT_TRUE (zet::test::deliverPending());
        EXPECT_EQ (worker->cycles, before) << "a stopped worker's queued work ran";
    }
    workers.clear();
    EXPECT_TRUE (zet::test::deliverPending()); // abandoned work of deleted workers does nothing
    EXPECT_TRUE (zet::test::pumpUntil ([&] { return ownWorkPending == 0; }));

    EXPECT_GT (restarts, 10);
    EXPECT_GT (stopsFromAnotherThread, 10);
    EXPECT_GT (deletions, 10);
    EXPECT_GT (cycles, 1000) << "the workers hardly ran";
    EXPECT_GT (tally, cycles);
}

// A cycle whose work is not due posts nothing; the first cycle always works;
// requestWork wakes a resting worker at once for one cycle; with work due every
// cycle, the work comes once a period and never more often.
TEST (PeriodicWorker, PostsOnlyCyclesWithWorkAndKeepsItsPeriod)
{
    int tally = 0;
    CountingWorker worker (10, tally);
    worker.dueInMs = PeriodicWorker::restUntilWoken;
    worker.startThread();
    ASSERT_TRUE (zet::test::pumpUntil ([&] { return worker.cycles == 1; }));
    zet::test::pumpFor (300);
    EXPECT_EQ (worker.handOvers(), 1u);
    EXPECT_EQ (worker.cycles, 1);

    worker.dueInMs = 20; // rests, looks again every 20 ms, still finds nothing
    worker.requestWork();
    ASSERT_TRUE (zet::test::pumpUntil ([&] { return worker.cycles == 2; }));
    zet::test::pumpFor (300);
    EXPECT_EQ (worker.handOvers(), 2u);

    worker.dueInMs = 0;
    const auto handedBefore = worker.handOvers();
    const auto start = Clock::now();
    ASSERT_TRUE (zet::test::pumpUntil ([&] { return worker.cycles >= 52; }));
    const auto elapsedMs = std::chrono::duration_cast<std::chrono::milliseconds> (Clock::now() - start).count();
    EXPECT_GE (elapsedMs, 50 * 10) << "50 cycles of a 10 ms period";
    EXPECT_EQ (worker.handOvers() - handedBefore, static_cast<uint64_t> (worker.cycles - 2));
}

// With no port chosen the frame dispatcher keeps "Нет связи с ТМ!" on the status
// bar while handing the message thread a drain only every 500 ms, not every 10 ms;
// the status bar hands over nothing while it has nothing to clear.
TEST (PeriodicWorker, IdleProgramWorkersHandOverAlmostNothing)
{
    auto* bar = LogBar::getInstance();
    bar->PrintLog ({});
    zet::test::pumpFor (200); // a cycle already under way when the message went
    const auto barBefore = bar->handOvers();
    zet::test::pumpFor (500);
    EXPECT_EQ (bar->handOvers(), barBefore);

    ContentComponent content (zet::test::freshSession());
    const auto noLink = juce::String::fromUTF8 ("Нет связи с ТМ!");
    ASSERT_TRUE (zet::test::pumpUntil ([&] { return bar->message == noLink; }));
    const auto dispatcherBefore = content.handOvers();
    const auto start = Clock::now();
    while (Clock::now() - start < std::chrono::milliseconds (2500))
    {
        zet::test::pumpFor (50);
        ASSERT_EQ (bar->message, noLink);
    }
    EXPECT_LE (content.handOvers() - dispatcherBefore, 7u) << "2.5 s at one drain in 500 ms";
    EXPECT_GE (content.handOvers() - dispatcherBefore, 2u);
}

// With a port open and the line quiet, the dispatcher sleeps on the port's input:
// a drain every 500 ms (for the silent-line message), not one every 10 ms; a frame
// from the peer wakes it and is routed.
TEST (PeriodicWorker, DispatcherSleepsOnAQuietOpenPortUntilBytesCome)
{
    zet::test::PortSandbox sandbox;
    zet::test::Pty pty;
    ASSERT_TRUE (pty.isOpen());
    std::filesystem::create_symlink (pty.slavePath(), sandbox.portsDir() + "/COM1");

    auto& session = zet::test::freshSession (false, 1);
    ContentComponent content (session);
    ASSERT_TRUE (zet::test::pumpUntil ([&] { return session.portSeenOpen(); }));
    ASSERT_NE (session.inputWatch(), nullptr);

    const auto before = content.handOvers();
    zet::test::pumpFor (2500);
    EXPECT_LE (content.handOvers() - before, 8u) << "2.5 s of a quiet line at one drain in 500 ms";

    std::vector<uint8_t> image { 0xFF, 0xAA, 0x55, ConfigurationImage };
    image.resize (4 + configurationImageSize, 0x33);
    ASSERT_TRUE (pty.writeAll (image.data(), image.size()));
    // The drain that the bytes woke routed the image, and the session's intake took it off the ring.
    EXPECT_TRUE (zet::test::pumpUntil ([&] { return session.imageIntake.taken() == 1; }));
    EXPECT_EQ (session.configStream.bytesHeld(), 0u);
}
