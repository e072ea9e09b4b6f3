#pragma once

#include "journal/CompactJournal.h"
#include "wire/ConfigurationLayout.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

// What the charts compute without widgets: the journal's masses as series in time
// order, a series reduced to what each pixel column can show, and the arithmetic
// of the axes, the zoom and the pointer. Times are seconds (journal time, or UTC for
// the live chart, whose labels add the local offset) read without any time-zone
// shift; masses kilograms.

// Float NaN: no value (an empty slot, or no link to the platform).
inline const float noValue = std::numeric_limits<float>::quiet_NaN();

// The colour of platform `index` (0 is ВП 01) as 0xAARRGGBB: 32 colours told apart
// on the charts' dark background, none of them near the chart's own colours (the
// background, grid, band, control mass, temperature, "ОМ" marks, labels).
uint32_t platformColourArgb (std::size_t index);

// The chart's own colours as 0xRRGGBB (app/Theme.cpp gives them to the widgets),
// which the platforms' colours keep away from.
const std::vector<uint32_t>& chartOwnColours();

// How far apart two colours (0xRRGGBB) look: their distance in CIELAB (ΔE*ab of
// 1976, sRGB under D65); 100 from black to white, about 2 the least a viewer sees.
double colourDifference (uint32_t rgbA, uint32_t rgbB);
// CIELAB lightness (0..100) and chroma of a colour.
double colourLightness (uint32_t rgb);
double colourChroma (uint32_t rgb);

// "ВП 01" … "ВП 32".
std::string platformName (std::size_t index);

// ---- Time ranges, zoom and pan ---------------------------------------------

struct TimeRange
{
    double start = 0, end = 1;
    double length() const { return end - start; }
    bool operator== (const TimeRange& other) const { return start == other.start && end == other.end; }
};

// The range a chart shows of data from `first` to `last`: at least a minute wide,
// centred on a single time.
TimeRange rangeAround (double first, double last);

// Narrower than this a range does not get: a second.
constexpr double shortestRangeSeconds = 1.0;

// The range scaled by `factor` (below 1 zooms in) about the time `fixed`, which
// stays where it is on the screen; kept within `limits` and no shorter than a second.
TimeRange zoomedRange (TimeRange visible, double fixed, double factor, TimeRange limits);
// The range moved by `seconds`, kept within `limits` (its length unchanged).
TimeRange pannedRange (TimeRange visible, double seconds, TimeRange limits);
// The range between two pointer positions (in either order), no shorter than a second.
TimeRange spanRange (TimeRange visible, double x1, double x2, int width, TimeRange limits);

double timeAtX (TimeRange range, double x, int width);

// How long the live chart lets new samples wait before it is drawn again: the
// time one pixel column of the plot spans, and never less than the 100 ms between
// samples. Drawn more often, a window of an hour would be redrawn whole ten times
// a second for changes that fit inside its newest column.
int64_t liveRedrawIntervalMs (double windowSeconds, int plotWidth);
double xOfTime (TimeRange range, double time, int width);

// ---- Columns ---------------------------------------------------------------

// What one pixel column shows of a series: the lowest and highest value of the
// points that fall in it, the first and last in time order (to join it to its
// neighbours), and whether the line reaches it from the previous column with a
// value without a gap (a point with no value) in between.
struct ChartColumn
{
    float low = 0, high = 0, first = 0, last = 0;
    bool hasValue = false;
    bool joinsPrevious = false;
};

