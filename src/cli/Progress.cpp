/*
 * Draws a one-line bar that is redrawn in place. The member drawn holds the text now on the
 * screen: show compares against it to skip needless output, and finish uses its length to blank
 * the line.
 */
#include "cli/Progress.h"

#include <algorithm>
#include <cmath>

namespace cli
{
std::string progressBarText (const std::string& label, double fraction, int width)
{
    // NaN is handled first: clamp would hand it through, and converting it to int is undefined.
    const double share = std::isnan (fraction) ? 0.0 : std::clamp (fraction, 0.0, 1.0);
    // Rounded down, so a full bar and 100 % appear only at the very end: 0.999 at width 30 gives
    // 29 filled cells and 99 %.
    const int filled = static_cast<int> (std::floor (share * width));
    const int percent = static_cast<int> (std::floor (share * 100));
    std::string text = label + " [" + std::string (static_cast<std::size_t> (filled), '#')
                     + std::string (static_cast<std::size_t> (width - filled), '.') + "] ";
    // Padding the percentage to three places keeps the line's length constant, so each redraw
    // covers the one before.
    text += std::string (percent < 10 ? 2 : percent < 100 ? 1
                                                          : 0,
                         ' ')
          + std::to_string (percent) + " %";
    return text;
}

ProgressBar::ProgressBar (const Console& c, std::string l) : console (c), label (std::move (l)) {}

ProgressBar::~ProgressBar()
{
    finish();
}

void ProgressBar::show (double fraction)
{
    if (! console.errorIsTerminal)
        return;
    auto text = progressBarText (label, fraction);
    if (text == drawn)
        return;
    std::fprintf (console.err, "\r%s", text.c_str());
    std::fflush (console.err);
    drawn = std::move (text);
}

void ProgressBar::finish()
{
    // An empty text means nothing is on the screen, which makes the destructor's call after an
    // explicit finish harmless.
    if (drawn.empty())
        return;
    std::fprintf (console.err, "\r%s\r", std::string (drawn.size(), ' ').c_str());
    std::fflush (console.err);
    drawn.clear();
}
} // namespace cli
