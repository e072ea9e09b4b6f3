/*
 * Works out the data behind the charts: platform colours, the time range in view, axis ticks with
 * their labels, and curves taken from journal records. Zooming, panning and selecting by dragging
 * each compute a new range and end in keptWithin, so they stop at the limits in the same way.
 * Curves come in two steps: journalSeries sorts the records by time and keeps that order in
 * recordIndex, then platformDetail follows the same order for one platform. NaN marks an absent
 * value throughout. Nothing is remembered between calls but constant tables.
 */
#include "models/ChartLogic.h"

#include "history/HistoryTexts.h"

#include "platform/Calendar.h"
#include "wire/ConfigurationLayout.h"

#include <cstdio>
#include <numeric>
#include <utility>

namespace
{
struct Lab
{
    double l, a, b;
};

// Converts sRGB to CIELAB by way of linear light and XYZ, because plain RGB distances match seen
// differences poorly. White, 0xffffff, gives L 100 with a and b practically 0.
Lab labOf (uint32_t rgb)
{
    // The mask keeps only the lowest byte, so callers just shift the wanted channel down, and bits
    // above the red channel have no effect.
    const auto linear = [] (uint32_t channel) {
        const double c = (channel & 0xffu) / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow ((c + 0.055) / 1.055, 2.4);
    };
    const double r = linear (rgb >> 16), g = linear (rgb >> 8), b = linear (rgb);
    // The divisors of x and z are the sums of their rows, and the y row sums to 1, so white comes
    // out as 1 in all three.
    const double x = (0.4124564 * r + 0.3575761 * g + 0.1804375 * b) / 0.95047;
    const double y = 0.2126729 * r + 0.7151522 * g + 0.0721750 * b;
    const double z = (0.0193339 * r + 0.1191920 * g + 0.9503041 * b) / 1.08883;
    const auto f = [] (double t) { return t > 0.008856 ? std::cbrt (t) : 7.787 * t + 16.0 / 116.0; };
    return { 116.0 * f (y) - 16.0, 500.0 * (f (x) - f (y)), 200.0 * (f (y) - f (z)) };
}

double labDistance (const Lab& p, const Lab& q)
{
    return std::sqrt ((p.l - q.l) * (p.l - q.l) + (p.a - q.a) * (p.a - q.a) + (p.b - q.b) * (p.b - q.b));
}

// The palette after Glasbey, van der Heijden, Toh and Gray, "Colour displays for
// categorical images", Color Research and Application 32 (2007) 304-309: each
// next colour is the candidate farthest in CIELAB from every colour chosen before
// it and from the chart's own. The candidates are the sRGB grid of 16 steps a
// channel, light and coloured enough to read on the dark background (L* 55 to
// 92, chroma at least 35). Made once; the same 32 colours every time.
const std::array<uint32_t, platformCount>& glasbeyPalette()
{
    static const std::array<uint32_t, platformCount> palette = [] {
        std::vector<std::pair<uint32_t, Lab>> candidates;
        for (uint32_t r = 0; r < 256; r += 17)
            for (uint32_t g = 0; g < 256; g += 17)
                for (uint32_t b = 0; b < 256; b += 17)
                {
                    const uint32_t rgb = r << 16 | g << 8 | b;
                    const Lab lab = labOf (rgb);
                    if (lab.l >= 55.0 && lab.l <= 92.0 && std::hypot (lab.a, lab.b) >= 35.0)
                        candidates.emplace_back (rgb, lab);
                }
        // For each candidate, the distance to the closest colour taken so far. Keeping just this
        // minimum means a new colour costs one pass over the candidates, not a comparison with
        // every earlier colour.
        std::vector<double> nearest (candidates.size(), std::numeric_limits<double>::infinity());
        const auto keepAwayFrom = [&] (const Lab& taken) {
            for (std::size_t i = 0; i < candidates.size(); ++i)
                nearest[i] = std::min (nearest[i], labDistance (candidates[i].second, taken));
        };
        // Must run before the first pick: until then every distance is infinite and the first
        // candidate would win regardless of its colour.
        for (const uint32_t own : chartOwnColours())
            keepAwayFrom (labOf (own));
        std::array<uint32_t, platformCount> chosen {};
        for (auto& colour : chosen)
        {
            // On a tie max_element returns the first, which keeps the result repeatable. A picked
            // colour then has distance 0 to itself, so it is not picked again while any other
            // candidate is farther away.
            const auto farthest = static_cast<std::size_t> (std::max_element (nearest.begin(), nearest.end()) - nearest.begin());
            colour = candidates[farthest].first;
            keepAwayFrom (candidates[farthest].second);
        }
        return chosen;
    }();
    return palette;
}

// Seconds since 1970-01-01 00:00:00 as a calendar time, without any time-zone
// shift, for any count of seconds: the whole seconds towards the past.
zet::CivilTime civilTime (double time)
{
    // The cast alone would round towards zero and turn -0.5 into 0; floor makes it -1, the second
    // before.
    return zet::civilTimeFromSeconds (static_cast<int64_t> (std::floor (time)));
}

// Moves a range inside the limits instead of clipping it, so its length survives unless it exceeds
// that of the limits. With limits 0 to 100, the range 90 to 110 becomes 80 to 100.
TimeRange keptWithin (TimeRange range, TimeRange limits)
{
    const double length = std::min (range.length(), limits.length());
    if (range.start < limits.start)
        return { limits.start, limits.start + length };
    if (range.start + length > limits.end)
        return { limits.end - length, limits.end };
    return { range.start, range.start + length };
}
} // namespace

