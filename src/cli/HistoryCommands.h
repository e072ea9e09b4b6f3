#pragma once

#include "cli/Subcommands.h"

#include "history/History.h"

#include <optional>
#include <string>

namespace cli
{
// "zet-cli history": the history of changes the configurator's "История" page
// shows, from the same folder, as text lines or a JSON array.
const Subcommand& historyCommand();
// "zet-cli report": the commissioning report the "История" page makes.
const Subcommand& reportCommand();

// A day as typed on the command line: "02.01.2027" as the page takes it, or
// "2027-01-02". Nothing for a text that is no real day.
std::optional<history::LocalDate> parseCommandLineDay (const std::string& text);
} // namespace cli
