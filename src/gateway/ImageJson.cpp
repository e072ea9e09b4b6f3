/*
 * Turns a terminal's configuration image into ordered JSON, one function for a platform and one
 * for the terminal itself. Integer grams become kilograms on the way, and a platform's live values
 * become null when either link is missing. The functions only read the image and keep nothing.
 */
#include "gateway/ImageJson.h"

#include "wire/ImageFields.h"

#include <cstdint>
#include <cstdio>

namespace gateway
{
namespace
{
double kilograms (int64_t grams)
{
    return static_cast<double> (grams) / 1000.0;
}
} // namespace

std::string isoLocalClock (const TerminalClock& clock)
{
    char text[32];
    // The casts match %u whatever the fields' own integer types are; snprintf cuts the text at the
    // buffer's size if a field holds an oversized number.
    std::snprintf (text, sizeof text, "%04u-%02u-%02uT%02u:%02u:%02u", unsigned (clock.year), unsigned (clock.month), unsigned (clock.day),
                   unsigned (clock.hours), unsigned (clock.minutes), unsigned (clock.seconds));
    return text;
}

nlohmann::ordered_json platformJson (const configuration_t& image, std::size_t cell, bool terminalLink)
{
    // Cells count from 1 and the array from 0. The cell is not checked, so the caller must keep it
    // within 1..32.
    const auto record = image.platforms[cell - 1]; // a copy: the packed record's fields read one by one
    const uint8_t state = record.state;
    const bool link = terminalLink && (state & linkPresent) != 0;
    // A default-constructed JSON value is null, so the member stays present and readers always
    // find the same set of names.
    const auto live = [link] (nlohmann::ordered_json value) { return link ? value : nlohmann::ordered_json(); };
    return {
        { "cell", cell },
        { "canId", static_cast<uint32_t> (record.canId) },
        { "currentMass", live (kilograms (record.currentMass)) },
        { "controlMass", kilograms (record.controlMass) },
        { "allowedDeviation", kilograms (record.allowedDeviation) },
        { "currentDeviation", live (kilograms (record.currentDeviation)) },
        { "temperature", live (static_cast<double> (record.temperature) / 10.0) },
        { "link", link },
        { "onDuty", (state & onDuty) != 0 },
        { "massDeviation", live ((state & massDeviation) != 0) },
        { "zeroCalibrated", (state & zeroCalibration) != 0 },
        { "spanCalibrated", (state & spanCalibration) != 0 },
    };
}

nlohmann::ordered_json terminalJson (const configuration_t& image)
{
    const auto journal = journalSettingsOf (image);
    return {
        { "version", terminalVersionString (image).toStdString() },
        { "clock", isoLocalClock (clockOf (image)) },
        { "journalRecordCount", journal.recordCount },
        { "journalInterval", journal.interval },
        { "journalMassThreshold", kilograms (journal.massThreshold) },
    };
}
} // namespace gateway