// The palette is built to stay away from these colours, so changing the list can change the
// platforms' colours too.
const std::vector<uint32_t>& chartOwnColours()
{
    static const std::vector<uint32_t> own { 0x1e1e1e, 0x3a3a3a, 0x2f4f2f, 0xffffff, 0x9fb6cd, 0xff1a1a, 0xc8c8c8 };
    return own;
}

double colourDifference (uint32_t rgbA, uint32_t rgbB)
{
    return labDistance (labOf (rgbA), labOf (rgbB));
}

double colourLightness (uint32_t rgb)
{
    return labOf (rgb).l;
}

double colourChroma (uint32_t rgb)
{
    const Lab lab = labOf (rgb);
    return std::hypot (lab.a, lab.b);
}

// Opaque colour for a zero-based index; indexes from platformCount on start the palette again.
uint32_t platformColourArgb (std::size_t index)
{
    // The palette's order: each colour the farthest from those before it, so that
    // the first platforms, the ones most installations have, differ the most.
    return 0xff000000u | glasbeyPalette()[index % platformCount];
}

// Indexes count from 0 but labels from 1, hence the added one.
std::string platformName (std::size_t index)
{
    return history::platformLabel (static_cast<int> (index + 1));
}

// ---------------------------------------------------------------------------

TimeRange rangeAround (double first, double last)
{
    // Anything shorter than a minute becomes a minute around its middle, so a single record at 100
    // gives 70 to 130 and the range never has zero length.
    if (last - first >= 60.0)
        return { first, last };
    const double middle = (first + last) / 2;
    return { middle - 30.0, middle + 30.0 };
}

// Scales the length by factor while the time `fixed` keeps its relative place in the view. For 0
// to 100 with 25 fixed and factor 0.5, the share is 0.25 and the result 12.5 to 62.5, provided the
// limits and the shortest length permit it.
TimeRange zoomedRange (TimeRange visible, double fixed, double factor, TimeRange limits)
{
    // The inner min matters when the limits are shorter than shortestRangeSeconds: std::clamp
    // requires its lower bound not to exceed the upper.
    const double length = std::clamp (visible.length() * factor, std::min (shortestRangeSeconds, limits.length()), limits.length());
    const double share = visible.length() > 0 ? (fixed - visible.start) / visible.length() : 0.5;
    const double start = fixed - share * length;
    return keptWithin ({ start, start + length }, limits);
}

TimeRange pannedRange (TimeRange visible, double seconds, TimeRange limits)
{
    return keptWithin ({ visible.start + seconds, visible.end + seconds }, limits);
}

// The two x may come in either order, so dragging left works like dragging right. A selection that
// is too short is widened evenly about its middle.
TimeRange spanRange (TimeRange visible, double x1, double x2, int width, TimeRange limits)
{
    const double a = timeAtX (visible, std::min (x1, x2), width);
    const double b = timeAtX (visible, std::max (x1, x2), width);
    const double middle = (a + b) / 2;
    const double length = std::max (b - a, std::min (shortestRangeSeconds, limits.length()));
    return keptWithin ({ middle - length / 2, middle + length / 2 }, limits);
}

