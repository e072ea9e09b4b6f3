#pragma once

#include "serial/OpenFailure.h"

#include <juce_core/juce_core.h>

#include <cstdint>

// Why the link to the terminal is down, as the session saw it last: the last
// open of the chosen port failed, or the port is open and the line has brought
// no whole status image for a while.
struct LinkTrouble
{
    uint16_t portNumber = 0;
    xserial::OpenFailure openFailure = xserial::OpenFailure::none;
    uint32_t silentMs = 0; // 0 while the line is not silent
};

// An open line that has brought no whole status image for this long counts as
// silent (about when the Control page gives up on it and opens the port anew).
constexpr uint32_t silentLineMs = 3000;

// Why, in plain Russian for the operator ("порт занят другой программой"); empty when nothing is wrong.
juce::String linkTroubleText (const LinkTrouble& trouble);

// The same after the port's name ("COM3: порт занят другой программой"); empty when nothing is wrong.
juce::String portTroubleText (const LinkTrouble& trouble);
