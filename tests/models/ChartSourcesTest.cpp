// What the charts draw from, without the page: which journal the journal chart
// shows (the last read, an opened export file) and what it says about it, and the
// live masses' source (its first choice of platforms, its window, its redraws).
#include "journal/JournalValuesSupport.h"
#include "support/ChildTest.h"
#include "support/FileTraps.h"
#include "support/Wait.h"

#include "link/LiveMasses.h"
#include "models/ChartSources.h"
#include "platform/Calendar.h"
#include "wire/ConfigurationLayout.h"
#include "wire/Protocol.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

using namespace zet::test;

namespace
{
juce::String u (const char* text) { return juce::String::fromUTF8 (text); }

const juce::String noJournalText = u ("Нет записей журнала: прочитайте журнал на странице «Журнал» "
                                      "или откройте файл журнала кнопкой «Открыть журнал…»");

std::vector<JournalRecordValues> valuesOf (const std::vector<RecordBytes>& records)
{
    std::vector<JournalRecordValues> values;
    for (const auto& bytes : records)
        values.push_back (journalRecordValues (bytes.data()));
    return values;
}

// The records shown are these, value for value.
void expectShown (const CompactJournal& shown, const std::vector<JournalRecordValues>& records)
{
    ASSERT_EQ (shown.size(), records.size());
    for (std::size_t i = 0; i < records.size(); ++i)
        EXPECT_EQ (differences (shown[i], records[i]), "") << i;
}

juce::File writtenFile (const fs::path& path, const std::string& text)
{
    std::ofstream (path, std::ios::binary) << text;
    return juce::File (juce::String::fromUTF8 (path.string().c_str()));
}

// A status image whose platforms 1 and 3 (indexes 0 and 2) report `grams` with
// link, platform 2 has a CAN id without link, the other slots are empty; CRC sealed.
std::array<uint8_t, configurationImageSize> imageWithMass (int32_t grams)
{
    configuration_t image {};
    for (std::size_t i = 0; i < platformCount; ++i)
        image.platforms[i] = defaultPlatformRecord (i);
    for (std::size_t i : { 0, 2 })
    {
        image.platforms[i].canId = static_cast<uint32_t> (0x0A + i);
        image.platforms[i].currentMass = grams;
        image.platforms[i].state = linkPresent | onDuty;
    }
    image.platforms[1].canId = 0x0B;
    image.platforms[1].state = onDuty;
    std::array<uint8_t, configurationImageSize> bytes {};
    configurationToBytes (image, bytes.data());
    sealPayload (bytes.data(), bytes.size());
    return bytes;
}
// The live source over `seconds` of samples 100 ms apart on the steady clock, with
// the wall clock from `firstWallMs` on: platforms 1 and 3 weigh the sample's number in grams.
void sampleFor (LiveMasses& masses, int64_t& steadyMs, int64_t& wallMs, int seconds)
{
    for (int i = 0; i < seconds * 10; ++i, steadyMs += LiveMasses::sampleIntervalMs, wallMs += LiveMasses::sampleIntervalMs)
        masses.offer (imageWithMass (static_cast<int32_t> (masses.sampleCount())).data(), { steadyMs, wallMs });
}

// The live samples' times rise 100 ms a sample, and the window ends at the newest.
void expectInOrderToTheNewest (const LiveChartSource& live, const LiveMasses& masses, const char* when)
{
    for (std::size_t i = 1; i < masses.size(); ++i)
        ASSERT_NEAR (live.timeOf (i) - live.timeOf (i - 1), 0.1, 1e-6) << when << ", sample " << i;
    EXPECT_DOUBLE_EQ (live.fullRange().end, masses.at (masses.size() - 1).time.wallMs / 1000.0) << when;
}
} // namespace

