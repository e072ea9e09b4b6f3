// What the charts compute without widgets: series reduced to pixel columns with
// their gaps, the axes' steps and labels, zoom, pan and the value at the pointer,
// and the journal's records turned into series.
#include "models/ChartLogic.h"
#include "wire/ConfigurationLayout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace
{
struct Points
{
    std::vector<double> times;
    std::vector<float> values;
    std::vector<ChartColumn> reduce (TimeRange range, int width) const
    {
        std::vector<ChartColumn> columns;
        reduceToColumns (
            times.size(), [&] (std::size_t i) { return times[i]; }, [&] (std::size_t i) { return values[i]; }, range, width,
            columns);
        return columns;
    }
};

const float gap = noValue;

JournalRecordValues record (uint32_t number, uint32_t time)
{
    JournalRecordValues values;
    values.recordNumber = number;
    values.timestamp = time;
    return values;
}

void setPlatform (JournalRecordValues& record, std::size_t index, int32_t grams, bool link, uint8_t state = 0)
{
    auto& p = record.platforms[index];
    p.canId = 0x100 + static_cast<uint32_t> (index);
    p.massKnown = link;
    p.massGrams = grams;
    p.temperature = 21;
    p.controlMassGrams = -1500;
    p.allowedDeviationGrams = 250;
    p.state = static_cast<uint8_t> (state | (link ? linkPresent : 0));
}
} // namespace

TEST (ChartColumns, ReduceToMinMaxPerColumnWithGaps)
{
    struct Case
    {
        const char* what;
        Points points;
        TimeRange range;
        int width;
        // Per column: '.' nothing, 'v' a value (not joined), 'j' a value joined to the previous one.
        const char* shape;
        std::vector<std::pair<float, float>> lowHigh; // of the columns with values, in order
    } cases[] = {
        { "one point a column, joined", { { 0, 1, 2, 3 }, { 1, 2, 3, 4 } }, { 0, 4 }, 4, "vjjj", { { 1, 1 }, { 2, 2 }, { 3, 3 }, { 4, 4 } } },
        { "many points a column: min and max", { { 0, 1, 2, 3, 4, 5, 6, 7 }, { 5, 1, 9, 2, 3, 3, 8, -4 } }, { 0, 8 }, 2, "vj", { { 1, 9 }, { -4, 8 } } },
        { "a gap breaks the line", { { 0, 1, 2, 3 }, { 1, gap, gap, 4 } }, { 0, 4 }, 4, "v..v", { { 1, 1 }, { 4, 4 } } },
        { "a gap inside a column breaks the join to the next", { { 0, 1, 2, 3 }, { 1, 2, gap, 4 } }, { 0, 4 }, 2, "vv", { { 1, 2 }, { 4, 4 } } },
        { "sparse points join across empty columns", { { 0, 10 }, { 1, 2 } }, { 0, 10 }, 5, "v...j", { { 1, 1 }, { 2, 2 } } },
        { "points outside the range are left out", { { -5, 1, 2, 50 }, { 100, 1, 2, 100 } }, { 0, 4 }, 4, ".vj.", { { 1, 1 }, { 2, 2 } } },
        // Points out of time order (a clock set back, any source's) land in no column
        // when outside the range, whatever the binary search made of them.
        { "a point before the range among those in it", { { 5, 6, 7, -1, 8 }, { 1, 2, 3, 100, 4 } }, { 0, 10 }, 10, ".....vjjj.", { { 1, 1 }, { 2, 2 }, { 3, 3 }, { 4, 4 } } },
        { "a point far before the range among those in it", { { 1, 2, 3, -1e9, 3.5 }, { 1, 2, 3, 100, 4 } }, { 0, 4 }, 4, ".vjj", { { 1, 1 }, { 2, 2 }, { 3, 4 } } },
        { "a range too short to divide", { { 0, 5e-324 }, { 1, 2 } }, { 0, 5e-324 }, 4, "v..j", { { 1, 1 }, { 2, 2 } } },
        { "the range's end is in the last column", { { 0, 4 }, { 1, 2 } }, { 0, 4 }, 4, "v..j", { { 1, 1 }, { 2, 2 } } },
        { "only gaps: nothing", { { 0, 1 }, { gap, gap } }, { 0, 2 }, 2, "..", {} },
        { "no points", { {}, {} }, { 0, 2 }, 3, "...", {} },
    };
    for (const auto& c : cases)
    {
        const auto columns = c.points.reduce (c.range, c.width);
        ASSERT_EQ (columns.size(), static_cast<std::size_t> (c.width)) << c.what;
        std::string shape;
        std::vector<std::pair<float, float>> lowHigh;
        for (const auto& column : columns)
        {
            shape += ! column.hasValue ? '.' : column.joinsPrevious ? 'j'
                                                                    : 'v';
            if (column.hasValue)
                lowHigh.emplace_back (column.low, column.high);
        }
        EXPECT_EQ (shape, c.shape) << c.what;
        EXPECT_EQ (lowHigh, c.lowHigh) << c.what;
    }
}

