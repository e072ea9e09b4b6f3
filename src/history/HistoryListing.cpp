/*
 * Renders one history record at a time, keeping no state and touching no file: the text line
 * carries display wording only, while the JSON sets stored keys beside that wording, so a script
 * can match on one and show the other.
 */
#include "history/HistoryListing.h"

#include "history/HistoryTexts.h"

namespace history
{
namespace
{
nlohmann::ordered_json valuesJson (const std::vector<Value>& values)
{
    // Starts as an explicit array so that no values give [], where a default-constructed json
    // would give null.
    auto list = nlohmann::ordered_json::array();
    for (const auto& value : values)
        list.push_back ({ { "platform", value.platform }, { "name", value.name }, { "text", value.text }, { "raw", value.raw } });
    return list;
}
} // namespace

std::string listingLine (const FileContents::Record& record)
{
    const Entry& entry = record.entry;
    // The outcome needs the whole record, since the completion lies beside the entry.
    return entryTimeText (entry.time) + "\t" + commandTitle (entry.command) + "\t" + platformsText (entry) + "\t"
         + valuesText (entry.sent) + "\t" + outcomeTextOf (record) + "\t" + entry.account + "\n";
}

nlohmann::ordered_json listingJson (const FileContents::Record& record)
{
    const Entry& entry = record.entry;
    // Becomes an object only while every element is a pair led by a string; otherwise the braces
    // make an array.
    return { { "time", entry.time },
             { "command", entry.command },
             { "title", commandTitle (entry.command) },
             { "platforms", entry.platforms },
             { "sent", valuesJson (entry.sent) },
             { "before", valuesJson (entry.before) },
             { "outcome", outcomeKey (outcomeOf (record)) },
             { "outcomeText", outcomeTextOf (record) },
             { "decidedAt", record.completion ? nlohmann::ordered_json (record.completion->time) : nlohmann::ordered_json() },
             { "account", entry.account },
             { "computer", entry.computer },
             { "program", entry.program },
             { "admin", entry.admin },
             { "com", entry.comPort },
             { "device", entry.device },
             { "terminalVersion", entry.terminalVersion } };
}
} // namespace history
