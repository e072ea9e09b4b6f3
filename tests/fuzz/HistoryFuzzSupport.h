#pragma once

// What holds for any text read as a history month file, shared by the fuzz
// harness and the randomized test: each non-empty line is accounted for once
// (an entry, the completion of one, or a damaged line), and every record read
// out writes back to lines that read as the same values. A text too large to
// hold its records at once (libFuzzer's memory limit is 512 MiB) is checked a
// line at a time: each line read is bounded by the reader's longest line.

#include "history/History.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

namespace zet::fuzz
{
// A written line without its line end, when it is exactly one line.
inline std::string_view bodyOfOneLine (const std::string& line)
{
    const bool oneLine = ! line.empty() && line.back() == '\n' && line.find ('\n') == line.size() - 1;
    return oneLine ? std::string_view (line).substr (0, line.size() - 1) : std::string_view();
}

// "" when the record writes back to lines that read as itself; else what failed.
inline std::string recordWriteBackFault (const history::FileContents::Record& record)
{
    const std::string entry = history::entryLine (record.entry);
    const auto parsed = history::parseLine (bodyOfOneLine (entry));
    if (! parsed.entry || ! (*parsed.entry == record.entry))
        return "the entry " + record.entry.id + " does not read back: " + entry;
    if (! record.completion)
        return "";
    const std::string completion = history::completionLine (*record.completion);
    const auto parsedCompletion = history::parseLine (bodyOfOneLine (completion));
    if (! parsedCompletion.completion || ! (*parsedCompletion.completion == *record.completion))
        return "the completion of " + record.entry.id + " does not read back: " + completion;
    const auto both = history::readFileText (entry + completion);
    if (both.records.size() != 1 || both.damagedLines != 0 || ! both.records[0].completion)
        return "the entry and its completion do not read back as one record";
    return "";
}

// "" when the text reads as the rules say; else what failed. The two checks that
// cost more than the reading itself (every line parsed once more, every record
// written back) may be left out: the fuzz harness shares them out over its inputs.
struct HistoryChecks
{
    bool lineByLine = true;
    bool writeBack = true;
};

// The records of a whole text grow with it; beyond this the text is checked a line at a time.
constexpr std::size_t largestTextReadWhole = std::size_t { 4 } << 20;

// Each line of a large text: it reads as an entry, a completion or neither, and
// what it reads as writes back as itself.
inline std::string lineByLineFault (std::string_view text)
{
    for (std::size_t start = 0; start < text.size();)
    {
        const std::size_t end = std::min (text.find ('\n', start), text.size());
        const auto parsed = history::parseLine (text.substr (start, end - start));
        start = end + 1;
        if (parsed.entry && parsed.completion)
            return "a line read as an entry and a completion";
        if (parsed.entry)
            if (auto fault = recordWriteBackFault ({ *parsed.entry, std::nullopt }); ! fault.empty())
                return fault;
        if (parsed.completion)
        {
            const auto again = history::parseLine (bodyOfOneLine (history::completionLine (*parsed.completion)));
            if (! again.completion || ! (*again.completion == *parsed.completion))
                return "the completion of " + parsed.completion->entryId + " does not read back";
        }
    }
    return "";
}

inline std::string historyReadingFault (std::string_view text, HistoryChecks checks = {})
{
    if (text.size() > largestTextReadWhole)
        return lineByLineFault (text);
    const auto contents = history::readFileText (text);
    if (! checks.lineByLine)
        return "";
    std::size_t lines = 0, entryLines = 0;
    for (std::size_t start = 0; start < text.size();)
    {
        const std::size_t end = std::min (text.find ('\n', start), text.size());
        const auto line = text.substr (start, end - start);
        start = end + 1;
        if (line.empty())
            continue;
        ++lines;
        entryLines += history::parseLine (line).entry ? 1 : 0;
    }
    std::size_t completions = 0;
    for (const auto& record : contents.records)
        completions += record.completion ? 1 : 0;
    if (contents.records.size() + completions + contents.damagedLines != lines)
        return "the lines are not each accounted for once: " + std::to_string (lines) + " lines, " + std::to_string (contents.records.size())
             + " entries, " + std::to_string (completions) + " completions, " + std::to_string (contents.damagedLines) + " damaged";
    if (contents.records.size() > entryLines)
        return "more entries than entry lines";
    if (! checks.writeBack)
        return "";
    for (const auto& record : contents.records)
        if (auto fault = recordWriteBackFault (record); ! fault.empty())
            return fault;
    return "";
}
} // namespace zet::fuzz
