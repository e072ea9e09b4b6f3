#pragma once

#include "cli/Arguments.h"
#include "cli/Console.h"

// The handlers of the subcommands (Subcommands.cpp lists them with their options).
namespace cli
{
int runPorts (const Arguments& arguments, const Console& console);
int runStatus (const Arguments& arguments, const Console& console);
int runTableRead (const Arguments& arguments, const Console& console);
int runTableWrite (const Arguments& arguments, const Console& console);
int runClockSync (const Arguments& arguments, const Console& console);
} // namespace cli
