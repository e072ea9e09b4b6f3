#include "pages/Control.h"

#include "app/PageRegistry.h"

static ProgComponentType<Control> SettingsComponent (juce::String::fromUTF8 ("1 Контроль"));

Control::Control() = default;
Control::~Control() = default;
