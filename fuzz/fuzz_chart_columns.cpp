// Any points as a chart's series, in any order and at any time (a clock set back,
// times without a value), over ranges down to one too short to divide: the
// mapping to columns and the reduction stay within the columns, and each column
// holds what the points mapped to it make of it.
#include "ChartFuzzSupport.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <vector>

namespace
{
void require (bool condition)
{
    if (! condition)
        std::abort();
}
} // namespace

// Bytes 0-1: the width (-8 to 1191 columns); byte 2: the range's length (60 s, the
// shortest double, half a second or a thousand million seconds); byte 3: its start
// (-128 to 127). Then three bytes a point: the step from the previous point's time
// in 256ths of a second (signed, back when negative; the lowest: no time at all)
// and its value (255: a gap).
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, std::size_t size)
{
    if (size < 4)
        return 0;
    const int width = (data[0] | data[1] << 8) % 1200 - 8;
    const double lengths[] = { 60.0, std::numeric_limits<double>::denorm_min(), 0.5, 1e9 };
    const double start = static_cast<int8_t> (data[3]);
    const TimeRange range { start, start + lengths[data[2] % 4] };

    zet::fuzz::ChartPoints points;
    double time = 0;
    for (std::size_t at = 4; at + 3 <= size; at += 3)
    {
        const auto step = static_cast<int16_t> (data[at] | data[at + 1] << 8);
        time += step / 256.0;
        points.times.push_back (step == std::numeric_limits<int16_t>::min() ? std::numeric_limits<double>::quiet_NaN() : time);
        points.values.push_back (data[at + 2] == 255 ? noValue : static_cast<float> (data[at + 2]));
    }
    PointColumns map;
    std::vector<ChartColumn> columns;
    require (zet::fuzz::columnsHoldWhatTheMapSays (points, range, width, map, columns));
    return 0;
}
