#pragma once

// The program's small files of its own (what it remembers between runs: the
// folders and the window, the report's sites, the journal read's marks), read and
// replaced one way for every caller:
//   - read: only a regular file of at most `limit` bytes, opened without waiting
//     (a FIFO under the name gives nothing instead of a frozen window), never
//     reading more than `limit` + 1 bytes; a link under the name is not followed
//     unless the caller asks for it (an administrator's access code may be kept
//     elsewhere);
//   - replaced: the folder is made when missing, the text goes into a new file
//     beside the target (NewFile: created exclusively, not through a link, every
//     byte checked), which is then renamed over the target in one step — a link
//     at the target is replaced, not followed, and a failed write leaves the
//     previous file as it was.
// Faults are codes only: core/FaultTexts.h says them to the user.

#include "platform/NewFile.h"

#include <cstddef>
#include <optional>
#include <string>

namespace zet
{
enum class Links
{
    notFollowed,
    followed
};

// The whole content, or nothing for anything else (missing, unreadable, a folder,
// a FIFO, a device, a larger file, a link unless `links` is followed).
std::optional<std::string> readSmallFile (const std::string& path, std::size_t limit, Links links = Links::notFollowed);

// What went wrong in a replacement, if anything.
struct FileReplacement
{
    enum class Step
    {
        done,
        folder, // the folder could not be made
        write,  // the new file could not be created or written (`written` says why)
        rename  // the new file could not take the target's name (removed again)
    };
    Step step = Step::done;
    std::string path; // the folder, the new file or the target, as the step names
    FileFault fault = FileFault::none;
    int systemCode = 0;
    bool fileRemoved = false; // the new file was removed after its failure

    bool ok() const { return step == Step::done; }
};

// Writes `text` into a new file beside `path` and renames it over `path`.
FileReplacement replaceSmallFile (const std::string& path, const std::string& text);
} // namespace zet
