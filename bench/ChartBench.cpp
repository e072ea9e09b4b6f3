// How long the journal chart takes to redraw the largest journal the terminal can
// hold (65,535 records) with all 32 platforms chosen, against the 50 ms a redraw
// may take; how long the series take to build once, when the journal arrives; and
// what the live chart costs while it is shown: one redraw of an hour of samples
// (or ten minutes) with all platforms chosen, ten times a second.
#include "link/LiveMasses.h"
#include "link/Setting.h"
#include "wire/Protocol.h"
#include "models/ChartLogic.h"
#include "pages/Charts.h"
#include "wire/ConfigurationLayout.h"

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <vector>

namespace
{
constexpr std::size_t largestJournal = 65535;
constexpr double redrawBoundMs = 50.0;

// Every platform linked and moving, one record a minute, a gap now and then.
std::vector<JournalRecordValues> fullJournal()
{
    std::vector<JournalRecordValues> journal (largestJournal);
    for (std::size_t r = 0; r < journal.size(); ++r)
    {
        journal[r].recordNumber = static_cast<uint32_t> (r + 1);
        journal[r].timestamp = 1797502500u + static_cast<uint32_t> (r) * 60u;
        for (std::size_t p = 0; p < platformCount; ++p)
        {
            auto& slot = journal[r].platforms[p];
            const bool link = (r + p) % 997 != 0;
            slot.canId = 0x101 + static_cast<uint32_t> (p);
            slot.massKnown = link;
            slot.massGrams = static_cast<int32_t> (10000 + 1000 * p + (r * 7919 + p * 104729) % 3000);
            slot.controlMassGrams = static_cast<int32_t> (10000 + 1000 * p);
            slot.allowedDeviationGrams = 500;
            slot.state = link ? linkPresent : 0;
        }
    }
    return journal;
}

void JournalChartRedraw (benchmark::State& state)
{
    Settings session;
    session.lastJournalRead = fullJournal();
    Charts page (session);
    page.setSize (716, 569);
    auto& chart = *page.journalChart;
    std::array<bool, platformCount> all {};
    all.fill (true);
    page.choosePlatforms (all);
    juce::Image picture (juce::Image::ARGB, chart.getWidth(), chart.getHeight(), true);
    // Every redraw over a range of its own (the whole journal and a second less by
    // turns), so that nothing of the previous one is reused.
    const auto wholeRange = chart.visibleRange();
    bool whole = true;

    double total = 0;
    for (auto _ : state)
    {
        chart.setVisibleRange (whole ? wholeRange : TimeRange { wholeRange.start, wholeRange.end - 1 });
        whole = ! whole;
        const auto begin = std::chrono::steady_clock::now();
        juce::Graphics g (picture);
        chart.paintEntireComponent (g, false);
        const double seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - begin).count();
        state.SetIterationTime (seconds);
        total += seconds;
    }
    const double meanMs = total * 1000 / static_cast<double> (state.iterations());
    state.counters["records"] = static_cast<double> (largestJournal);
    state.counters["platforms"] = static_cast<double> (platformCount);
    state.counters["ratio_to_50ms"] = meanMs / redrawBoundMs;
}
BENCHMARK (JournalChartRedraw)->UseManualTime()->Iterations (50)->Unit (benchmark::kMillisecond);

void JournalSeriesBuild (benchmark::State& state)
{
    const CompactJournal journal (fullJournal());
    for (auto _ : state)
        benchmark::DoNotOptimize (journalSeries (journal));
}
BENCHMARK (JournalSeriesBuild)->Iterations (5)->Unit (benchmark::kMillisecond);

// Sample number `s` of a terminal whose 32 platforms are all linked and moving,
// offered 100 ms after the one before.
std::array<uint8_t, configurationImageSize> imageOfSample (std::size_t s)
{
    configuration_t image {};
    for (std::size_t p = 0; p < platformCount; ++p)
    {
        image.platforms[p] = defaultPlatformRecord (p);
        image.platforms[p].canId = 0x101 + static_cast<uint32_t> (p);
        image.platforms[p].state = linkPresent;
        image.platforms[p].currentMass = static_cast<int32_t> (10000 + 1000 * p + (s * 7919 + p * 104729) % 3000);
    }
    std::array<uint8_t, configurationImageSize> bytes;
    configurationToBytes (image, bytes.data());
    sealPayload (bytes.data(), bytes.size());
    return bytes;
}

LiveMasses::SampleTime timeOfSample (std::size_t s)
{
    const int64_t steadyMs = static_cast<int64_t> (s) * LiveMasses::sampleIntervalMs;
    return { steadyMs, 1797502500000 + steadyMs };
}

void offerSample (LiveMasses& masses, std::size_t s)
{
    masses.offer (imageOfSample (s).data(), timeOfSample (s));
}

void LiveChartRedraw (benchmark::State& state)
{
    Settings session;
    std::size_t samples = 0;
    for (; samples < LiveMasses::capacity; ++samples)
        offerSample (session.liveMasses, samples); // an hour
    Charts page (session);
    page.setSize (716, 569);
    page.showView (Charts::View::live);
    page.setLiveMinutes (static_cast<int> (state.range (0)));
    std::array<bool, platformCount> all {};
    all.fill (true);
    page.choosePlatforms (all);
    auto& chart = *page.liveChart;
    juce::Image picture (juce::Image::ARGB, chart.getWidth(), chart.getHeight(), true);

    double total = 0;
    for (auto _ : state)
    {
        offerSample (session.liveMasses, samples++); // each redraw follows a new sample, as on the page
        const auto begin = std::chrono::steady_clock::now();
        juce::Graphics g (picture);
        chart.paintEntireComponent (g, false);
        const double seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - begin).count();
        state.SetIterationTime (seconds);
        total += seconds;
    }
    // Ten redraws a second, in % of one core.
    state.counters["core_percent_at_10_per_s"] = total / static_cast<double> (state.iterations()) * 10 * 100;
}
// What the live chart costs while its page is not shown: the session's sampling
// of each image (decoded and kept once every 100 ms), ten images a second.
void LiveSamplingOfAnImage (benchmark::State& state)
{
    LiveMasses masses;
    std::vector<std::array<uint8_t, configurationImageSize>> images;
    for (std::size_t s = 0; s < 64; ++s)
        images.push_back (imageOfSample (s));
    std::size_t samples = 0;
    const std::clock_t started = std::clock();
    for (auto _ : state)
    {
        masses.offer (images[samples % images.size()].data(), timeOfSample (samples));
        ++samples;
    }
    // CPU seconds per image times 10 images a second, in millionths of one core.
    const double cpuSeconds = static_cast<double> (std::clock() - started) / CLOCKS_PER_SEC;
    state.counters["core_ppm_at_10_per_s"] = cpuSeconds / static_cast<double> (state.iterations()) * 10 * 1e6;
}
BENCHMARK (LiveSamplingOfAnImage)->Unit (benchmark::kMicrosecond);

BENCHMARK (LiveChartRedraw)->Arg (10)->Arg (60)->UseManualTime()->Iterations (50)->Unit (benchmark::kMillisecond);
} // namespace
