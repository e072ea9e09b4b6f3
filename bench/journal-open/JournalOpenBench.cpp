// Opening a journal export file: how long it takes, how long the message thread
// is held and how much memory is needed at the peak, for the largest journal the
// terminal can hold and for files of several such reads appended.
//   zet-journal-bench write FILE [RECORDS [READS]]  writes an export of READS (default 1)
//                                           reads of RECORDS (default 65,535) simulator
//                                           records, all 32 platforms with link
//   zet-journal-bench read FILE             opens it as the charts page does (on the
//                                           opening's thread, the progress asked every
//                                           50 ms, the journal taken over at the end)
//                                           and prints the time, the records kept and left
//                                           out, the longest step of the message thread
//                                           and the peak resident memory
// Reading runs in a process of its own, so the peak is the opening's alone.
#include "journal/JournalText.h"
#include "models/ChartSources.h"
#include "simulator/TerminalModel.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace
{
constexpr double targetSecondsPerJournal = 3.0; // for each 65,535 records in the file, kept or not
constexpr double targetMegabytes = 400.0;
constexpr double targetStepMs = 50.0;

double secondsSince (std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
}

// A terminal with all 32 cells taken, a record every minute (any change of mass counts).
int writeExport (const char* path, std::size_t count, std::size_t reads)
{
    zet::sim::ModelSettings settings;
    settings.seed = 2026;
    settings.startTime = 1'765'000'000;
    settings.journalInterval = 60;
    settings.journalThreshold = 0;
    settings.journalLimit = count;
    zet::sim::TerminalModel model (settings);
    std::array<weightPlatformSettings_t, platformCount> table {};
    for (std::size_t i = 0; i < platformCount; ++i)
    {
        table[i].canId = 0x101 + static_cast<uint32_t> (i);
        table[i].controlMass = 5'000 * static_cast<int32_t> (i + 1) - 20'000; // a few negative control masses too
        table[i].allowedDeviation = 500;
        table[i].state = i % 2 == 0 ? onDuty : 0;
    }
    model.loadTable (table);
    while (model.journalCount() < count)
        model.advance (60'000);

    std::vector<std::string> texts;
    uint8_t record[journalRecordSize];
    for (std::size_t number = 1; number <= count; ++number)
    {
        model.buildJournalRecord (static_cast<uint16_t> (number), record);
        texts.push_back (withCrLfLineEnds (journalRecordText (record)));
    }
    std::ofstream file (path, std::ios::binary | std::ios::trunc);
    for (std::size_t read = 0; read < reads; ++read)
    {
        file << withCrLfLineEnds (journalLegendText());
        for (const auto& text : texts)
            file << text;
    }
    file.close();
    if (! file)
    {
        std::fprintf (stderr, "could not write %s\n", path);
        return 1;
    }
    return 0;
}

int readExport (const char* path)
{
    const juce::File file (juce::String::fromUTF8 (path));
    JournalChartData data ({});
    JournalFileOpening opening;
    const auto started = std::chrono::steady_clock::now();
    if (! opening.start (file))
        return 1;
    double longestStepMs = 0;
    std::size_t leftOut = 0;
    bool opened = false;
    juce::String status;
    for (bool done = false; ! done;)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
        // What the page's periodic work does on the message thread.
        const auto step = std::chrono::steady_clock::now();
        static_cast<void> (opening.progress());
        if (auto read = opening.takeFinished())
        {
            leftOut = read->recordsLeftOut;
            opened = data.take (std::move (*read), status);
            done = true;
        }
        longestStepMs = std::max (longestStepMs, secondsSince (step) * 1000.0);
    }
    const double seconds = secondsSince (started);
    if (! opened)
    {
        std::fprintf (stderr, "%s\n", status.toRawUTF8());
        return 1;
    }
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    const double peakMegabytes = static_cast<double> (usage.ru_maxrss) / 1024.0; // kilobytes on Linux
    const auto kept = data.records().size();
    const double targetSeconds = targetSecondsPerJournal * std::max (1.0, static_cast<double> (kept + leftOut) / 65'535.0);
    std::printf ("file %.1f MB: %zu records kept, %zu left out; opened in %.2f s (%.2f of the %.1f s target), longest step of the "
                 "message thread %.2f ms (%.2f of the %.0f ms target), peak resident %.1f MB (%.2f of the %.0f MB target)\n",
                 static_cast<double> (file.getSize()) / 1e6, kept,
                 leftOut, seconds,
                 seconds / targetSeconds, targetSeconds, longestStepMs, longestStepMs / targetStepMs, targetStepMs, peakMegabytes,
                 peakMegabytes / targetMegabytes, targetMegabytes);
    return seconds < targetSeconds && peakMegabytes < targetMegabytes && longestStepMs < targetStepMs ? 0 : 3;
}
} // namespace

int main (int argc, char** argv)
{
    const std::string mode = argc >= 3 ? argv[1] : "";
    if (mode == "write")
        return writeExport (argv[2], argc >= 4 ? static_cast<std::size_t> (std::strtoul (argv[3], nullptr, 10)) : 65535,
                            argc >= 5 ? static_cast<std::size_t> (std::strtoul (argv[4], nullptr, 10)) : 1);
    if (mode == "read")
        return readExport (argv[2]);
    std::fprintf (stderr, "usage: zet-journal-bench write FILE [RECORDS [READS]] | read FILE\n");
    return 2;
}
