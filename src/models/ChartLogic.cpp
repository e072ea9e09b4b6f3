#include "models/ChartLogic.h"

#include "platform/Calendar.h"
#include "wire/ConfigurationLayout.h"

#include <cstdio>
#include <numeric>

namespace
{
// HSV (each 0..1) as 0xffRRGGBB.
uint32_t opaqueFromHsv (double hue, double saturation, double brightness)
{
    const double h = (hue - std::floor (hue)) * 6.0;
    const int sector = static_cast<int> (h) % 6;
    const double f = h - std::floor (h);
    const double p = brightness * (1 - saturation), q = brightness * (1 - saturation * f), t = brightness * (1 - saturation * (1 - f));
    const double rgb[6][3] = { { brightness, t, p }, { q, brightness, p }, { p, brightness, t }, { p, q, brightness }, { t, p, brightness }, { brightness, p, q } };
    auto byte = [] (double v) { return static_cast<uint32_t> (std::lround (std::clamp (v, 0.0, 1.0) * 255.0)); };
    return 0xff000000u | byte (rgb[sector][0]) << 16 | byte (rgb[sector][1]) << 8 | byte (rgb[sector][2]);
}

// Seconds since 1970-01-01 00:00:00 as a calendar time, without any time-zone
// shift, for any count of seconds: the whole seconds towards the past.
zet::CivilTime civilTime (double time)
{
    return zet::civilTimeFromSeconds (static_cast<int64_t> (std::floor (time)));
}

std::string twoDigits (int value)
{
    char text[8];
    std::snprintf (text, sizeof (text), "%02d", value);
    return text;
}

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

uint32_t platformColourArgb (std::size_t index)
{
    // Hues spread by the golden ratio, so that neighbours in the list differ most;
    // every second one lighter and less saturated, for 32 that can be told apart.
    const double hue = std::fmod (0.02 + static_cast<double> (index) * 0.618033988749895, 1.0);
    const bool lighter = (index / 2) % 2 == 1;
    return opaqueFromHsv (hue, lighter ? 0.55 : 0.95, lighter ? 1.0 : 0.95);
}

std::string platformName (std::size_t index)
{
    return "ВП " + twoDigits (static_cast<int> (index + 1));
}

// ---------------------------------------------------------------------------

TimeRange rangeAround (double first, double last)
{
    if (last - first >= 60.0)
        return { first, last };
    const double middle = (first + last) / 2;
    return { middle - 30.0, middle + 30.0 };
}

TimeRange zoomedRange (TimeRange visible, double fixed, double factor, TimeRange limits)
{
    const double length = std::clamp (visible.length() * factor, std::min (shortestRangeSeconds, limits.length()), limits.length());
    const double share = visible.length() > 0 ? (fixed - visible.start) / visible.length() : 0.5;
    const double start = fixed - share * length;
    return keptWithin ({ start, start + length }, limits);
}

TimeRange pannedRange (TimeRange visible, double seconds, TimeRange limits)
{
    return keptWithin ({ visible.start + seconds, visible.end + seconds }, limits);
}

TimeRange spanRange (TimeRange visible, double x1, double x2, int width, TimeRange limits)
{
    const double a = timeAtX (visible, std::min (x1, x2), width);
    const double b = timeAtX (visible, std::max (x1, x2), width);
    const double middle = (a + b) / 2;
    const double length = std::max (b - a, std::min (shortestRangeSeconds, limits.length()));
    return keptWithin ({ middle - length / 2, middle + length / 2 }, limits);
}

int64_t liveRedrawIntervalMs (double windowSeconds, int plotWidth)
{
    constexpr int64_t sampleIntervalMs = 100;
    if (plotWidth <= 0 || ! (windowSeconds > 0.0))
        return sampleIntervalMs;
    return std::max<int64_t> (sampleIntervalMs, static_cast<int64_t> (windowSeconds * 1000.0 / plotWidth));
}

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

ValueRange paddedValueRange (const ValueSpan& found)
{
    if (found.empty())
        return { 0.0, 1.0 };
    const double span = found.high - found.low;
    // A flat line sits in the middle of a range of a tenth of its size (at least 0.1).
    const double margin = span > 0 ? span * 0.05 : std::max (0.05, std::abs (found.low) * 0.05);
    return { found.low - margin, found.high + margin };
}

double niceStep (double span, int maxTicks)
{
    if (! (span > 0) || maxTicks < 1)
        return 1.0;
    const double rough = span / maxTicks;
    const double power = std::pow (10.0, std::floor (std::log10 (rough)));
    for (double multiple : { 1.0, 2.0, 5.0, 10.0 })
        if (multiple * power >= rough * (1 - 1e-9))
            return multiple * power;
    return 10.0 * power;
}

std::vector<double> valueTicks (ValueRange range, int maxTicks)
{
    const double step = niceStep (range.high - range.low, maxTicks);
    std::vector<double> ticks;
    for (double n = std::ceil (range.low / step - 1e-9); n * step <= range.high + step * 1e-9; n += 1)
        ticks.push_back (std::abs (n) < 0.5 ? 0.0 : n * step);
    return ticks;
}

int decimalsForStep (double step)
{
    if (! (step > 0) || step >= 1.0 - 1e-9)
        return 0;
    return std::clamp (static_cast<int> (std::ceil (-std::log10 (step) - 1e-9)), 0, 6);
}

std::string decimalCommaFigure (double value, int decimals)
{
    char text[64];
    std::snprintf (text, sizeof (text), "%.*f", std::clamp (decimals, 0, 9), value);
    std::string figure (text);
    if (figure.find_first_not_of ("-0.,") == std::string::npos && figure[0] == '-')
        figure.erase (0, 1); // -0,00 is 0,00
    std::replace (figure.begin(), figure.end(), '.', ',');
    return figure;
}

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
    for (double tick = std::ceil (range.start / step) * step; tick <= range.end; tick += step)
        ticks.push_back (tick);
    return ticks;
}

