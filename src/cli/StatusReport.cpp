/*
 * Renders one status image in two independent ways. statusJson assembles the gateway's own JSON
 * objects, while statusText lays out a table by hand with the helpers above it, which convert
 * units, format figures and pad columns. Neither keeps state between calls.
 */
#include "cli/StatusReport.h"

#include "ToolTexts.h"
#include "cli/Console.h"
#include "core/DecimalText.h"
#include "gateway/ImageJson.h"
#include "history/CommandRecorder.h"
#include "wire/ImageFields.h"

using zet::tools::tr;

namespace cli
{
namespace
{
// Masses arrive as whole grams: 12345 becomes 12.345.
double kilograms (int64_t grams)
{
    return static_cast<double> (grams) / 1000.0;
}

std::string figure (double value, int decimals)
{
    return decimalCommaText (value, decimals).toStdString();
}

// A text cell of `width` characters (counted as characters, not bytes), left-aligned.
std::string cell (const std::string& text, std::size_t width)
{
    // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so "°C" counts as two
    // characters although it takes three bytes. Counting bytes would shift the columns after such
    // a text.
    std::size_t characters = 0;
    for (const unsigned char c : text)
        characters += (c & 0xC0) != 0x80 ? 1 : 0;
    // A text that fills or exceeds its cell still gets one space, so neighbouring columns never
    // run together.
    return text + std::string (characters < width ? width - characters : 1, ' ');
}
} // namespace

nlohmann::ordered_json statusJson (const configuration_t& image)
{
    auto status = gateway::terminalJson (image);
    auto platforms = nlohmann::ordered_json::array();
    // platformJson is given cell numbers from 1, unlike the zero-based index into image.platforms
    // that statusText uses.
    for (std::size_t cell = 1; cell <= platformCount; ++cell)
        platforms.push_back (gateway::platformJson (image, cell, true));
    status["platforms"] = std::move (platforms);
    return status;
}

std::string statusText (const configuration_t& image)
{
    const auto journal = journalSettingsOf (image);
    std::string text = withText (tr ("Terminal: %s\n"), terminalVersionText (image));
    text += withText (tr ("Clock: %s\n"), history::clockText (clockOf (image)));
    text += withText (tr ("Journal: %s records"), std::to_string (journal.recordCount)) + ", "
          + withText (tr ("interval %s s"), std::to_string (journal.interval)) + ", "
          + withText (tr ("threshold %s kg\n"), figure (kilograms (journal.massThreshold), 3));
    const char* columns[] = { "Cell", "CAN ID", "Mass, kg", "Control, kg", "Allowed, kg", "Deviation, kg", "°C", "Link", "Duty", "Calibrated" };
    // One width for each column title, in the same order; the rows below use these by index. The 0
    // marks the last column, which is written without padding.
    const std::size_t widths[] = { 7, 12, 11, 13, 13, 15, 7, 7, 7, 0 };
    std::string header;
    for (std::size_t c = 0; c < std::size (columns); ++c)
        header += widths[c] == 0 ? std::string (tr (columns[c])) : cell (tr (columns[c]), widths[c]);
    std::string rows;
    int empty = 0;
    for (std::size_t i = 0; i < platformCount; ++i)
    {
        const auto platform = image.platforms[i];
        // A zero CAN ID marks an empty cell. It gets no row, but the numbering keeps its place: if
        // cells 1 and 2 are empty, the first row is still numbered 3.
        if (platform.canId == 0)
        {
            ++empty;
            continue;
        }
        const uint8_t state = platform.state;
        const bool linked = (state & linkPresent) != 0;
        // Without a link, mass, deviation and temperature show a dash instead of the number held
        // in the image. Control mass and allowed deviation do not go through this and are printed
        // either way.
        const auto liveFigure = [linked] (double value, int decimals) { return linked ? figure (value, decimals) : std::string ("—"); };
        std::string calibrated = (state & zeroCalibration) != 0 ? tr ("zero") : "";
        // The two flags are independent, so the text is "zero", "span", "zero, span" or empty; an
        // empty one is shown as a dash in the row.
        if ((state & spanCalibration) != 0)
            calibrated += (calibrated.empty() ? "" : ", ") + std::string (tr ("span"));
        std::string deviation = liveFigure (kilograms (platform.currentDeviation), 3);
        // The mark needs a link too; otherwise it would stand beside a dash.
        if (linked && (state & massDeviation) != 0)
            deviation += " !";
        // Temperature comes in tenths of a degree: 235 is shown as 23.5, with one decimal.
        rows += cell (std::to_string (i + 1), widths[0]) + cell (canIdHex (platform.canId), widths[1])
              + cell (liveFigure (kilograms (platform.currentMass), 3), widths[2]) + cell (figure (kilograms (platform.controlMass), 3), widths[3])
              + cell (figure (kilograms (platform.allowedDeviation), 3), widths[4]) + cell (deviation, widths[5])
              + cell (liveFigure (platform.temperature / 10.0, 1), widths[6]) + cell (linked ? tr ("yes") : tr ("no"), widths[7])
              + cell ((state & onDuty) != 0 ? tr ("yes") : tr ("no"), widths[8]) + (calibrated.empty() ? "—" : calibrated);
        while (! rows.empty() && rows.back() == ' ')
            rows.pop_back();
        rows += "\n";
    }
    text += header + "\n" + rows;
    text += withText (tr ("Empty cells: %s\n"), std::to_string (empty));
    return text;
}
} // namespace cli
