#pragma once

#include "cli/Console.h"

#include <string>

namespace cli
{
// The bar's line for a share of the work done (0..1, held to it): the label,
// `width` cells of which the done share is filled, and the percentage:
// "Подтверждение [#########...........]  45 %".
std::string progressBarText (const std::string& label, double fraction, int width = 30);

// A progress bar on standard error while long work runs, drawn over itself with a
// carriage return and wiped when the work ends. Only on a terminal: into a pipe or
// a file it writes nothing, so a script's log holds no bars.
class ProgressBar
{
public:
    ProgressBar (const Console& console, std::string label);
    ~ProgressBar();
    ProgressBar (const ProgressBar&) = delete;
    ProgressBar& operator= (const ProgressBar&) = delete;

    // Draws the bar when its text changed.
    void show (double fraction);
    // Wipes the bar's line (also done when the bar goes).
    void finish();

private:
    const Console& console;
    std::string label, drawn;
};
} // namespace cli
