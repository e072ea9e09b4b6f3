// How long the history page takes to open over a year of history: 300 entries a
// day for 365 days (109,500 entries and as many outcomes, 12 month files),
// the newest 200 as the page opens, and one platform's entries over the whole
// year, a filter nothing passes, so every file is read.
#include "history/HistoryStore.h"
#include "history/HistoryBrowser.h"
#include "platform/Calendar.h"
#include "support/ScratchFolder.h"
#include "wire/TerminalClock.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

namespace
{
constexpr int entriesADay = 300;

// A year of history written by the store once per run of the benchmark program.
const std::string& yearOfHistory()
{
    static const zet::test::ScratchFolder scratch ("zet-history-bench");
    static const std::string folder = [] {
        history::Store store (scratch.path.string());
        const int64_t firstDay = zet::daysFromCivil (2026, 1, 1);
        for (int day = 0; day < 365; ++day)
            for (int n = 0; n < entriesADay; ++n)
            {
                history::Entry entry;
                entry.timeMs = ((firstDay + day) * 86400 + 6 * 3600 + n * 120) * 1000;
                const TerminalClock t = calendarFromSeconds (entry.timeMs / 1000);
                char time[40];
                std::snprintf (time, sizeof (time), "%04u-%02u-%02uT%02u:%02u:%02u.000+00:00", t.year, t.month, t.day, t.hours, t.minutes, t.seconds);
                entry.id = std::to_string (day) + "-" + std::to_string (n);
                entry.time = time;
                entry.account = "ivanov";
                entry.computer = "LAB-7";
                entry.comPort = 3;
                entry.command = "SetControlMass";
                entry.platforms = { 1 + n % 32 };
                entry.sent = { { 1 + n % 32, "controlMass", "20,000 кг", 20000 } };
                entry.before = { { 1 + n % 32, "controlMass", "10,000 кг", 10000 } };
                store.append (entry);
                store.append (history::Completion { entry.id, history::Outcome::confirmed, time, entry.timeMs + 300, entry.sent }, entry.timeMs);
            }
        return scratch.path.string();
    }();
    return folder;
}

void browseFor (benchmark::State& state, const history::Filter& filter)
{
    const std::string& folder = yearOfHistory();
    std::size_t shown = 0, files = 0;
    for (auto _ : state)
    {
        const auto page = history::browse (folder, filter, 200);
        shown = page.records.size();
        files = page.filesRead;
        benchmark::DoNotOptimize (page);
    }
    state.counters["shown"] = static_cast<double> (shown);
    state.counters["files_read"] = static_cast<double> (files);
}

void HistoryOpen (benchmark::State& state)
{
    browseFor (state, {});
}
BENCHMARK (HistoryOpen)->Unit (benchmark::kMillisecond);

void HistoryOnePlatformOverAYear (benchmark::State& state)
{
    history::Filter filter;
    filter.platform = 7;
    filter.command = "SetAllowedDeviation"; // none: every file is read to the end
    browseFor (state, filter);
}
BENCHMARK (HistoryOnePlatformOverAYear)->Unit (benchmark::kMillisecond);
} // namespace