// The index of the first point at or after `time` in points sorted by time (in
// points out of order: some index from 0 to count, never one outside).
template <typename TimeAt>
std::size_t firstPointAtOrAfter (std::size_t count, TimeAt timeAt, double time)
{
    std::size_t low = 0, high = count;
    while (low < high)
    {
        const std::size_t middle = low + (high - low) / 2;
        if (timeAt (middle) < time)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

// Which pixel column each point within a range falls in: worked out once per
// redraw and shared by every series drawn over the same points, so that reducing
// a series is one pass over its values.
struct PointColumns
{
    TimeRange range;
    int width = 0;
    std::size_t begin = 0;        // the first point in the range
    std::vector<int32_t> columns; // the column of point begin + i; outsideColumns: none
};

// The column of a point that lies outside the range (or has no time): left out.
constexpr int32_t outsideColumns = -1;

// Maps the points sorted by time (timeAt (i)) that lie within `range` to the
// `width` columns over it: the work is the points in the range, whatever the
// length of the data. Points out of order cost no more than a wrong picture: a
// point the search brings along from outside the range is left out, and every
// column is one of the width's.
template <typename TimeAt>
void mapPointsToColumns (std::size_t count, TimeAt timeAt, TimeRange range, int width, PointColumns& map)
{
    map.range = range;
    map.width = width;
    map.begin = 0;
    map.columns.clear();
    if (width <= 0 || count == 0 || ! (range.length() > 0))
        return;
    map.begin = firstPointAtOrAfter (count, timeAt, range.start);
    const std::size_t end = firstPointAtOrAfter (count, timeAt, std::nextafter (range.end, range.end + 1));
    const double scale = width / range.length();
    const double lastColumn = width - 1;
    map.columns.reserve (end - map.begin);
    for (std::size_t i = map.begin; i < end; ++i)
    {
        const double time = timeAt (i);
        if (! (time >= range.start && time <= range.end))
        {
            map.columns.push_back (outsideColumns);
            continue;
        }
        // Kept within the columns before it becomes an integer: a range too short
        // to divide makes the product infinite, or NaN at its start.
        const double x = (time - range.start) * scale;
        map.columns.push_back (static_cast<int32_t> (x > 0 ? std::min (x, lastColumn) : 0.0));
    }
}

// Reduces a series over the mapped points (valueAt (i); a NaN value is a gap) to
// the map's columns; a point whose column is not one of them is left out.
template <typename ValueAt>
void reduceToColumns (const PointColumns& map, ValueAt valueAt, std::vector<ChartColumn>& columns)
{
    columns.assign (static_cast<std::size_t> (std::max (0, map.width)), ChartColumn {});
    bool gapSinceValue = false, anyValue = false;
    for (std::size_t i = 0; i < map.columns.size(); ++i)
    {
        const int32_t column = map.columns[i];
        if (column < 0 || column >= map.width)
            continue;
        const float value = valueAt (map.begin + i);
        if (std::isnan (value))
        {
            gapSinceValue = true;
            continue;
        }
        auto& c = columns[static_cast<std::size_t> (column)];
        if (! c.hasValue)
        {
            c = { value, value, value, value, true, anyValue && ! gapSinceValue };
        }
        else
        {
            c.low = std::min (c.low, value);
            c.high = std::max (c.high, value);
            c.last = value;
        }
        gapSinceValue = false;
        anyValue = true;
    }
}

// Both steps at once, for a single series.
template <typename TimeAt, typename ValueAt>
void reduceToColumns (std::size_t count, TimeAt timeAt, ValueAt valueAt, TimeRange range, int width,
                      std::vector<ChartColumn>& columns)
{
    PointColumns map;
    mapPointsToColumns (count, timeAt, range, width, map);
    reduceToColumns (map, valueAt, columns);
}

// ---- Value axis and time axis --------------------------------------------

struct ValueRange
{
    double low = 0, high = 1;
};

// The values found so far: empty until a value widens it.
struct ValueSpan
{
    double low = std::numeric_limits<double>::infinity();
    double high = -std::numeric_limits<double>::infinity();
    bool empty() const { return low > high; }
    void widen (double value)
    {
        low = std::min (low, value);
        high = std::max (high, value);
    }
    void widen (const std::vector<ChartColumn>& columns);
};

// A range around the values found, a little wider, never empty (0 to 1 when
// nothing was found): the axis the chart draws.
ValueRange paddedValueRange (const ValueSpan& found);

// The step between ticks: 1, 2 or 5 times a power of ten, at least span / maxTicks.
double niceStep (double span, int maxTicks);

// Ticks (multiples of the step) within the range.
std::vector<double> valueTicks (ValueRange range, int maxTicks);

// A value with `decimals` digits after a decimal comma, as the charts label it.
std::string decimalCommaFigure (double value, int decimals);
// The decimals a tick label needs at this step (0 for steps of 1 or more).
int decimalsForStep (double step);

// The step of the time axis in seconds: a whole number of seconds, minutes,
// hours or days (1, 2, 5, 10, 15, 30 s; 1, 2, 5, 10, 15, 30 min; 1, 2, 3, 6, 12 h;
// days), at least span / maxTicks.
double timeStep (double span, int maxTicks);
// Ticks (multiples of the step since 1970-01-01 00:00:00) within the range.
std::vector<double> timeTicks (TimeRange range, int maxTicks);
// A tick's label: "чч:мм:сс" for steps under a minute, "чч:мм" under a day, else "ДД.ММ".
std::string timeTickText (double time, double step);

struct TimeTick
{
    double time = 0;
    std::string text;
};
// The ticks of a time axis and their labels, for times a label shows as `time +
// offsetAt (time)` (seconds: a local time's offset from UTC, 0 for times shown as
// they are). Each label takes the offset in force at its own time, so that an axis
// across a change of the offset (daylight saving) is labelled right on both sides;
// the ticks fall on the step's multiples in the time shown at the range's start
// (and on both sides for the steps that divide the change, every step up to 30 min).
template <typename OffsetAt>
std::vector<TimeTick> timeAxisTicks (TimeRange range, int maxTicks, OffsetAt offsetAt)
{
    const double step = timeStep (range.length(), maxTicks);
    const double shift = offsetAt (range.start);
    std::vector<TimeTick> ticks;
    for (double shown : timeTicks ({ range.start + shift, range.end + shift }, maxTicks))
    {
        const double time = shown - shift;
        ticks.push_back ({ time, timeTickText (time + offsetAt (time), step) });
    }
    return ticks;
}
// A time as the pointer shows it: "ДД.ММ.ГГГГ чч:мм:сс".
std::string pointerTimeText (double time);

// ---- Journal series --------------------------------------------------------

// The journal's masses in time order: the records sorted by their time stamps (a
// file may hold reads appended in any order; records of equal time keep their
// order), per platform the mass in kilograms or NaN where the platform had no link
// or the slot was empty. Built once when the journal arrives; the chart then only
// reduces it to columns.
struct JournalSeries
{
    std::vector<double> times;
    std::vector<uint32_t> recordIndex; // the record behind each point, in the journal's own order
    std::array<std::vector<float>, platformCount> masses;
    std::array<bool, platformCount> hasCanId {}; // the slot held a platform in some record

    std::size_t size() const { return times.size(); }
};
JournalSeries journalSeries (const CompactJournal& records);

// One platform of one record as the charts read it, in double precision (the
// readouts show it so: 20 000,001 kg as a float would read 20 000,002), NaN for
// what the record does not hold: no mass or temperature without link, nothing
// for an empty slot; deviationMark is 1 for a record flagged "ОМ".
struct PlatformReading
{
    double mass, controlMass, bandLow, bandHigh, temperature, deviationMark;
};
PlatformReading platformReading (const JournalPlatformValues& values);

// What the chart shows for one platform chosen alone, point by point like the
// series: its control mass, the band control mass ± allowed deviation (NaN where
// the slot was empty), its temperature (NaN without link), and the records flagged
// "ОМ" (1, else NaN).
struct PlatformDetail
{
    std::vector<float> controlMass, bandLow, bandHigh, temperature, deviationMarks;
};
PlatformDetail platformDetail (const CompactJournal& records, const JournalSeries& series,
                               std::size_t platform);

// The index of the point nearest to `time` in points sorted by time (count > 0).
template <typename TimeAt>
std::size_t pointNearest (std::size_t count, TimeAt timeAt, double time)
{
    const std::size_t after = firstPointAtOrAfter (count, timeAt, time);
    if (after == 0)
        return 0;
    if (after == count)
        return count - 1;
    return time - timeAt (after - 1) <= timeAt (after) - time ? after - 1 : after;
}

// The value of a series at `time`: the point nearest to it (NaN when that point is
// a gap, or there are no points).
template <typename TimeAt, typename ValueAt>
double valueNearest (std::size_t count, TimeAt timeAt, ValueAt valueAt, double time)
{
    return count == 0 ? std::numeric_limits<double>::quiet_NaN() : static_cast<double> (valueAt (pointNearest (count, timeAt, time)));
}
