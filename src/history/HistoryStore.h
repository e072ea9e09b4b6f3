#pragma once

// Where the history lives and how a line gets there: one file a month in the
// folder "history" of the settings folder, each line appended whole (one write
// under an exclusive lock of the file, the file opened for appending without
// following a link, only a regular file of ours). A completion goes into the
// file of its entry's month, so an entry and its outcome are read together.
// A month whose newest part has grown past a bound goes on in the next part
// ("2027-01.2.jsonl"), so that no file grows without end.

#include "history/History.h"

#include <cstdint>
#include <string>

namespace history
{
class Store
{
public:
    // Far beyond a month of changes typed by hand (an entry is under 10 KiB).
    static constexpr std::uintmax_t defaultPartBound = std::uintmax_t { 16 } << 20;

    // folder: where the month files are; made (with its parents) when first written.
    // partBound: the size past which a month goes on in its next part.
    explicit Store (std::string folder, std::uintmax_t partBound = defaultPartBound);

    // The program's folder: <settings folder>/history; "" when the system names no
    // settings folder (Windows without its roaming AppData): then nothing is written
    // anywhere else, and the store and the page say so (noFolderText).
    static std::string defaultFolder();

    const std::string& folder() const { return where; }

    // Appends the line to the month file of the entry's local date. false when it
    // could not be written whole (lastError() then says why, in plain Russian, with the file's path).
    bool append (const Entry& entry);
    bool append (const Completion& completion, int64_t entryTimeMs);

    const std::string& lastError() const { return error; }

    // The full path of the month file that a line of an instant (local date) goes
    // to now: the month's newest part, or the next one when that is past the bound.
    std::string fileFor (int64_t timeMs) const;

private:
    bool appendLine (int64_t timeMs, const std::string& line);
    std::string where;
    std::uintmax_t bound;
    std::string error;
};

// Why a store or a page without a folder (defaultFolder() gave "") writes and reads nothing.
extern const char* const noFolderText;

// The local calendar date of an instant (milliseconds since 1970, UTC) on this computer.
LocalDate localDateOf (int64_t timeMs);
} // namespace history
