/*
 * Feeds a chart with one of two kinds of data: a journal held whole in memory, or the live masses
 * as they are sampled. Both sources answer reduce() by mapping points to pixel columns first and
 * then passing one series' values over that map, which is kept so that other series of the same
 * redraw reuse it. An export file goes through readFile(), which can run on a worker thread, and
 * its result reaches the chart through take(). JournalFileOpening carries that result between the
 * threads: start(), then polling, then takeFinished(), which must collect one read before the next
 * can start.
 */
#include "models/ChartSources.h"

#include "core/Utf8.h"
#include "journal/JournalExportReader.h"
#include "link/LiveMasses.h"
#include "platform/Calendar.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <limits>
#include <utility>

using zet::utf8;

namespace
{
juce::String recordsText (std::size_t count)
{
    return juce::String (static_cast<juce::int64> (count)) + utf8 (" записей");
}

// The computer's local time's offset from UTC at that moment (0 when the platform
// cannot tell): its local calendar read back as a civil time. The framework's own
// offset reads the UTC calendar as a local one, and is an hour wrong for the hours
// next to a change of daylight saving.
double localUtcOffsetSeconds (double utcSeconds)
{
    // Rounded down rather than toward zero, so a time before 1970 such as -0.5 falls in second -1.
    const auto seconds = static_cast<int64_t> (std::floor (utcSeconds));
    std::tm local {};
    if (! zet::localCalendar (static_cast<std::time_t> (seconds), local))
        return 0.0;
    // std::tm counts years from 1900 and months from 0. Where local time is three hours ahead, UTC
    // second 0 reads back as 03:00:00, which is 10800 as a civil time, so the offset is 10800 - 0.
    return static_cast<double> (zet::secondsFromCivil (local.tm_year + 1900, static_cast<unsigned> (local.tm_mon + 1),
                                                       static_cast<unsigned> (local.tm_mday), static_cast<unsigned> (local.tm_hour),
                                                       static_cast<unsigned> (local.tm_min), static_cast<unsigned> (local.tm_sec))
                                - seconds);
}
} // namespace

double ChartSource::labelOffsetSeconds (double) const
{
    return 0.0;
}

// ---------------------------------------------------------------------------
// The journal chart's source

JournalChartSource::JournalChartSource (const CompactJournal& journal)
    : records (journal), series (::journalSeries (journal))
{
}

TimeRange JournalChartSource::fullRange() const
{
    // The series is sorted by time, so its ends are the earliest and latest records. Without
    // records a plain minute keeps the range's length above zero.
    return series.size() == 0 ? TimeRange { 0, 60 } : rangeAround (series.times.front(), series.times.back());
}

void JournalChartSource::reduce (Kind kind, std::size_t platform, TimeRange range, int width, std::vector<ChartColumn>& columns) const
{
    // The reference points into the series or the cached detail; a request for another platform's
    // detail would replace its contents, so it is used up within this call.
    const auto& values = valuesOf (kind, platform);
    reduceToColumns (
        pointsIn (range, width), [&values] (std::size_t i) { return values[i]; }, columns);
}

// Read from the record itself: the series hold floats, which are enough for a pixel, not for a figure.
double JournalChartSource::valueAt (Kind kind, std::size_t platform, double time) const
{
    // pointNearest needs at least one point.
    if (series.size() == 0)
        return std::numeric_limits<double>::quiet_NaN();
    // A time halfway between two points takes the earlier: with points at 10 and 20, time 15 reads
    // the one at 10.
    const auto point = pointNearest (
        series.size(), [this] (std::size_t i) { return series.times[i]; }, time);
    // The point counts in time order while the records keep the journal's own order, so
    // recordIndex translates between them.
    const auto reading = platformReading (records.platform (series.recordIndex[point], platform));
    switch (kind)
    {
        case Kind::mass: return reading.mass;
        case Kind::controlMass: return reading.controlMass;
        case Kind::bandLow: return reading.bandLow;
        case Kind::bandHigh: return reading.bandHigh;
        case Kind::temperature: return reading.temperature;
        case Kind::deviationMarks: break;
    }
    return reading.deviationMark;
}

// The same points for every series of a redraw: mapped to columns once.
const PointColumns& JournalChartSource::pointsIn (TimeRange range, int width) const
{
    // The series never changes during the source's life, so range and width alone tell whether the
    // map still fits. The map starts with width -1, which makes the first request build it. This
    // const method writes the cache, so calls on one source must not overlap.
    if (! (map.range == range) || map.width != width)
        mapPointsToColumns (
            series.size(), [this] (std::size_t i) { return series.times[i]; }, range, width, map);
    return map;
}

