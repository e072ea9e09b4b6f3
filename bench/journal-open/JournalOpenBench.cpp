// Opening a journal export file: how long the reader takes and how much memory
// it needs at its peak, for the largest journal the terminal can hold.
//   zet-journal-bench write FILE [RECORDS]  writes an export of RECORDS (default 65,535)
//                                           simulator records, all 32 platforms with link
//   zet-journal-bench read FILE             reads it as the program does and prints the
//                                           time, the records read and the peak resident memory
// Reading runs in a process of its own, so the peak is the reader's alone.
#include "journal/JournalExportReader.h"
#include "journal/JournalText.h"
#include "simulator/TerminalModel.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/resource.h>

namespace
{
constexpr double targetSeconds = 3.0;
constexpr double targetMegabytes = 150.0;

// A terminal with all 32 cells taken, a record every minute (any change of mass counts).
int writeExport (const char* path, std::size_t count)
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

    std::ofstream file (path, std::ios::binary | std::ios::trunc);
    file << withCrLfLineEnds (journalLegendText());
    uint8_t record[journalRecordSize];
    for (std::size_t number = 1; number <= count; ++number)
    {
        model.buildJournalRecord (static_cast<uint16_t> (number), record);
        file << withCrLfLineEnds (journalRecordText (record));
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
    const auto started = std::chrono::steady_clock::now();
    JournalExport journal;
    juce::String error;
    const bool read = readJournalExportFile (juce::File (juce::String::fromUTF8 (path)), journal, error);
    const double seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
    if (! read)
    {
        std::fprintf (stderr, "%s\n", error.toRawUTF8());
        return 1;
    }
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    const double peakMegabytes = static_cast<double> (usage.ru_maxrss) / 1024.0; // kilobytes on Linux
    std::printf ("records %zu, skipped lines %zu, file %.1f MB: opened in %.2f s (%.2f of the %.0f s target), "
                 "peak resident %.1f MB (%.2f of the %.0f MB target)\n",
                 journal.records.size(), journal.skippedLines,
                 static_cast<double> (juce::File (juce::String::fromUTF8 (path)).getSize()) / 1e6, seconds,
                 seconds / targetSeconds, targetSeconds, peakMegabytes, peakMegabytes / targetMegabytes, targetMegabytes);
    return seconds < targetSeconds && peakMegabytes < targetMegabytes ? 0 : 3;
}
} // namespace

int main (int argc, char** argv)
{
    const std::string mode = argc >= 3 ? argv[1] : "";
    if (mode == "write")
        return writeExport (argv[2], argc >= 4 ? static_cast<std::size_t> (std::strtoul (argv[3], nullptr, 10)) : 65535);
    if (mode == "read")
        return readExport (argv[2]);
    std::fprintf (stderr, "usage: zet-journal-bench write FILE [RECORDS] | read FILE\n");
    return 2;
}
