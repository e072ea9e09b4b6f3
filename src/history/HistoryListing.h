#pragma once

// The history for a console and for scripts: each entry as one line of text,
// with the history page's columns, or as one JSON object of plain fields.

#include "history/History.h"

#include <nlohmann/json.hpp>

#include <string>

namespace history
{
// The page's columns, a tab between them, and "\n": the time ("02.01.2027
// 07:30:00"), the command, the platforms, the values sent, the outcome, the account.
std::string listingLine (const FileContents::Record& record);

// {"time": the entry's ISO 8601 local time with its offset, "command": the packet
// type's name, "title": as the page names it, "platforms": [1..32],
// "sent": [{"platform", "name", "text", "raw"}], "before": the same, what the
// terminal held before, "outcome": the file format's word ("confirmed", …,
// "pending"), "outcomeText": as the page says it, "decidedAt": the outcome's
// time (null while pending), "account", "computer", "program" (the program that
// sent it: "zet-cli", or "" for the configurator), "admin", "com", "device",
// "terminalVersion"}, in this order.
nlohmann::ordered_json listingJson (const FileContents::Record& record);
} // namespace history
