#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The Control page: monitors the platforms and sends the terminal its commands.
class Control : public juce::Component
{
public:
    Control();
    ~Control() override;
};
