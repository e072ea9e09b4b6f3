#pragma once

#include "wire/ConfigurationLayout.h"

#include <nlohmann/json.hpp>

#include <string>

namespace cli
{
// A valid status image as zet-cli status prints it: one JSON object (a script's),
// or text (a person's). Pure: the image in, the output out.
//
// JSON: the terminal's object of gateway/ImageJson.h ("version", "clock", the
// journal's settings) and "platforms": the 32 platforms' objects, in order.
nlohmann::ordered_json statusJson (const configuration_t& image);

// The terminal's version, clock and journal, then a line for each cell that holds a platform.
std::string statusText (const configuration_t& image);
} // namespace cli
