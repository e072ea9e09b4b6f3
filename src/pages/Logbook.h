#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The Logbook page: reads the terminal's journal into a dated text file.
class Logbook : public juce::Component
{
public:
    Logbook();
    ~Logbook() override;
};
