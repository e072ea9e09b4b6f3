// A journal read as the program does it: the window's frame dispatcher, the
// Logbook page and its read, on the real message loop, reading the simulator's
// journal through a pseudo-terminal. Reports records a second and their ratio to
// the 1,666 records a second the line carries (900,000 bytes a second in frames
// of 540 bytes), the longest the message thread was held (a message posted every
// millisecond waits at most that long) and the status images a second that came
// during the read. Arguments: answer latency ms, adapter latency ms, queue (0: any
// number), answers lost per thousand, records. ZET_BENCH_FOLDER: where the export
// goes (default the temporary folder); ZET_GAPS=1 also prints how far apart the
// simulator saw the requests come.
#include "app/LogBar.h"
#include "app/MainWindow.h"
#include "link/Setting.h"
#include "pages/Logbook.h"
#include "support/MessageLoop.h"
#include "support/Simulator.h"
#include "wire/Protocol.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <cstdio>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;
constexpr double lineRecordsPerSecond = 900000.0 / 540.0;

// Posts a message to the message thread every millisecond and keeps the longest
// any of them waited: how long the message thread was held at most.
class HoldWatch
{
public:
    HoldWatch()
        : thread ([this] {
              while (! stopping)
              {
                  auto sent = std::make_shared<Clock::time_point> (Clock::now());
                  auto* longest = &longestUs;
                  auto* over = &overTwoMs;
                  juce::MessageManager::callAsync ([sent, longest, over] {
                      const auto waited = std::chrono::duration_cast<std::chrono::microseconds> (Clock::now() - *sent).count();
                      if (waited > 2000)
                          ++*over;
                      int64_t seen = longest->load();
                      while (waited > seen && ! longest->compare_exchange_weak (seen, waited)) {}
                  });
                  std::this_thread::sleep_for (std::chrono::milliseconds (1));
              }
          })
    {
    }
    ~HoldWatch()
    {
        stopping = true;
        thread.join();
    }
    double longestMs() const { return static_cast<double> (longestUs.load()) / 1000.0; }
    int64_t overTwoMilliseconds() const { return overTwoMs.load(); }
    void reset() { longestUs = 0; }

private:
    std::atomic<bool> stopping { false };
    std::atomic<int64_t> longestUs { 0 };
    std::atomic<int64_t> overTwoMs { 0 };
    std::thread thread;
};

