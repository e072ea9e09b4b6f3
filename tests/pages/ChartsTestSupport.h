#pragma once

// Helpers of the charts page tests: journals made to order, pictures of a chart
// and its pixels counted by colour, mouse events as the operator makes them.
#include "core/Utf8.h"
#include "link/Setting.h"
#include "models/ChartLogic.h"
#include "pages/ChartView.h"
#include "support/MessageLoop.h"
#include "support/Session.h"
#include "wire/ConfigurationLayout.h"
#include "wire/JournalValues.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <vector>

namespace charts_test
{
using zet::utf8;

constexpr uint32_t journalStart = 1797502500; // 2026-12-17 10:15:00, journal time
constexpr uint32_t recordInterval = 60;

// A platform's values in one record: mass in grams, or no link.
struct Reading
{
    int32_t grams = 0;
    bool link = true;
    uint8_t flags = 0;
};

// A journal of `count` records a minute apart; `reading (record, platform)` gives
// each present platform's values; the platforms listed have a CAN id, the rest are empty slots.
inline std::vector<JournalRecordValues> makeJournal (std::size_t count, const std::vector<std::size_t>& platforms,
                                                     const std::function<Reading (std::size_t, std::size_t)>& reading,
                                                     int32_t controlGrams = 10000, uint32_t deviationGrams = 500)
{
    std::vector<JournalRecordValues> journal (count);
    for (std::size_t r = 0; r < count; ++r)
    {
        auto& record = journal[r];
        record.recordNumber = static_cast<uint32_t> (r + 1);
        record.timestamp = journalStart + static_cast<uint32_t> (r) * recordInterval;
        for (std::size_t p : platforms)
        {
            const auto values = reading (r, p);
            auto& slot = record.platforms[p];
            slot.canId = 0x101 + static_cast<uint32_t> (p);
            slot.massKnown = values.link;
            slot.massGrams = values.link ? values.grams : 0;
            slot.temperature = values.link ? static_cast<uint8_t> (20 + (r / 60) % 5) : 0;
            slot.controlMassGrams = controlGrams;
            slot.allowedDeviationGrams = deviationGrams;
            slot.state = static_cast<uint8_t> (values.flags | (values.link ? linkPresent : 0));
        }
    }
    return journal;
}

inline juce::Image pictureOf (juce::Component& component)
{
    return component.createComponentSnapshot (component.getLocalBounds());
}

// Pixels of this colour (within a rounding's difference) in the columns [fromX, toX) of the picture.
inline int pixelsOf (const juce::Image& image, juce::Colour colour, int fromX = 0, int toX = -1)
{
    auto near = [] (juce::uint8 a, juce::uint8 b) { return std::abs (static_cast<int> (a) - static_cast<int> (b)) <= 3; };
    const juce::Image::BitmapData bitmap (image, juce::Image::BitmapData::readOnly);
    if (toX < 0)
        toX = image.getWidth();
    int count = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = std::max (0, fromX); x < std::min (toX, image.getWidth()); ++x)
        {
            const auto pixel = bitmap.getPixelColour (x, y);
            count += near (pixel.getRed(), colour.getRed()) && near (pixel.getGreen(), colour.getGreen())
                          && near (pixel.getBlue(), colour.getBlue())
                       ? 1
                       : 0;
        }
    return count;
}

// The x of a journal time on the chart's picture.
inline int xOfJournalTime (const ChartView& chart, double time)
{
    const auto plot = chart.plotArea();
    return plot.getX() + static_cast<int> (xOfTime (chart.visibleRange(), time, plot.getWidth()));
}

inline juce::MouseEvent mouseAt (juce::Component& target, juce::Point<int> at, juce::ModifierKeys modifiers = {},
                                 juce::Point<int> downAt = {}, int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at.toFloat(), modifiers,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &target, &target, now, downAt.toFloat(), now, clicks, false);
}
} // namespace charts_test
