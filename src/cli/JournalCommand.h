#pragma once

#include "cli/Subcommands.h"
#include "models/JournalRead.h"

#include <optional>
#include <string>

namespace cli
{
// "zet-cli journal read": the terminal's journal into a file, by the very read
// the Logbook page makes (JournalRead), stepped from the console's loop instead
// of the page's thread: the same requests, the same checks, the same file.
const Subcommand& journalReadCommand();

// The forms a console read writes: "log" (the export file the Logbook page
// writes, byte for byte), "csv" (the charts page's table, every platform) and
// "jsonl" (journal/JournalJson.h); nothing for another name.
std::optional<JournalFileForm> journalFileForm (const std::string& name);
} // namespace cli
