#include "history/HistoryBrowser.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace history
{
namespace
{
namespace fs = std::filesystem;

using YearMonth = std::pair<int, int>;

// Far beyond a month of changes typed by hand; a larger file is not read at all.
constexpr std::uintmax_t largestMonthFile = std::uintmax_t { 64 } << 20;

bool monthIsReachable (const YearMonth& month, const Filter& filter)
{
    return (! filter.from || month >= YearMonth { filter.from->year, filter.from->month })
        && (! filter.to || month <= YearMonth { filter.to->year, filter.to->month });
}

// The month files the filter reaches, newest first.
std::vector<std::pair<YearMonth, fs::path>> monthFilesIn (const fs::path& folder, const Filter& filter, Page& page)
{
    std::vector<std::pair<YearMonth, fs::path>> files;
    std::error_code failure;
    fs::directory_iterator listing (folder, failure);
    if (failure && failure != std::errc::no_such_file_or_directory) // no folder: nothing written yet
        page.unreadable.push_back (folder.u8string() + ": не удалось прочитать папку");
    for (; ! failure && listing != fs::directory_iterator(); listing.increment (failure))
    {
        const auto month = monthOfFileName (listing->path().filename().u8string());
        if (month && monthIsReachable (*month, filter))
            files.emplace_back (*month, listing->path());
    }
    std::sort (files.begin(), files.end(), [] (const auto& a, const auto& b) { return a.first > b.first; });
    return files;
}

// The whole file, when it is a regular file of a size the history can have (a
// link to one is followed); else nothing and why. A FIFO would block the open,
// a device would never end.
std::optional<std::string> monthFileText (const fs::path& path, std::string& why)
{
    std::error_code failure;
    const auto status = fs::status (path, failure);
    if (failure || ! fs::is_regular_file (status))
    {
        why = "это не обычный файл";
        return std::nullopt;
    }
    const auto size = fs::file_size (path, failure);
    if (failure || size > largestMonthFile)
    {
        why = failure ? "не удалось прочитать файл" : "файл больше 64 МиБ";
        return std::nullopt;
    }
    std::ifstream in (path, std::ios::binary);
    std::string text (static_cast<std::size_t> (size), '\0');
    // A file that shrank since its size was taken gives what is left; one that grew, what it held then.
    in.read (text.data(), static_cast<std::streamsize> (size));
    if (in.bad() || (in.fail() && ! in.eof()))
    {
        why = "не удалось прочитать файл";
        return std::nullopt;
    }
    text.resize (static_cast<std::size_t> (in.gcount()));
    return text;
}

// Newest first by the instant; among equal instants the later line first (the
// records come in newest first by their lines).
void putNewestFirst (std::vector<FileContents::Record>& records)
{
    std::stable_sort (records.begin(), records.end(),
                      [] (const auto& a, const auto& b) { return a.entry.timeMs > b.entry.timeMs; });
}

// The file's lines from its end: an entry's outcome is always appended after it,
// so going backwards each outcome is met before its entry. Reading stops once
// `wanted` entries pass the filter: the page's newest entries cost their own lines,
// not the month's. Damage is counted in the lines read; an outcome whose entry lies
// in the part not read is no damage. Within one file the first of two outcomes of
// an entry holds (as in readFileText), and of two entries under one id the newer.
std::vector<FileContents::Record> newestOfFile (std::string_view text, const Filter& filter, std::size_t wanted, Page& page)
{
    std::vector<FileContents::Record> passing;
    std::unordered_map<std::string, Completion> outcomes;
    std::unordered_set<std::string> entriesSeen;
    std::size_t end = text.size();
    while (end > 0 && passing.size() < wanted)
    {
        const std::size_t lineEnd = text[end - 1] == '\n' ? end - 1 : end;
        const std::size_t start = text.rfind ('\n', lineEnd == 0 ? 0 : lineEnd - 1);
        const std::size_t lineStart = start == std::string_view::npos || lineEnd == 0 ? 0 : start + 1;
        const auto line = text.substr (lineStart, lineEnd - lineStart);
        end = lineStart;
        if (line.empty())
            continue;
        auto parsed = parseLine (line);
        if (parsed.completion)
        {
            // Met newest first: an older outcome of the same entry takes its place.
            auto [at, added] = outcomes.try_emplace (parsed.completion->entryId, std::move (*parsed.completion));
            if (! added)
            {
                at->second = std::move (*parsed.completion);
                ++page.damagedLines;
            }
        }
        else if (parsed.entry && entriesSeen.insert (parsed.entry->id).second)
        {
            FileContents::Record record { std::move (*parsed.entry), std::nullopt };
            if (const auto outcome = outcomes.find (record.entry.id); outcome != outcomes.end())
            {
                record.completion = std::move (outcome->second);
                outcomes.erase (outcome);
            }
            if (passes (record, filter))
                passing.push_back (std::move (record));
        }
        else
            ++page.damagedLines;
    }
    if (end == 0) // the whole file read: an outcome left over names no entry of it
        page.damagedLines += outcomes.size();
    return passing;
}
} // namespace

bool passes (const FileContents::Record& record, const Filter& filter)
{
    const auto& entry = record.entry;
    if (filter.from || filter.to)
    {
        const auto day = dateOfEntry (entry);
        if (! day || (filter.from && *day < *filter.from) || (filter.to && *filter.to < *day))
            return false;
    }
    if (filter.platform != 0 && ! std::binary_search (entry.platforms.begin(), entry.platforms.end(), filter.platform))
        return false;
    return filter.command.empty() || entry.command == filter.command;
}

Page browse (const std::string& folder, const Filter& filter, std::size_t limit)
{
    Page page;
    std::vector<FileContents::Record> found;
    // One more than asked for tells whether there are more (a limit of "all" stays all).
    const std::size_t enough = limit == std::numeric_limits<std::size_t>::max() ? limit : limit + 1;
    for (const auto& [month, path] : monthFilesIn (fs::u8path (folder), filter, page))
    {
        if (found.size() >= enough)
            break;
        std::string why;
        const auto text = monthFileText (path, why);
        if (! text)
        {
            page.unreadable.push_back (path.u8string() + ": " + why);
            continue;
        }
        ++page.filesRead;
        auto passing = newestOfFile (*text, filter, enough - found.size(), page);
        putNewestFirst (passing);
        found.insert (found.end(), std::make_move_iterator (passing.begin()), std::make_move_iterator (passing.end()));
    }
    page.more = found.size() > limit;
    if (page.more)
        found.resize (limit);
    page.records = std::move (found);
    return page;
}
} // namespace history
