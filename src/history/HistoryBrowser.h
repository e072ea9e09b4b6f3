#pragma once

// What the history page shows: the entries of the month files, newest first,
// through a filter, at most a given number at a time. It reads only the months
// the filter's dates can reach, newest first, and stops as soon as it has the
// entries asked for, so a year of history opens as fast as a day. Files are read
// from their end a piece at a time, never whole: no size of a file or of a
// damaged line costs more memory than a piece and the longest line.

#include "history/History.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace history
{
struct Filter
{
    std::optional<LocalDate> from; // first day shown (local), inclusive; nothing: no bound
    std::optional<LocalDate> to;   // last day shown (local), inclusive
    int platform = 0;              // 1..32: entries naming this platform; 0: all
    std::string command;           // the packet type's name; "": all
};

struct Page
{
    std::vector<FileContents::Record> records; // newest first, at most the limit asked for
    bool more = false;                         // further entries pass the filter
    std::size_t damagedLines = 0;              // in the files read
    std::vector<std::string> damaged;          // of the first 1000 of them met, those in files read to their start: "<path>: строка 12"
    std::size_t filesRead = 0;
    std::vector<std::string> unreadable; // files that could not be read (whole), with why ("<path>: нет доступа")
};

// Reads the month files in `folder` (names monthFileName gives, each month's
// parts as one; others are not looked at) and gives the newest `limit` entries
// that pass the filter.
Page browse (const std::string& folder, const Filter& filter, std::size_t limit);

// Whether a record passes (its entry's local day and its platforms and command).
bool passes (const FileContents::Record& record, const Filter& filter);
} // namespace history