const std::vector<float>& JournalChartSource::valuesOf (Kind kind, std::size_t platform) const
{
    // Answered before the detail cache is looked at, so drawing the masses of many platforms
    // neither builds a detail nor displaces the one held.
    if (kind == Kind::mass)
        return series.masses[platform];
    if (detailOf != platform)
    {
        detail = platformDetail (records, series, platform);
        detailOf = platform;
    }
    switch (kind)
    {
        case Kind::controlMass: return detail.controlMass;
        case Kind::bandLow: return detail.bandLow;
        case Kind::bandHigh: return detail.bandHigh;
        case Kind::temperature: return detail.temperature;
        case Kind::deviationMarks:
        case Kind::mass: break;
    }
    return detail.deviationMarks;
}

// ---------------------------------------------------------------------------
// The journal the chart shows

ShownJournal::ShownJournal (CompactJournal journal, const juce::String& describedAs)
    : records (std::move (journal)), source (std::make_unique<JournalChartSource> (records)), description (describedAs)
{
}

// An empty last read still builds a journal, so records() and source() have an object to refer to
// from the start.
JournalChartData::JournalChartData (const std::vector<JournalRecordValues>& lastRead)
    : shown (std::make_unique<ShownJournal> (CompactJournal (lastRead),
                                             lastRead.empty() ? juce::String()
                                                              : utf8 ("Последнее чтение журнала: ") + recordsText (lastRead.size())))
{
}

// Touches no member of the chart's data, so the journal on display stays usable while a worker
// thread reads.
JournalChartData::FileRead JournalChartData::readFile (const juce::File& file, const JournalFileReading& reading)
{
    FileRead read;
    read.file = file;
    JournalExport journal;
    if (! readJournalExportFile (file, journal, read.error, reading))
        return read;
    read.opened = true;
    read.recordsLeftOut = journal.recordsLeftOut;
    // The text takes its count before the records are moved out below.
    auto text = file.getFileName() + ": " + recordsText (journal.records.size());
    if (journal.skippedLines > 0)
        text << utf8 (", пропущено строк: ") << juce::String (static_cast<juce::int64> (journal.skippedLines));
    if (journal.recordsLeftOut > 0)
        text << utf8 (", не показано записей: ") << juce::String (static_cast<juce::int64> (journal.recordsLeftOut));
    // The source refers to the records beside it. Keeping both in one heap object lets the pointer
    // change hands without that reference going stale.
    read.journal = std::make_unique<ShownJournal> (std::move (journal.records), text);
    return read;
}

bool JournalChartData::take (FileRead read, juce::String& statusText)
{
    const auto path = read.file.getFullPathName();
    if (! read.opened)
    {
        // A cancelled read arrives as a failure like any other and is told apart only by its error
        // text.
        statusText = read.error == journalReadCancelledText() ? utf8 ("Открытие журнала ") + path + utf8 (" отменено")
                                                              : utf8 ("Не удалось открыть журнал ") + path + ": " + read.error;
        return false;
    }
    // The previous journal and its source are destroyed here, so references taken earlier from
    // records() or source() end with this call.
    shown = std::move (read.journal);
    const auto kept = shown->records.size();
    if (read.recordsLeftOut > 0)
        statusText = utf8 ("В файле ") + path + utf8 (" больше записей, чем показывает график: показаны последние ")
                   + juce::String (static_cast<juce::int64> (kept)) + utf8 (", не показано записей: ")
                   + juce::String (static_cast<juce::int64> (read.recordsLeftOut));
    else
        statusText = kept == 0 ? utf8 ("В файле ") + path + utf8 (" нет записей журнала") : juce::String();
    return true;
}

bool JournalChartData::openFile (const juce::File& file, juce::String& statusText)
{
    return take (readFile (file), statusText);
}

juce::String JournalChartData::placeholder() const
{
    return shown->records.empty() ? utf8 ("Нет записей журнала: прочитайте журнал на странице «Журнал» "
                                          "или откройте файл журнала кнопкой «Открыть журнал…»")
                                  : juce::String();
}

// ---------------------------------------------------------------------------
// Opening an export file on a thread of its own

JournalFileOpening::JournalFileOpening() : juce::Thread ("journal file") {}

JournalFileOpening::~JournalFileOpening()
{
    // Asked to stop first, because the wait that follows has no time limit; the thread uses this
    // object's members and must be over before they go.
    cancel();
    stopThread (-1);
}

bool JournalFileOpening::start (const juce::File& fileToRead)
{
    if (busy.load())
        return false;
    // The thread of the read before has handed over its result and is ending.
    stopThread (-1);
    // Written without the lock, since no reading thread exists between the wait above and the
    // start below. Clearing the cancel flag keeps an earlier cancel from stopping this read.
    file = fileToRead;
    fileSize = std::max<int64_t> (0, fileToRead.getSize());
    cancelled = false;
    bytesRead = 0;
    busy = true;
    if (! startThread (juce::Thread::Priority::background))
    {
        const std::lock_guard<std::mutex> guard (finishedLock);
        // A thread that fails to start leaves a failed read as its result, so the caller still
        // gets true and learns of the error through takeFinished() and take().
        finished = JournalChartData::FileRead { file, false, utf8 ("не удалось начать чтение"), nullptr, 0 };
    }
    return true;
}

