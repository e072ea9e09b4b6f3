#pragma once

#include "models/ChartLogic.h"
#include "wire/JournalValues.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class LiveMasses;

// What the charts page draws from, without widgets: the journal (the session's
// last read, or an export file the user opens) and the live masses the session
// samples from the status images.

// The series a chart draws, reduced to pixel columns on demand: the masses of the
// platforms, and for one platform its control mass, band, temperature and "ОМ" records.
class ChartSource
{
public:
    enum class Kind { mass, controlMass, bandLow, bandHigh, temperature, deviationMarks };

    virtual ~ChartSource() = default;
    // Everything there is to show.
    virtual TimeRange fullRange() const = 0;
    // Leaves the columns empty for what the source does not have.
    virtual void reduce (Kind kind, std::size_t platform, TimeRange range, int width, std::vector<ChartColumn>& columns) const = 0;
    // NaN where there is no value.
    virtual float valueAt (Kind kind, std::size_t platform, double time) const = 0;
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
    explicit JournalChartSource (const std::vector<JournalRecordValues>& journal);

    const JournalSeries& pointsInTimeOrder() const { return series; }

    TimeRange fullRange() const override;
    void reduce (Kind kind, std::size_t platform, TimeRange range, int width, std::vector<ChartColumn>& columns) const override;
    float valueAt (Kind kind, std::size_t platform, double time) const override;

private:
    const PointColumns& pointsIn (TimeRange range, int width) const;
    const std::vector<float>& valuesOf (Kind kind, std::size_t platform) const;

    const std::vector<JournalRecordValues>& records;
    const JournalSeries series;
    mutable PlatformDetail detail;
    mutable std::size_t detailOf = SIZE_MAX;
    mutable PointColumns map { {}, -1 }; // none mapped yet
};

// The journal the journal chart shows: the session's last read when there is one
// as the page opens, else none until the user opens an export file, whose records
// it then keeps.
class JournalChartData
{
public:
    explicit JournalChartData (const std::vector<JournalRecordValues>& lastRead);

    // Reads an export file and shows its records from then on. false, with the
    // status bar's text in `statusText`, when it cannot be read (what was shown
    // stays); a file without records gives true and says so in `statusText`.
    bool openFile (const juce::File& file, juce::String& statusText);

    const std::vector<JournalRecordValues>& records() const { return *shown; }
    const JournalChartSource& source() const { return *chartSource; }
    // The platforms that held a CAN id in some record: chosen when the journal arrives.
    const std::array<bool, platformCount>& presentPlatforms() const { return chartSource->pointsInTimeOrder().hasCanId; }
    // Where the records come from and how many, for the label over the chart.
    const juce::String& description() const { return describedAs; }
    // Shown instead of the chart while there are no records; empty otherwise.
    juce::String placeholder() const;

private:
    void show (const std::vector<JournalRecordValues>* journal, const juce::String& describedAsNow);

    std::vector<JournalRecordValues> fileRecords; // an opened file's records
    const std::vector<JournalRecordValues>* shown = &fileRecords; // the file's or the session's last read
    std::unique_ptr<JournalChartSource> chartSource;
    juce::String describedAs;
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
    float valueAt (Kind kind, std::size_t platform, double time) const override;
    // The computer's offset from UTC at that moment.
    double labelOffsetSeconds (double time) const override;

    // The platforms in the newest sample's image (a CAN id in the slot).
    bool platformPresent (std::size_t platform) const;
    // Once, when the first sample is there: the platforms it holds, to be chosen.
    std::optional<std::array<bool, platformCount>> firstChoice();
    // Shown instead of the chart while there are no samples; empty otherwise.
    juce::String placeholder() const;
    // Whether a chart `plotWidth` wide shown now (`nowMs`, the steady clock:
    // LiveMasses::steadyNowMs) is to be redrawn for the samples taken since it last
    // was; true counts as drawn.
    bool redrawDue (int64_t nowMs, int plotWidth);

private:
    const PointColumns& pointsIn (TimeRange range, int width) const;

    const LiveMasses& masses;
    bool choiceMade = false;        // the platforms are preselected from the first sample
    std::optional<int64_t> drawnMs; // when the chart was last asked to redraw (steady clock)
    mutable PointColumns map { {}, -1 }; // none mapped yet
    mutable std::vector<const float*> rows;
    mutable uint64_t mappedAtSample = 0;
};
