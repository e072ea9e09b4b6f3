#pragma once

// The chart's column mapping and reduction checked for any points, shared by the
// libFuzzer harness and the randomized test: whatever their order and times, every
// point the map holds has a column of the width exactly when its time lies in the
// range, and each column holds what the points mapped to it make of it.

#include "models/ChartLogic.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zet::fuzz
{
struct ChartPoints
{
    std::vector<double> times; // in any order, any value (NaN and infinities too)
    std::vector<float> values; // NaN: a gap
};

inline bool columnsHoldWhatTheMapSays (const ChartPoints& points, TimeRange range, int width, PointColumns& map,
                                       std::vector<ChartColumn>& columns)
{
    mapPointsToColumns (
        points.times.size(), [&] (std::size_t i) { return points.times[i]; }, range, width, map);
    reduceToColumns (
        map, [&] (std::size_t i) { return points.values[i]; }, columns);
    if (columns.size() != static_cast<std::size_t> (std::max (0, width)) || map.begin + map.columns.size() > points.times.size())
        return false;

    // The lowest, highest, first and last value in each column, from the map alone.
    std::vector<ChartColumn> expected (columns.size());
    for (std::size_t i = 0; i < map.columns.size(); ++i)
    {
        const double time = points.times[map.begin + i];
        const int32_t column = map.columns[i];
        if (! (time >= range.start && time <= range.end))
        {
            if (column != outsideColumns)
                return false;
            continue;
        }
        if (column < 0 || column >= width)
            return false;
        const float value = points.values[map.begin + i];
        if (std::isnan (value))
            continue;
        auto& e = expected[static_cast<std::size_t> (column)];
        if (! e.hasValue)
            e = { value, value, value, value, true, false };
        e.low = std::min (e.low, value);
        e.high = std::max (e.high, value);
        e.last = value;
    }
    for (std::size_t x = 0; x < columns.size(); ++x)
    {
        const auto& c = columns[x];
        const auto& e = expected[x];
        if (c.hasValue != e.hasValue || (c.hasValue && (c.low != e.low || c.high != e.high || c.first != e.first || c.last != e.last)))
            return false;
    }
    return true;
}
} // namespace zet::fuzz