std::string timeTickText (double time, double step)
{
    const auto c = civilTime (time);
    if (step >= 86400.0)
        return twoDigits (c.day) + "." + twoDigits (c.month);
    if (step >= 60.0)
        return twoDigits (c.hour) + ":" + twoDigits (c.minute);
    return twoDigits (c.hour) + ":" + twoDigits (c.minute) + ":" + twoDigits (c.second);
}

std::string pointerTimeText (double time)
{
    const auto c = civilTime (time);
    return std::to_string (c.year) + "-" + twoDigits (c.month) + "-" + twoDigits (c.day) + " " + twoDigits (c.hour) + ":"
         + twoDigits (c.minute) + ":" + twoDigits (c.second);
}

// ---------------------------------------------------------------------------

JournalSeries journalSeries (const CompactJournal& records)
{
    JournalSeries series;
    series.recordIndex.resize (records.size());
    std::iota (series.recordIndex.begin(), series.recordIndex.end(), 0u);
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
            const bool shown = platform.canId != 0 && platform.massKnown;
            series.masses[p].push_back (shown ? static_cast<float> (platform.massGrams / 1000.0) : noValue);
            series.hasCanId[p] = series.hasCanId[p] || platform.canId != 0;
        }
    }
    return series;
}

PlatformDetail platformDetail (const CompactJournal& records, const JournalSeries& series,
                               std::size_t platform)
{
    PlatformDetail detail;
    for (auto* values : { &detail.controlMass, &detail.bandLow, &detail.bandHigh, &detail.temperature, &detail.deviationMarks })
        values->reserve (series.size());
    for (uint32_t index : series.recordIndex)
    {
        const auto values = records.platform (index, platform);
        const bool present = values.canId != 0;
        const double control = values.controlMassGrams / 1000.0;
        const double deviation = values.allowedDeviationGrams / 1000.0;
        detail.controlMass.push_back (present ? static_cast<float> (control) : noValue);
        detail.bandLow.push_back (present ? static_cast<float> (control - deviation) : noValue);
        detail.bandHigh.push_back (present ? static_cast<float> (control + deviation) : noValue);
        detail.temperature.push_back (present && values.massKnown ? static_cast<float> (values.temperature) : noValue);
        detail.deviationMarks.push_back (present && (values.state & massDeviation) != 0 ? 1.0f : noValue);
    }
    return detail;
}
