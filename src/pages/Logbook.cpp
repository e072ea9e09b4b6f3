#include "pages/Logbook.h"

#include "app/PageRegistry.h"

static ProgComponentType<Logbook> monitor (juce::String::fromUTF8 ("2 Журнал"));

Logbook::Logbook() = default;
Logbook::~Logbook() = default;
