#pragma once

// A status image as JSON: the one set of field names, units and nulls that
// `zet-cli status --json` prints and the MQTT topics carry. Pure.
//
// A platform: "cell" (1..32), "canId" (a number), "currentMass", "controlMass",
// "allowedDeviation", "currentDeviation" (kilograms), "temperature" (°C),
// "link", "onDuty", "massDeviation", "zeroCalibrated", "spanCalibrated". The live
// values (currentMass, currentDeviation, temperature, massDeviation) are null
// without a link: the terminal reports nothing of such a platform.
// The terminal: "version", "clock" (ISO 8601 local time), "journalRecordCount",
// "journalInterval" (seconds), "journalMassThreshold" (kilograms).
// The members come in that order.

#include "wire/ConfigurationLayout.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>

namespace gateway
{
// The terminal's calendar clock as ISO 8601 local time without a zone:
// "2027-01-04T15:02:03" (the terminal keeps local time and knows no zone).
std::string isoLocalClock (const TerminalClock& clock);

// The platform in `cell` (1..32); `terminalLink` false (the terminal silent)
// nulls its live values as the platform's own missing link does.
nlohmann::ordered_json platformJson (const configuration_t& image, std::size_t cell, bool terminalLink);

// The terminal's version, clock and journal settings.
nlohmann::ordered_json terminalJson (const configuration_t& image);
} // namespace gateway