double JournalFileOpening::progress() const
{
    // An empty file would divide by zero, and a file that grows while it is read could pass 1.
    return fileSize > 0 ? std::min (1.0, static_cast<double> (bytesRead.load()) / static_cast<double> (fileSize)) : 0.0;
}

std::optional<JournalChartData::FileRead> JournalFileOpening::takeFinished()
{
    const std::lock_guard<std::mutex> guard (finishedLock);
    if (! finished)
        return std::nullopt;
    auto read = std::move (finished);
    // Moving from an optional leaves it engaged, so without the reset the next poll would hand out
    // an emptied read.
    finished.reset();
    busy = false;
    return read;
}

void JournalFileOpening::run()
{
    JournalFileReading reading;
    reading.cancelled = &cancelled;
    reading.bytesRead = &bytesRead;
    // Read outside the lock, so that polling takeFinished() never waits for the file.
    auto read = JournalChartData::readFile (file, reading);
    const std::lock_guard<std::mutex> guard (finishedLock);
    finished = std::move (read);
}

// ---------------------------------------------------------------------------
// The live chart's source

LiveChartSource::LiveChartSource (const LiveMasses& samples)
    : masses (samples)
{
}

double LiveChartSource::timeOf (std::size_t index) const
{
    const auto& newest = masses.at (masses.size() - 1).time;
    // Needs at least one sample. With the newest at steady 5000 ms and wall 100000 ms, a sample at
    // steady 4000 gives 4000 - 5000 + 100000 = 99000 ms, or 99 s. Each new sample can therefore
    // shift the times of the older ones.
    return static_cast<double> (masses.at (index).time.steadyMs - newest.steadyMs + newest.wallMs) / 1000.0;
}

TimeRange LiveChartSource::fullRange() const
{
    // Before the first sample the window ends at the present moment.
    const double newest = masses.size() != 0 ? timeOf (masses.size() - 1)
                                             : static_cast<double> (juce::Time::currentTimeMillis()) / 1000.0;
    return { newest - windowSeconds, newest };
}

void LiveChartSource::reduce (Kind kind, std::size_t platform, TimeRange range, int width, std::vector<ChartColumn>& columns) const
{
    if (kind != Kind::mass)
    {
        columns.assign (static_cast<std::size_t> (std::max (0, width)), ChartColumn {});
        return;
    }
    const auto& points = pointsIn (range, width);
    // The reduction passes indices into all the samples, while rows starts at the map's first
    // point: with begin 40, sample 42 is rows[2].
    reduceToColumns (
        points, [this, platform, &points] (std::size_t i) { return static_cast<float> (rows[i - points.begin]->kilograms (platform)); },
        columns);
}

double LiveChartSource::valueAt (Kind kind, std::size_t platform, double time) const
{
    if (kind != Kind::mass)
        return std::numeric_limits<double>::quiet_NaN();
    return valueNearest (
        masses.size(), [this] (std::size_t i) { return timeOf (i); },
        [this, platform] (std::size_t i) { return masses.at (i).kilograms (platform); }, time);
}

double LiveChartSource::labelOffsetSeconds (double time) const
{
    return localUtcOffsetSeconds (time);
}

// The samples in the range mapped to columns, and their masses at hand, once
// per redraw (per sample taken) for all the platforms drawn.
const PointColumns& LiveChartSource::pointsIn (TimeRange range, int width) const
{
    // A new sample changes the points and their times even when range and width stay the same, so
    // the sample count belongs to the key.
    if (! (map.range == range) || map.width != width || mappedAtSample != masses.sampleCount())
    {
        mapPointsToColumns (
            masses.size(), [this] (std::size_t i) { return timeOf (i); }, range, width, map);
        rows.clear();
        // One row for each mapped point, including those left outside the columns, keeps rows and
        // the map in step.
        for (std::size_t i = 0; i < map.columns.size(); ++i)
            rows.push_back (&masses.at (map.begin + i));
        mappedAtSample = masses.sampleCount();
    }
    return map;
}

bool LiveChartSource::platformPresent (std::size_t platform) const
{
    return masses.canIds()[platform] != 0;
}

std::optional<std::array<bool, platformCount>> LiveChartSource::firstChoice()
{
    // Asking before any sample exists does not use up the one choice.
    if (choiceMade || masses.size() == 0)
        return std::nullopt;
    choiceMade = true;
    std::array<bool, platformCount> chosen {};
    for (std::size_t p = 0; p < platformCount; ++p)
        chosen[p] = platformPresent (p);
    return chosen;
}

juce::String LiveChartSource::placeholder() const
{
    return masses.size() == 0 ? utf8 ("Нет текущих масс: выберите COM-порт ТМ на странице «Контроль»") : juce::String();
}

bool LiveChartSource::redrawDue (int64_t nowMs, int plotWidth)
{
    // The steady clock counts from an arbitrary start: the first redraw is due whatever it reads.
    if (drawnMs && nowMs - *drawnMs < liveRedrawIntervalMs (windowSeconds, plotWidth))
        return false;
    drawnMs = nowMs;
    return true;
}