TEST (ChartColumns, FirstAndLastFollowTimeOrder)
{
    const Points points { { 0, 1, 2, 3 }, { 7, 1, 9, 3 } };
    const auto columns = points.reduce ({ 0, 4 }, 1);
    ASSERT_TRUE (columns[0].hasValue);
    EXPECT_EQ (columns[0].first, 7.0f);
    EXPECT_EQ (columns[0].last, 3.0f);
    EXPECT_EQ (columns[0].low, 1.0f);
    EXPECT_EQ (columns[0].high, 9.0f);
}

TEST (ChartAxes, NiceStepsAndTicks)
{
    const struct
    {
        double span;
        int maxTicks;
        double step;
    } steps[] = {
        { 10, 5, 2 },
        { 10, 10, 1 },
        { 7, 5, 2 },
        { 0.3, 6, 0.05 },
        { 1234, 5, 500 },
        { 99, 10, 10 },
        { 0, 5, 1 },
    };
    for (const auto& s : steps)
        EXPECT_DOUBLE_EQ (niceStep (s.span, s.maxTicks), s.step) << s.span << " / " << s.maxTicks;

    EXPECT_EQ (valueTicks ({ -0.9, 2.1 }, 4), (std::vector<double> { 0, 1, 2 }));
    EXPECT_EQ (valueTicks ({ -1.0, 1.0 }, 4), (std::vector<double> { -1, -0.5, 0, 0.5, 1 }));

    EXPECT_EQ (decimalsForStep (0.05), 2);
    EXPECT_EQ (decimalsForStep (0.5), 1);
    EXPECT_EQ (decimalsForStep (2), 0);
    EXPECT_EQ (decimalCommaFigure (12.345, 3), "12,345");
    EXPECT_EQ (decimalCommaFigure (-0.0001, 2), "0,00");
    EXPECT_EQ (decimalCommaFigure (-1.5, 1), "-1,5");

    const ValueSpan nothing;
    EXPECT_EQ (paddedValueRange (nothing).low, 0.0);
    EXPECT_EQ (paddedValueRange (nothing).high, 1.0);
    ValueSpan flat;
    flat.widen (10.0);
    EXPECT_LT (paddedValueRange (flat).low, 10.0);
    EXPECT_GT (paddedValueRange (flat).high, 10.0);
    ValueSpan spread;
    spread.widen (0.0);
    spread.widen (100.0);
    EXPECT_DOUBLE_EQ (paddedValueRange (spread).low, -5.0);
    EXPECT_DOUBLE_EQ (paddedValueRange (spread).high, 105.0);
}