// One pixel's worth of time, since redrawing sooner would barely move the curve, but never below
// the sample interval. A 600 s window on 1000 pixels gives 600 ms; a 60 s window gives 60, raised
// to 100.
int64_t liveRedrawIntervalMs (double windowSeconds, int plotWidth)
{
    constexpr int64_t sampleIntervalMs = 100;
    // Written as a negated comparison so that NaN is caught as well.
    if (plotWidth <= 0 || ! (windowSeconds > 0.0))
        return sampleIntervalMs;
    return std::max<int64_t> (sampleIntervalMs, static_cast<int64_t> (windowSeconds * 1000.0 / plotWidth));
}

// Inverse of xOfTime while width and range length are positive. An x outside the plot gives a time
// outside the range.
double timeAtX (TimeRange range, double x, int width)
{
    return width > 0 ? range.start + x / width * range.length() : range.start;
}

double xOfTime (TimeRange range, double time, int width)
{
    return range.length() > 0 ? (time - range.start) / range.length() * width : 0.0;
}

// ---------------------------------------------------------------------------

void ValueSpan::widen (const std::vector<ChartColumn>& columns)
{
    for (const auto& column : columns)
        if (column.hasValue)
        {
            widen (column.low);
            widen (column.high);
        }
}

// Adds 5% of the span on both sides, so 10 to 30 becomes 9 to 31. With no values found, the axis
// still gets a usable 0 to 1.
ValueRange paddedValueRange (const ValueSpan& found)
{
    if (found.empty())
        return { 0.0, 1.0 };
    const double span = found.high - found.low;
    // A flat line sits in the middle of a range of a tenth of its size (at least 0.1).
    const double margin = span > 0 ? span * 0.05 : std::max (0.05, std::abs (found.low) * 0.05);
    return { found.low - margin, found.high + margin };
}

// Smallest step of 1, 2 or 5 times a power of ten that is not below span / maxTicks. A span of 22
// with 5 ticks gives 4.4, hence 5.
double niceStep (double span, int maxTicks)
{
    if (! (span > 0) || maxTicks < 1)
        return 1.0;
    const double rough = span / maxTicks;
    const double power = std::pow (10.0, std::floor (std::log10 (rough)));
    // The small tolerance keeps a rounding error from pushing an exact fit up to the next
    // multiple.
    for (double multiple : { 1.0, 2.0, 5.0, 10.0 })
        if (multiple * power >= rough * (1 - 1e-9))
            return multiple * power;
    return 10.0 * power;
}

std::vector<double> valueTicks (ValueRange range, int maxTicks)
{
    const double step = niceStep (range.high - range.low, maxTicks);
    std::vector<double> ticks;
    // Counts whole multiples instead of adding up the step, so errors do not accumulate, and the
    // tolerances keep ticks lying right on an edge. The range 9 to 31 with step 5 gives 10, 15,
    // 20, 25, 30. Writing 0.0 outright avoids a negative zero.
    for (double n = std::ceil (range.low / step - 1e-9); n * step <= range.high + step * 1e-9; n += 1)
        ticks.push_back (std::abs (n) < 0.5 ? 0.0 : n * step);
    return ticks;
}

int decimalsForStep (double step)
{
    if (! (step > 0) || step >= 1.0 - 1e-9)
        return 0;
    // A step of 0.05 has -log10 of about 1.3 and needs 2 decimals. Subtracting 1e-9 stops 0.001
    // from getting a fourth through rounding.
    return std::clamp (static_cast<int> (std::ceil (-std::log10 (step) - 1e-9)), 0, 6);
}

std::string decimalCommaFigure (double value, int decimals)
{
    char text[64];
    std::snprintf (text, sizeof (text), "%.*f", std::clamp (decimals, 0, 9), value);
    std::string figure (text);
    // Tests the rounded text, not the value: -0.004 with two decimals prints as a negative zero,
    // while -0.006 keeps its sign.
    if (figure.find_first_not_of ("-0.,") == std::string::npos && figure[0] == '-')
        figure.erase (0, 1); // -0,00 is 0,00
    std::replace (figure.begin(), figure.end(), '.', ',');
    return figure;
}

// Picks steps that read well on a clock: an hour with 5 ticks needs 720 s and gets 900. Beyond a
// day it goes over to whole days, so 3 days become 5.
double timeStep (double span, int maxTicks)
{
    static const double steps[] = { 1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800,
                                    3600, 7200, 10800, 21600, 43200, 86400 };
    const double rough = maxTicks > 0 ? span / maxTicks : span;
    for (double step : steps)
        if (step >= rough)
            return step;
    return 86400.0 * niceStep (rough / 86400.0, 1);
}