// The last read is shown when there is one; without it the chart waits for a file.
TEST (JournalChartData, ShowsTheLastReadOrNothing)
{
    const auto lastRead = valuesOf (simulatorJournal (3));
    const JournalChartData fromRead (lastRead);
    expectShown (fromRead.records(), lastRead);
    EXPECT_EQ (fromRead.description(), u ("Последнее чтение журнала: 3 записей"));
    EXPECT_TRUE (fromRead.placeholder().isEmpty());
    EXPECT_EQ (fromRead.source().pointsInTimeOrder().size(), 3u);
    std::array<bool, platformCount> present {};
    for (std::size_t p = 0; p < platformCount; ++p)
        present[p] = std::any_of (lastRead.begin(), lastRead.end(), [p] (const JournalRecordValues& r) { return r.platforms[p].canId != 0; });
    EXPECT_EQ (fromRead.presentPlatforms(), present);
    EXPECT_TRUE (present[0]);

    const std::vector<JournalRecordValues> none;
    const JournalChartData empty (none);
    EXPECT_TRUE (empty.records().empty());
    EXPECT_TRUE (empty.description().isEmpty());
    EXPECT_EQ (empty.placeholder(), noJournalText);
    EXPECT_EQ (empty.presentPlatforms(), (std::array<bool, platformCount> {}));
}

// An opened file takes the place of what was shown; one that cannot be read
// leaves it; one without records is shown and said to be empty.
TEST (JournalChartData, AnOpenedFileTakesThePlaceOfTheLastRead)
{
    ScratchFolder folder ("zet-chart-sources");
    const auto records = simulatorJournal (4);
    const auto lastRead = valuesOf (simulatorJournal (2));
    JournalChartData data (lastRead);

    juce::String status;
    const auto missing = juce::File (juce::String::fromUTF8 ((folder.path / "missing.log").string().c_str()));
    EXPECT_FALSE (data.openFile (missing, status));
    EXPECT_TRUE (status.startsWith (u ("Не удалось открыть журнал ") + missing.getFullPathName() + ": ")) << status;
    EXPECT_GT (status.length(), (u ("Не удалось открыть журнал ") + missing.getFullPathName() + ": ").length()) << "and why";
    expectShown (data.records(), lastRead);

    const auto file = writtenFile (folder.path / "read.log", exportText (records) + "не строка журнала\r\n");
    status = "earlier";
    ASSERT_TRUE (data.openFile (file, status));
    EXPECT_TRUE (status.isEmpty());
    EXPECT_EQ (data.description(), u ("read.log: 4 записей, пропущено строк: 1"));
    EXPECT_TRUE (data.placeholder().isEmpty());
    ASSERT_EQ (data.records().size(), 4u);
    for (std::size_t i = 0; i < records.size(); ++i)
        EXPECT_EQ (differences (data.records()[i], expectedValues (records[i], 0)), "") << i;
    EXPECT_EQ (data.source().pointsInTimeOrder().size(), 4u);

    const auto emptyFile = writtenFile (folder.path / "empty.log", exportText ({}));
    ASSERT_TRUE (data.openFile (emptyFile, status));
    EXPECT_EQ (status, u ("В файле ") + emptyFile.getFullPathName() + u (" нет записей журнала"));
    EXPECT_EQ (data.description(), u ("empty.log: 0 записей"));
    EXPECT_TRUE (data.records().empty());
    EXPECT_EQ (data.placeholder(), noJournalText);
}

// A file with more records than are kept shows the last of them and says how
// many it left out, in the label and on the status bar.
TEST (JournalChartData, SaysHowManyRecordsItLeftOut)
{
    ScratchFolder folder ("zet-chart-sources");
    const auto records = simulatorJournal (5);
    const auto file = writtenFile (folder.path / "five.log", exportText (records));
    JournalChartData data ({});
    JournalFileReading reading;
    reading.recordsToKeep = 3;
    juce::String status;
    ASSERT_TRUE (data.take (JournalChartData::readFile (file, reading), status));
    EXPECT_EQ (status, u ("В файле ") + file.getFullPathName()
                           + u (" больше записей, чем показывает график: показаны последние 3, не показано записей: 2"));
    EXPECT_EQ (data.description(), u ("five.log: 3 записей, не показано записей: 2"));
    ASSERT_EQ (data.records().size(), 3u);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ (differences (data.records()[i], expectedValues (records[i + 2], 0)), "") << i;
    EXPECT_EQ (data.source().pointsInTimeOrder().size(), 3u);
}

