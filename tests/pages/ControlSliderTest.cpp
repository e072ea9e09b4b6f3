// The Control page's sliders and the grams they give a record.
#include "models/ControlLogic.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <cstdio>

// Every value the two sliders can hold (their grid is 0.1 kg) becomes the exact
// number of grams. Plain truncation of the double product loses a gram on some
// of them; the test counts those as a measurement.
TEST (SliderValue, EveryGridValueGivesItsExactGrams)
{
    struct Range
    {
        double minimum, maximum;
        int firstTenths, lastTenths;
    };
    const Range ranges[] = { { -500.0, 500.0, -5000, 5000 }, { 0.1, 500.0, 1, 5000 } };
    int truncationLosses = 0;
    for (const auto& range : ranges)
    {
        juce::Slider slider;
        slider.setRange (range.minimum, range.maximum, 0.1);
        for (int tenths = range.firstTenths; tenths <= range.lastTenths; ++tenths)
        {
            slider.setValue (tenths / 10.0, juce::dontSendNotification);
            const int32_t expected = tenths * 100;
            ASSERT_EQ (sliderKilogramsToGrams (slider.getValue()), expected) << "slider at " << tenths / 10.0;
            if (static_cast<int32_t> (slider.getValue() * 1000.0) != expected)
                ++truncationLosses;
        }
    }
    std::printf ("slider grid values that plain truncation would get wrong: %d of 15001\n", truncationLosses);
}
