#include "pages/NumberBoxes.h"

#include "app/LogBar.h"
#include "core/DecimalText.h"

void readTypedNumbers (juce::Slider& slider, const juce::String& field, const juce::String& example)
{
    // The slider owns the function, so the reference to it cannot outlive it.
    slider.valueFromTextFunction = [&slider, field, example] (const juce::String& text) {
        if (const auto value = parseTypedNumber (text))
            return *value;
        showOnStatusBar (notANumberMessage (field, example));
        return slider.getValue();
    };
}