// The file is read on the opening's own thread: its progress moves while the
// message thread asks, a cancelled read leaves what was shown, a finished one
// is taken whole; a file that is not an export is refused at once.
TEST (JournalFileOpening, ReadsOnItsOwnThreadWithProgressAndCancel)
{
    ScratchFolder folder ("zet-chart-sources");
    const auto records = simulatorJournal (100);
    std::string text;
    for (int read = 0; read < 60; ++read)
        text += exportText (records); // about 24 MB, 24 pieces of the reader
    const auto file = writtenFile (folder.path / "big.log", text);
    const auto lastRead = valuesOf (simulatorJournal (2));
    JournalChartData data (lastRead);
    JournalFileOpening opening;
    const auto waitFor = [] (const std::function<bool()>& condition) {
        // Never asked again once it held: a condition that takes something takes it once.
        for (const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (60);;)
        {
            if (condition())
                return true;
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
    };

    EXPECT_FALSE (opening.reading());
    ASSERT_TRUE (opening.start (file));
    EXPECT_TRUE (opening.reading());
    EXPECT_FALSE (opening.start (file)) << "one read at a time";
    ASSERT_TRUE (waitFor ([&] { return opening.progress() > 0; }));
    EXPECT_LT (opening.progress(), 1.0);
    opening.cancel();
    std::optional<JournalChartData::FileRead> read;
    ASSERT_TRUE (waitFor ([&] { return (read = opening.takeFinished()).has_value(); }));
    EXPECT_FALSE (opening.reading());
    juce::String status;
    EXPECT_FALSE (data.take (std::move (*read), status));
    EXPECT_EQ (status, u ("Открытие журнала ") + file.getFullPathName() + u (" отменено"));
    expectShown (data.records(), lastRead);

    ASSERT_TRUE (opening.start (file));
    ASSERT_TRUE (waitFor ([&] { return (read = opening.takeFinished()).has_value(); }));
    EXPECT_DOUBLE_EQ (opening.progress(), 1.0);
    ASSERT_TRUE (data.take (std::move (*read), status));
    EXPECT_TRUE (status.isEmpty()) << status;
    ASSERT_EQ (data.records().size(), 6000u);
    for (std::size_t i = 0; i < 6000; i += 997)
        EXPECT_EQ (differences (data.records()[i], expectedValues (records[i % 100], 0)), "") << i;
    EXPECT_EQ (data.description(), u ("big.log: 6000 записей"));

    const auto other = writtenFile (folder.path / "other.log", std::string (5'000'000, 'x'));
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE (opening.start (other));
    ASSERT_TRUE (waitFor ([&] { return (read = opening.takeFinished()).has_value(); }));
    EXPECT_LT (std::chrono::steady_clock::now() - started, std::chrono::seconds (1));
    EXPECT_FALSE (data.take (std::move (*read), status));
    EXPECT_EQ (status, u ("Не удалось открыть журнал ") + other.getFullPathName()
                           + u (": это не файл журнала: в начале файла нет ни легенды, ни записей журнала: ") + other.getFullPathName());
    EXPECT_EQ (data.records().size(), 6000u) << "what was shown stays";
}

// The live source: nothing to choose before the first sample, then once the
// platforms it holds; its range ends at the newest sample, a window wide.
TEST (LiveChartSource, FirstSampleChoosesThePlatformsAndTheWindowFollowsTheNewest)
{
    LiveMasses masses;
    LiveChartSource live (masses);
    EXPECT_EQ (live.placeholder(), u ("Нет текущих масс: выберите COM-порт ТМ на странице «Контроль»"));
    EXPECT_FALSE (live.firstChoice().has_value());

    const int64_t t0 = 1'797'502'500'000;
    masses.offer (imageWithMass (1'500).data(), { 5'000, t0 });
    masses.offer (imageWithMass (2'500).data(), { 5'200, t0 + 200 });
    EXPECT_TRUE (live.placeholder().isEmpty());
    const auto choice = live.firstChoice();
    ASSERT_TRUE (choice.has_value());
    std::array<bool, platformCount> expected {};
    expected[0] = expected[1] = expected[2] = true;
    EXPECT_EQ (*choice, expected);
    EXPECT_FALSE (live.firstChoice().has_value()) << "chosen once; the user's choice stays";
    for (std::size_t p = 0; p < platformCount; ++p)
        EXPECT_EQ (live.platformPresent (p), expected[p]) << p;

    // UTC on the newest sample's wall clock; the labels add the local offset.
    const double newest = (t0 + 200) / 1000.0;
    EXPECT_DOUBLE_EQ (live.timeOf (1), newest);
    EXPECT_DOUBLE_EQ (live.labelOffsetSeconds (newest), juce::Time (t0 + 200).getUTCOffsetSeconds());
    EXPECT_EQ (live.fullRange(), (TimeRange { newest - 600.0, newest }));
    live.windowSeconds = 60.0;
    EXPECT_EQ (live.fullRange(), (TimeRange { newest - 60.0, newest }));

    using Kind = ChartSource::Kind;
    EXPECT_FLOAT_EQ (live.valueAt (Kind::mass, 0, newest - 0.19), 1.5f);
    EXPECT_FLOAT_EQ (live.valueAt (Kind::mass, 2, newest), 2.5f);
    EXPECT_TRUE (std::isnan (live.valueAt (Kind::mass, 1, newest))) << "no link";
    EXPECT_TRUE (std::isnan (live.valueAt (Kind::temperature, 0, newest))) << "the live chart has masses only";
}

// The live chart is redrawn once a column's time has passed since its last redraw.
TEST (LiveChartSource, RedrawsAtMostOnceAColumn)
{
    LiveMasses masses;
    LiveChartSource live (masses);
    live.windowSeconds = 3600.0;
    const int width = 600;
    const int64_t column = liveRedrawIntervalMs (live.windowSeconds, width);
    ASSERT_GT (column, 100);

    const int64_t t0 = 1'000'000;
    EXPECT_TRUE (live.redrawDue (t0, width));
    EXPECT_FALSE (live.redrawDue (t0 + column - 1, width));
    EXPECT_TRUE (live.redrawDue (t0 + column, width));
    EXPECT_FALSE (live.redrawDue (t0 + column + 1, width)) << "counted from the redraw that was due";

    // The steady clock counts from an arbitrary start (the computer's boot): the first redraw is due at any reading.
    LiveChartSource fresh (masses);
    EXPECT_TRUE (fresh.redrawDue (50, width));
    EXPECT_FALSE (fresh.redrawDue (60, width));
}

// The computer's wall clock set back 5 s, and later an hour forward, while the
// live chart shows the last minute and redraws after each sample: the samples stay
// in the order the steady clock took them, the minute is a minute of samples
// (every column of the chart holds one), and the newest stands at its wall time.
TEST (LiveChartSource, AWallClockSetBackOrForwardKeepsTheWindowInOrder)
{
    LiveMasses masses;
    LiveChartSource live (masses);
    live.windowSeconds = 60.0;
    const int width = 300; // two samples a column
    int64_t steadyMs = 40'000, wallMs = 1'797'502'500'000;
    std::vector<ChartColumn> columns;
    const auto filledColumns = [&] {
        live.reduce (ChartSource::Kind::mass, 0, live.fullRange(), width, columns);
        return std::count_if (columns.begin(), columns.end(), [] (const ChartColumn& c) { return c.hasValue; });
    };
    sampleFor (masses, steadyMs, wallMs, 120);
    ASSERT_EQ (filledColumns(), width);

    wallMs -= 5'000;
    for (int second = 0; second < 70; ++second)
    {
        sampleFor (masses, steadyMs, wallMs, 1);
        ASSERT_EQ (filledColumns(), width) << second << " s after the clock was set back";
    }
    expectInOrderToTheNewest (live, masses, "set back");

    wallMs += 3'600'000;
    sampleFor (masses, steadyMs, wallMs, 1);
    EXPECT_EQ (filledColumns(), width) << "the minute before the clock was set forward stays in the window";
    expectInOrderToTheNewest (live, masses, "set forward");
    const double newest = live.fullRange().end;
    EXPECT_FLOAT_EQ (live.valueAt (ChartSource::Kind::mass, 0, newest - 30.0),
                     static_cast<float> (masses.sampleCount() - 1 - 300) / 1000.0f)
        << "the sample 30 s before the newest by the steady clock";
}

namespace
{
// Berlin's rule of daylight saving (CET, CEST from the last Sunday of March 01:00
// UTC to the last Sunday of October 01:00 UTC), spelled so that it needs no time
// zone database; the child sets it as its TZ itself, since a TZ the parent has
// would come first in the environment.
const std::string berlinTime = "ZET_LABELS_CHILD_TZ=CET-1CEST,M3.5.0,M10.5.0/3";

// The labels of a minute of live samples around `changeUtc`, the wall clock
// running on from half a minute before it.
std::vector<std::string> labelsAround (int64_t changeUtc)
{
    LiveMasses masses;
    LiveChartSource live (masses);
    live.windowSeconds = 60.0;
    int64_t steadyMs = 0, wallMs = (changeUtc - 30) * 1000;
    sampleFor (masses, steadyMs, wallMs, 60);
    masses.offer (imageWithMass (0).data(), { steadyMs, wallMs });
    std::vector<std::string> labels;
    for (const auto& tick : timeAxisTicks (live.fullRange(), 6, [&] (double time) { return live.labelOffsetSeconds (time); }))
        labels.push_back (tick.text);
    return labels;
}
} // namespace

// Run by the next test in a process on Berlin's time: each label of the live
// chart's time axis in the local time in force at its own moment, on both sides
// of the changes to and from summer time.
TEST (LiveChartLabelsChild, DISABLED_AcrossTheChangesOfDaylightSaving)
{
    const char* zone = std::getenv ("ZET_LABELS_CHILD_TZ");
    ASSERT_NE (zone, nullptr);
    ::setenv ("TZ", zone, 1);
    ::tzset();
    const int64_t spring = zet::secondsFromCivil (2027, 3, 28, 1, 0, 0), autumn = zet::secondsFromCivil (2027, 10, 31, 1, 0, 0);
    LiveMasses none;
    const LiveChartSource live (none);
    EXPECT_EQ (live.labelOffsetSeconds (spring - 1), 3600);
    EXPECT_EQ (live.labelOffsetSeconds (spring), 7200);
    EXPECT_EQ (live.labelOffsetSeconds (autumn - 1), 7200);
    EXPECT_EQ (live.labelOffsetSeconds (autumn), 3600);
    EXPECT_EQ (labelsAround (spring),
               (std::vector<std::string> { "01:59:30", "01:59:40", "01:59:50", "03:00:00", "03:00:10", "03:00:20", "03:00:30" }));
    EXPECT_EQ (labelsAround (autumn),
               (std::vector<std::string> { "02:59:30", "02:59:40", "02:59:50", "02:00:00", "02:00:10", "02:00:20", "02:00:30" }));
}

TEST (LiveChartSource, LabelsAcrossADaylightSavingChangeTakeTheOffsetOfTheirOwnTime)
{
    const pid_t child = zet::test::startChildTest ("LiveChartLabelsChild.DISABLED_AcrossTheChangesOfDaylightSaving", { berlinTime });
    ASSERT_GT (child, 0);
    int status = 0;
    const bool ended = zet::test::waitUntil ([&] { return ::waitpid (child, &status, WNOHANG) == child; }, 60'000, 10);
    if (! ended)
    {
        ::kill (child, SIGKILL);
        ::waitpid (child, &status, 0);
    }
    ASSERT_TRUE (ended) << "the child test did not end in time";
    EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0) << "the child test failed: its output is above";
}