TEST (ChartAxes, TimeStepsAndLabels)
{
    const struct
    {
        double span;
        int maxTicks;
        double step;
    } steps[] = {
        { 8, 8, 1 },
        { 50, 6, 10 },
        { 600, 6, 120 },
        { 3600, 6, 600 },
        { 3600, 4, 900 },
        { 86400, 6, 21600 },
        { 86400 * 30, 6, 86400 * 5 },
    };
    for (const auto& s : steps)
        EXPECT_DOUBLE_EQ (timeStep (s.span, s.maxTicks), s.step) << s.span;

    // 2026-12-17 10:15:30 in the journal's own time.
    const double t = 1797502530;
    EXPECT_EQ (pointerTimeText (t), "17.12.2026 10:15:30");
    EXPECT_EQ (pointerTimeText (0), "01.01.1970 00:00:00");
    EXPECT_EQ (pointerTimeText (4294967295.0), "07.02.2106 06:28:15");
    EXPECT_EQ (timeTickText (t, 10), "10:15:30");
    EXPECT_EQ (timeTickText (t, 300), "10:15");
    EXPECT_EQ (timeTickText (t, 86400), "17.12");

    const auto ticks = timeTicks ({ t, t + 3600 }, 6);
    ASSERT_FALSE (ticks.empty());
    EXPECT_EQ (pointerTimeText (ticks.front()), "17.12.2026 10:20:00");
    for (std::size_t i = 1; i < ticks.size(); ++i)
        EXPECT_DOUBLE_EQ (ticks[i] - ticks[i - 1], 600.0);
}

TEST (ChartZoom, ZoomPanSpanAndPointer)
{
    const TimeRange all { 0, 1000 };
    // Zooming in about a point keeps that point where it is on the screen.
    const auto in = zoomedRange (all, 250, 0.5, all);
    EXPECT_DOUBLE_EQ (in.start, 125);
    EXPECT_DOUBLE_EQ (in.end, 625);
    EXPECT_DOUBLE_EQ (xOfTime (in, 250, 100), xOfTime (all, 250, 100));
    // Zooming out never goes past the data, and never below a second.
    EXPECT_EQ (zoomedRange (in, 250, 10, all), all);
    EXPECT_DOUBLE_EQ (zoomedRange ({ 10, 12 }, 11, 0.01, all).length(), shortestRangeSeconds);
    // Panning stops at the ends.
    EXPECT_EQ (pannedRange ({ 100, 200 }, 50, all), (TimeRange { 150, 250 }));
    EXPECT_EQ (pannedRange ({ 100, 200 }, -500, all), (TimeRange { 0, 100 }));
    EXPECT_EQ (pannedRange ({ 800, 900 }, 500, all), (TimeRange { 900, 1000 }));
    // A dragged span, either way.
    EXPECT_EQ (spanRange (all, 60, 20, 100, all), (TimeRange { 200, 600 }));
    // A single time gets a minute around it.
    EXPECT_EQ (rangeAround (100, 100), (TimeRange { 70, 130 }));
    EXPECT_EQ (rangeAround (0, 500), (TimeRange { 0, 500 }));
    EXPECT_DOUBLE_EQ (timeAtX (all, 25, 100), 250);

    // The live chart is drawn again when a pixel column's worth of time has passed,
    // never more often than the samples come.
    struct Pace
    {
        double windowSeconds;
        int width;
        int64_t ms;
    };
    for (const auto& c : { Pace { 60, 800, 100 }, Pace { 600, 800, 750 }, Pace { 3600, 800, 4500 }, Pace { 600, 0, 100 } })
        EXPECT_EQ (liveRedrawIntervalMs (c.windowSeconds, c.width), c.ms) << c.windowSeconds << " s over " << c.width << " px";

    // The value at the pointer: the nearest point; a gap is no value.
    const std::vector<double> times { 0, 10, 20 };
    const std::vector<float> values { 1, gap, 3 };
    auto at = [&] (double t) {
        return valueNearest (
            times.size(), [&] (std::size_t i) { return times[i]; }, [&] (std::size_t i) { return values[i]; }, t);
    };
    EXPECT_EQ (at (-5), 1.0f);
    EXPECT_EQ (at (4), 1.0f);
    EXPECT_TRUE (std::isnan (at (9)));
    EXPECT_EQ (at (16), 3.0f);
    EXPECT_EQ (at (99), 3.0f);
}

