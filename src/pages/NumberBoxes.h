#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Makes a slider's value box read what is typed with parseTypedNumber: "12,5"
// is 12.5 as "12.5" is, and the slider's range and step apply as before. A text
// that is no number changes nothing: the box shows the old value again and the
// status bar names the field ("Контрольная масса: введите число, например 12,5").
void readTypedNumbers (juce::Slider& slider, const juce::String& field, const juce::String& example);
