#pragma once

// Where the history lives and how a line gets there: one file a month in the
// folder "history" of the settings folder, each line appended whole (one write
// under an exclusive lock of the file, the file opened for appending without
// following a link, only a regular file of ours). A completion goes into the
// file of its entry's month, so an entry and its outcome are read together.

#include "history/History.h"

#include <cstdint>
#include <string>

namespace history
{
class Store
{
public:
    // folder: where the month files are; made (with its parents) when first written.
    explicit Store (std::string folder);

    // The program's folder: <settings folder>/history.
    static std::string defaultFolder();

    const std::string& folder() const { return where; }

    // Appends the line to the month file of the entry's local date. false when it
    // could not be written whole (lastError() then says why, in plain Russian, with the file's path).
    bool append (const Entry& entry);
    bool append (const Completion& completion, int64_t entryTimeMs);

    const std::string& lastError() const { return error; }

    // The full path of the month file that holds an instant (local date).
    std::string fileFor (int64_t timeMs) const;

private:
    bool appendLine (int64_t timeMs, const std::string& line);
    std::string where;
    std::string error;
};

// The local calendar date of an instant (milliseconds since 1970, UTC) on this computer.
LocalDate localDateOf (int64_t timeMs);
} // namespace history