TEST (ChartSeries, JournalRecordsInTimeOrderWithGaps)
{
    // Two reads appended: the second one earlier in time.
    std::vector<JournalRecordValues> records { record (1, 200), record (2, 260), record (1, 100), record (2, 160) };
    setPlatform (records[0], 0, 12000, true);
    setPlatform (records[1], 0, 12500, false); // no link: a gap, not zero
    setPlatform (records[2], 0, 11000, true, massDeviation);
    setPlatform (records[3], 0, -250, true);
    setPlatform (records[3], 31, 5000, true);

    const CompactJournal journal (records);
    const auto series = journalSeries (journal);
    EXPECT_EQ (series.times, (std::vector<double> { 100, 160, 200, 260 }));
    EXPECT_EQ (series.recordIndex, (std::vector<uint32_t> { 2, 3, 0, 1 }));
    EXPECT_EQ (series.masses[0][0], 11.0f);
    EXPECT_EQ (series.masses[0][1], -0.25f);
    EXPECT_EQ (series.masses[0][2], 12.0f);
    EXPECT_TRUE (std::isnan (series.masses[0][3]));
    EXPECT_TRUE (std::isnan (series.masses[31][0]));
    EXPECT_EQ (series.masses[31][1], 5.0f);
    EXPECT_TRUE (series.hasCanId[0]);
    EXPECT_TRUE (series.hasCanId[31]);
    EXPECT_FALSE (series.hasCanId[1]);

    const auto detail = platformDetail (journal, series, 0);
    EXPECT_EQ (detail.controlMass, (std::vector<float> (4, -1.5f)));
    EXPECT_EQ (detail.bandLow, (std::vector<float> (4, -1.75f)));
    EXPECT_EQ (detail.bandHigh, (std::vector<float> (4, -1.25f)));
    EXPECT_EQ (detail.temperature[0], 21.0f);
    EXPECT_TRUE (std::isnan (detail.temperature[3])); // no link, no temperature
    EXPECT_EQ (detail.deviationMarks[0], 1.0f);
    EXPECT_TRUE (std::isnan (detail.deviationMarks[1]));
    const auto empty = platformDetail (journal, series, 5);
    EXPECT_TRUE (std::isnan (empty.controlMass[0]));
}

TEST (ChartColours, ColourDifferenceIsTheCielabDistance)
{
    EXPECT_NEAR (colourDifference (0x000000, 0xffffff), 100.0, 0.01);
    EXPECT_NEAR (colourLightness (0x777777), 50.0, 0.5);
    EXPECT_NEAR (colourChroma (0x808080), 0.0, 0.01);
    // sRGB red is L* 53.24, a* 80.09, b* 67.20.
    EXPECT_NEAR (colourDifference (0xff0000, 0x000000), std::sqrt (53.24 * 53.24 + 80.09 * 80.09 + 67.20 * 67.20), 0.1);
    EXPECT_EQ (colourDifference (0x123456, 0x123456), 0.0);
}

// Each pair of the 32 and each platform against the chart's own colours differ
// by a ΔE of 20 or more (the hues spread by the golden ratio before gave pairs
// of 4,5: ВП 01 and ВП 09 looked alike), every one light and coloured on the
// dark background.
TEST (ChartColours, ThirtyTwoDistinctOpaqueColoursAndNames)
{
    std::set<uint32_t> colours;
    double closest = 1000.0, closestToOwn = 1000.0;
    for (std::size_t i = 0; i < platformCount; ++i)
    {
        const uint32_t c = platformColourArgb (i);
        EXPECT_EQ (c >> 24, 0xffu);
        const uint32_t rgb = c & 0xffffffu;
        EXPECT_GE (colourLightness (rgb), 55.0) << i;
        EXPECT_GE (colourChroma (rgb), 35.0) << i << ": no grey";
        for (std::size_t j = 0; j < i; ++j)
            closest = std::min (closest, colourDifference (rgb, platformColourArgb (j) & 0xffffffu));
        for (const uint32_t own : chartOwnColours())
            closestToOwn = std::min (closestToOwn, colourDifference (rgb, own));
        colours.insert (c);
    }
    EXPECT_GE (closest, 20.0);
    EXPECT_GE (closestToOwn, 20.0);
    EXPECT_EQ (colours.size(), platformCount);
    EXPECT_EQ (platformName (0), "ВП 01");
    EXPECT_EQ (platformName (31), "ВП 32");
}