void JournalReadFromTheSimulator (benchmark::State& state)
{
    const auto answerLatency = std::to_string (state.range (0));
    const auto adapterLatency = std::to_string (state.range (1));
    const auto queue = state.range (2);
    const double lostShare = static_cast<double> (state.range (3)) / 1000.0;
    const auto records = static_cast<int> (state.range (4));
    std::vector<std::string> arguments { "--journal", std::to_string (records), "--journal-limit", "65535", "--journal-interval", "0",
                                         "--steady", "--rate", "10" };
    if (state.range (0) != 0)
        arguments.insert (arguments.end(), { "--answer-latency", answerLatency });
    if (state.range (1) != 0)
        arguments.insert (arguments.end(), { "--adapter-latency", adapterLatency });
    if (queue != 0)
        arguments.insert (arguments.end(), { "--queue", std::to_string (queue) });
    if (lostShare > 0)
        arguments.insert (arguments.end(), { "--lose-answers", std::to_string (lostShare) });

    for (auto _ : state)
    {
        zet::test::SimulatedTerminal terminal (arguments);
        if (! terminal.simulator.start (60000))
        {
            state.SkipWithError ("the simulator did not start");
            return;
        }
        const char* where = std::getenv ("ZET_BENCH_FOLDER"); // the export's folder (default: the temporary folder)
        const auto folder = (where != nullptr ? juce::File (where) : juce::File::getSpecialLocation (juce::File::tempDirectory))
                                .getChildFile ("zet-journal-read-bench");
        folder.deleteRecursively();
        folder.createDirectory();
        folder.setAsCurrentWorkingDirectory();

        auto session = std::make_unique<Settings>();
        session->comPortNumber = 1;
        auto content = std::make_unique<ContentComponent> (*session);
        content->currentPage = std::make_unique<Logbook> (*session);
        auto& page = dynamic_cast<Logbook&> (*content->currentPage);
        if (! zet::test::pumpUntil ([&] { return page.recordCount == records; }, 30000))
        {
            const auto why = "the page never saw the journal: " + std::to_string (page.recordCount) + " records, "
                           + std::to_string (session->stats.framesReceived[ConfigurationImage]) + " images, "
                           + std::to_string (session->stats.bytesReceived) + " bytes";
            state.SkipWithError (why.c_str());
            return;
        }
        page.toSlider->setValue (records, juce::sendNotificationSync);
        page.fromSlider->setValue (1, juce::sendNotificationSync);
        const auto imagesBefore = session->stats.framesReceived[ConfigurationImage];
        const auto requestsBefore = session->stats.commandsSent[ReadJournalRecord];
        HoldWatch hold;

        const auto started = Clock::now();
        page.readButton->onClick(); // at once: a click is delivered later
        // The longest hold while records come, and apart from it that until the end is
        // told (the file's flush to the disk is its writer's, on the writer's thread).
        const bool lastAsked = zet::test::pumpUntil ([&] { return page.journalRead.nextRecord() >= static_cast<uint32_t> (records)
                                                               || ! page.journalRead.reading(); },
                                                     30 * 60 * 1000);
        const double heldWhileReading = hold.longestMs();
        const auto heldOverTwoMs = hold.overTwoMilliseconds();
        const bool done = lastAsked && zet::test::pumpUntil ([&] { return ! page.journalRead.reading(); }, 60000);
        const double seconds = std::chrono::duration<double> (Clock::now() - started).count();

        state.SetIterationTime (seconds);
        const bool complete = done && page.journalRead.state() == JournalRead::State::finished
                           && session->lastJournalRead.size() == static_cast<std::size_t> (records);
        if (! complete)
        {
            const auto why = "the read did not finish whole: " + std::to_string (session->lastJournalRead.size()) + " records, "
                           + LogBar::getInstance()->message.toStdString();
            state.SkipWithError (why.c_str());
        }
        const double perSecond = records / seconds;
        state.counters["seconds"] = seconds;
        state.counters["records_per_s"] = perSecond;
        state.counters["of_line"] = perSecond / lineRecordsPerSecond;
        state.counters["requests_per_record"] = static_cast<double> (session->stats.commandsSent[ReadJournalRecord] - requestsBefore) / records;
        state.counters["images_per_s"] = static_cast<double> (session->stats.framesReceived[ConfigurationImage] - imagesBefore) / seconds;
        state.counters["longest_hold_ms"] = heldWhileReading;
        state.counters["with_finish_ms"] = hold.longestMs();
        state.counters["waits_over_2ms"] = static_cast<double> (heldOverTwoMs);
        if (std::getenv ("ZET_GAPS"))
        {
            std::map<int, int> gaps;
            int64_t last = -1;
            for (const auto& line : zet::test::TerminalSimulator::select (terminal.simulator.trace(), "rx", ReadJournalRecord))
            {
                const auto t = line["t"].get<int64_t>();
                if (last >= 0)
                    ++gaps[static_cast<int> (t - last)];
                last = t;
            }
            for (auto [g, n] : gaps)
                std::printf ("gap %d ms: %d\n", g, n);
        }
        content.reset();
        session.reset();
        folder.deleteRecursively();
    }
}
} // namespace

// answer latency, adapter latency, queue, lost per thousand, records
BENCHMARK (JournalReadFromTheSimulator)
    ->ArgNames ({ "answer_ms", "adapter_ms", "queue", "lost_permille", "records" })
    ->Args ({ 1, 1, 0, 0, 500 })
    ->Args ({ 1, 1, 0, 0, 65535 })
    ->Args ({ 1, 1, 0, 0, 5000 })
    ->Args ({ 0, 16, 0, 0, 5000 })
    ->Args ({ 2, 16, 1, 0, 1000 })
    ->Args ({ 1, 1, 0, 10, 5000 })
    ->Iterations (1)
    ->UseManualTime()
    ->Unit (benchmark::kSecond);