std::vector<double> timeTicks (TimeRange range, int maxTicks)
{
    const double step = timeStep (range.length(), maxTicks);
    std::vector<double> ticks;
    // Ticks are multiples of the step since 1970, not offsets from the range start, so they fall
    // on round clock times and stay put as the view pans. From 100 with step 15 the first is 105.
    for (double tick = std::ceil (range.start / step) * step; tick <= range.end; tick += step)
        ticks.push_back (tick);
    return ticks;
}

std::string timeTickText (double time, double step)
{
    const auto c = civilTime (time);
    if (step >= 86400.0)
        return history::twoDigits (c.day) + "." + history::twoDigits (c.month);
    if (step >= 60.0)
        return history::twoDigits (c.hour) + ":" + history::twoDigits (c.minute);
    return history::twoDigits (c.hour) + ":" + history::twoDigits (c.minute) + ":" + history::twoDigits (c.second);
}

std::string pointerTimeText (double time)
{
    const auto c = civilTime (time);
    return history::twoDigits (c.day) + "." + history::twoDigits (c.month) + "." + std::to_string (c.year) + " " + history::twoDigits (c.hour) + ":"
         + history::twoDigits (c.minute) + ":" + history::twoDigits (c.second);
}

// ---------------------------------------------------------------------------

PlatformReading platformReading (const JournalPlatformValues& values)
{
    const double none = std::numeric_limits<double>::quiet_NaN();
    // A canId of 0 blanks the whole reading, its control mass and band included.
    if (values.canId == 0)
        return { none, none, none, none, none, none };
    const double control = values.controlMassGrams / 1000.0;
    const double deviation = values.allowedDeviationGrams / 1000.0;
    // An unknown mass also hides the temperature, but the control mass and band remain. A control
    // mass of 500000 g with 20000 g allowed gives 500 and a band of 480 to 520.
    return { values.massKnown ? values.massGrams / 1000.0 : none,
             control,
             control - deviation,
             control + deviation,
             values.massKnown ? static_cast<double> (values.temperature) : none,
             (values.state & massDeviation) != 0 ? 1.0 : none };
}

// Sorts indexes and leaves the records in place: timestamps 30, 10, 20 give recordIndex 1, 2, 0.
// Entry i of times and of each masses array belongs to record recordIndex[i].
JournalSeries journalSeries (const CompactJournal& records)
{
    JournalSeries series;
    series.recordIndex.resize (records.size());
    std::iota (series.recordIndex.begin(), series.recordIndex.end(), 0u);
    // The stable sort keeps records with equal timestamps in their journal order.
    std::stable_sort (series.recordIndex.begin(), series.recordIndex.end(),
                      [&] (uint32_t a, uint32_t b) { return records.timestamp (a) < records.timestamp (b); });
    series.times.reserve (records.size());
    for (auto& masses : series.masses)
        masses.reserve (records.size());
    for (uint32_t index : series.recordIndex)
    {
        series.times.push_back (static_cast<double> (records.timestamp (index)));
        for (std::size_t p = 0; p < platformCount; ++p)
        {
            const auto platform = records.platform (index, p);
            series.masses[p].push_back (static_cast<float> (platformReading (platform).mass));
            // Once set it stays set, so a single record with a nonzero canId is enough.
            series.hasCanId[p] = series.hasCanId[p] || platform.canId != 0;
        }
    }
    return series;
}

// `series` must have been built from these same `records`, as its indexes are used to read them.
// Following recordIndex lines every value up with series.times.
PlatformDetail platformDetail (const CompactJournal& records, const JournalSeries& series,
                               std::size_t platform)
{
    PlatformDetail detail;
    for (auto* values : { &detail.controlMass, &detail.bandLow, &detail.bandHigh, &detail.temperature, &detail.deviationMarks })
        values->reserve (series.size());
    for (uint32_t index : series.recordIndex)
    {
        const auto reading = platformReading (records.platform (index, platform));
        detail.controlMass.push_back (static_cast<float> (reading.controlMass));
        detail.bandLow.push_back (static_cast<float> (reading.bandLow));
        detail.bandHigh.push_back (static_cast<float> (reading.bandHigh));
        detail.temperature.push_back (static_cast<float> (reading.temperature));
        detail.deviationMarks.push_back (static_cast<float> (reading.deviationMark));
    }
    return detail;
}
