#pragma once

#include "journal/CompactJournal.h"
#include "journal/JournalExportReader.h"
#include "link/LiveMasses.h"
#include "models/ChartLogic.h"
#include "wire/JournalValues.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

// What the charts page draws from, without widgets: the journal (the session's
// last read, or an export file the user opens) and the live masses the session
// samples from the status images.

// The series a chart draws, reduced to pixel columns on demand: the masses of the
// platforms, and for one platform its control mass, band, temperature and "ОМ" records.
class ChartSource
{
public:
    enum class Kind
    {
        mass,
        controlMass,
        bandLow,
        bandHigh,
        temperature,
        deviationMarks
    };

    virtual ~ChartSource() = default;
    // Everything there is to show.
    virtual TimeRange fullRange() const = 0;
    // Leaves the columns empty for what the source does not have.
    virtual void reduce (Kind kind, std::size_t platform, TimeRange range, int width, std::vector<ChartColumn>& columns) const = 0;
    // The value the readout shows, in double precision; NaN where there is no value.
    virtual double valueAt (Kind kind, std::size_t platform, double time) const = 0;
    // The seconds a label adds to `time`: none for times shown as they are (the
    // journal's, on the terminal's clock).
    virtual double labelOffsetSeconds (double time) const;
};

// The journal chart's source: the series built once when the journal arrives, and
// the detail of the one platform chosen alone, built when it is first asked for.
// The records must outlive it.
class JournalChartSource final : public ChartSource
{
public:
    explicit JournalChartSource (const CompactJournal& journal);

    const JournalSeries& pointsInTimeOrder() const { return series; }

    TimeRange fullRange() const override;
    void reduce (Kind kind, std::size_t platform, TimeRange range, int width, std::vector<ChartColumn>& columns) const override;
    double valueAt (Kind kind, std::size_t platform, double time) const override;

private:
    const PointColumns& pointsIn (TimeRange range, int width) const;
    const std::vector<float>& valuesOf (Kind kind, std::size_t platform) const;

    const CompactJournal& records;
    const JournalSeries series;
    mutable PlatformDetail detail;
    mutable std::size_t detailOf = SIZE_MAX;
    mutable PointColumns map { {}, -1 }; // none mapped yet
};

// A journal as the journal chart shows it: its records, their series and what
// the label over the chart says of them. Built whole on any thread, then handed
// to the message thread in one move.
struct ShownJournal
{
    CompactJournal records;
    std::unique_ptr<JournalChartSource> source; // over `records`
    juce::String description;

    ShownJournal (CompactJournal journal, const juce::String& describedAs);
};

// The journal the journal chart shows: the session's last read when there is one
// as the page opens, else none until the user opens an export file, whose records
// it then keeps (the last journalRecordsKeptAtMost of them at most).
class JournalChartData
{
public:
    explicit JournalChartData (const std::vector<JournalRecordValues>& lastRead);

    // An export file read into what the chart would show, on any thread.
    struct FileRead
    {
        juce::File file;
        bool opened = false;
        juce::String error;                    // why not, when not opened
        std::unique_ptr<ShownJournal> journal; // when opened
        std::size_t recordsLeftOut = 0;
    };
    static FileRead readFile (const juce::File& file, const JournalFileReading& reading = {});

    // Shows what was read from then on, at once (the message thread is not held
    // by the size of the file). false, with the status bar's text in `statusText`,
    // when it could not be read or the read was cancelled (what was shown stays);
    // a file without records gives true and says so in `statusText`, as does a
    // file with more records than are kept.
    bool take (FileRead read, juce::String& statusText);
    // Both at once, on the calling thread.
    bool openFile (const juce::File& file, juce::String& statusText);

    const CompactJournal& records() const { return shown->records; }
    const JournalChartSource& source() const { return *shown->source; }
    // The platforms that held a CAN id in some record: chosen when the journal arrives.
    const std::array<bool, platformCount>& presentPlatforms() const { return shown->source->pointsInTimeOrder().hasCanId; }
    // Where the records come from and how many, for the label over the chart.
    const juce::String& description() const { return shown->description; }
    // Shown instead of the chart while there are no records; empty otherwise.
    juce::String placeholder() const;

private:
    std::unique_ptr<ShownJournal> shown;
};

// Reads an export file into what the journal chart shows on a thread of its own,
// so that the message thread stays free however large the file is. The message
// thread starts a read, asks how far it has come and takes it when it is done;
// it may cancel it. One read at a time.
class JournalFileOpening : private juce::Thread
{
public:
    JournalFileOpening();
    // Cancels a read still running and waits for its thread (it stops at its next piece of the file).
    ~JournalFileOpening() override;

    // false when a read is still running or not taken.
    bool start (const juce::File& file);
    // From any thread: the read stops at its next piece of the file.
    void cancel() { cancelled = true; }
    // Started and not yet taken; safe to ask from any thread.
    bool reading() const { return busy.load(); }
    // How far the read has come, 0 to 1.
    double progress() const;
    // The read once it is done (then reading() is false), else nothing.
    std::optional<JournalChartData::FileRead> takeFinished();

private:
    void run() override;

    juce::File file;
    int64_t fileSize = 0;
    std::atomic<bool> busy { false }, cancelled { false };
    std::atomic<int64_t> bytesRead { 0 };
    std::mutex finishedLock;
    std::optional<JournalChartData::FileRead> finished; // guarded by finishedLock
};

// The live chart's source: the session's samples as they are, the newest at the
// right edge, over the last windowSeconds. Its times are UTC seconds on the newest
// sample's wall clock: the newest at its own wall time, each older one as long
// before it as the steady clock measured, so that the samples stay in order and
// the window a window whatever the wall clock did meanwhile. Its labels show the
// local time, with the offset from UTC in force at each label's time. The first
// sample decides which platforms are chosen to begin with.
class LiveChartSource final : public ChartSource
{
public:
    explicit LiveChartSource (const LiveMasses& samples);

    double windowSeconds = 600.0;

    double timeOf (std::size_t index) const;

    TimeRange fullRange() const override;
    void reduce (Kind kind, std::size_t platform, TimeRange range, int width, std::vector<ChartColumn>& columns) const override;
    double valueAt (Kind kind, std::size_t platform, double time) const override;
    // The computer's offset from UTC at that moment.
    double labelOffsetSeconds (double time) const override;

    // The platforms in the newest sample's image (a CAN id in the slot).
    bool platformPresent (std::size_t platform) const;
    // Once, when the first sample is there: the platforms it holds, to be chosen.
    std::optional<std::array<bool, platformCount>> firstChoice();
    // Shown instead of the chart while there are no samples; empty otherwise.
    juce::String placeholder() const;
    // Whether a chart `plotWidth` wide shown now (`nowMs`, the steady clock:
    // zet::steadyMilliseconds) is to be redrawn for the samples taken since it last
    // was; true counts as drawn.
    bool redrawDue (int64_t nowMs, int plotWidth);

private:
    const PointColumns& pointsIn (TimeRange range, int width) const;

    const LiveMasses& masses;
    bool choiceMade = false;             // the platforms are preselected from the first sample
    std::optional<int64_t> drawnMs;      // when the chart was last asked to redraw (steady clock)
    mutable PointColumns map { {}, -1 }; // none mapped yet
    mutable std::vector<const LiveMasses::Sample*> rows;
    mutable uint64_t mappedAtSample = 0;
};
