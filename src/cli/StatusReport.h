#pragma once

#include "wire/ConfigurationLayout.h"

#include <nlohmann/json.hpp>

#include <string>

namespace cli
{
// A valid status image as zet-cli status prints it: one JSON object (a script's),
// or text (a person's). Pure: the image in, the output out.
//
// JSON: {"version": the terminal's version text, "clock": its clock as ISO 8601
// local time ("2027-01-04T13:05:09"), "journalRecordCount", "journalInterval"
// (seconds), "journalMassThreshold" (kilograms), "platforms": 32 objects of
// "cell" (1..32), "canId" (a number), "currentMass", "controlMass",
// "allowedDeviation", "currentDeviation" (kilograms), "temperature" (°C), "link",
// "onDuty", "massDeviation", "zeroCalibrated", "spanCalibrated"}. The live values
// (currentMass, currentDeviation, temperature, massDeviation) are null for a
// platform without a link: the terminal reports nothing of it.
nlohmann::ordered_json statusJson (const configuration_t& image);

// The clock as ISO 8601 local time without an offset (the terminal keeps none).
std::string isoClockText (const TerminalClock& clock);

// The terminal's version, clock and journal, then a line for each cell that holds a platform.
std::string statusText (const configuration_t& image);
} // namespace cli
