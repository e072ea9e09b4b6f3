// The chart's column mapping and reduction against random series: times that
// rise with steps back now and then (a clock set back), times without a value,
// gaps, and ranges from one too short to divide to ones wider than the data.
// Nothing lands outside the columns, each column holds what its points make of
// it, and points in time order are all found.
#include "ChartFuzzSupport.h"
#include "FuzzSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace
{
using namespace zet::fuzz;

// Up to 400 points from time 0 on, 0 to 2 s apart; `ordered` leaves out the steps
// back and the times without a value.
ChartPoints randomSeries (std::mt19937& random, bool ordered)
{
    ChartPoints points;
    const std::size_t count = randomIndex (random, 401);
    double time = 0;
    for (std::size_t i = 0; i < count; ++i)
    {
        time += std::uniform_real_distribution<double> (0.0, 2.0) (random);
        if (! ordered && random() % 20 == 0)
            time -= std::uniform_real_distribution<double> (0.0, 50.0) (random);
        const bool noTime = ! ordered && random() % 100 == 0;
        points.times.push_back (noTime ? std::numeric_limits<double>::quiet_NaN() : time);
        points.values.push_back (random() % 10 == 0 ? noValue : std::uniform_real_distribution<float> (-100.0f, 100.0f) (random));
    }
    return points;
}

TimeRange randomRange (std::mt19937& random)
{
    const double start = std::uniform_real_distribution<double> (-100.0, 500.0) (random);
    switch (random() % 4)
    {
        case 0: return { 0.0, std::numeric_limits<double>::denorm_min() };
        case 1: return { start, start - 1.0 }; // none
        default: return { start, start + std::uniform_real_distribution<double> (0.001, 600.0) (random) };
    }
}
} // namespace

TEST (ChartColumnsFuzz, AnySeriesStaysWithinTheColumns)
{
    std::mt19937 random (0xC0105);
    PointColumns map;
    std::vector<ChartColumn> columns;
    for (int iteration = 0; iteration < 3000; ++iteration)
    {
        const bool ordered = iteration % 2 == 0;
        const auto points = randomSeries (random, ordered);
        const auto range = randomRange (random);
        const int width = static_cast<int> (randomIndex (random, 802)) - 2;
        ASSERT_TRUE (columnsHoldWhatTheMapSays (points, range, width, map, columns))
            << "iteration " << iteration << ": " << points.times.size() << " points over " << range.start << " to " << range.end
            << ", " << width << " columns";
        if (! ordered || width <= 0 || ! (range.length() > 0))
            continue;
        // In time order the search finds every point in the range, and no other.
        std::size_t inRange = 0, mapped = 0;
        for (double time : points.times)
            inRange += time >= range.start && time <= range.end ? 1 : 0;
        for (int32_t column : map.columns)
            mapped += column != outsideColumns ? 1 : 0;
        ASSERT_EQ (mapped, inRange) << "iteration " << iteration;
        ASSERT_EQ (map.columns.size(), inRange) << "iteration " << iteration;
    }
}
