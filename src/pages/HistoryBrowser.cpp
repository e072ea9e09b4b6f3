#include "pages/HistoryBrowser.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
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

// Newest first by the instant; among equal instants the later line first.
void putNewestFirst (std::vector<FileContents::Record>& records)
{
    std::reverse (records.begin(), records.end());
    std::stable_sort (records.begin(), records.end(),
                      [] (const auto& a, const auto& b) { return a.entry.timeMs > b.entry.timeMs; });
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
    for (const auto& [month, path] : monthFilesIn (fs::u8path (folder), filter, page))
    {
        // One more than asked for tells whether there are more.
        if (found.size() > limit)
            break;
        std::string why;
        const auto text = monthFileText (path, why);
        if (! text)
        {
            page.unreadable.push_back (path.u8string() + ": " + why);
            continue;
        }
        auto contents = readFileText (*text);
        ++page.filesRead;
        page.damagedLines += contents.damagedLines;
        std::vector<FileContents::Record> passing;
        for (auto& record : contents.records)
            if (passes (record, filter))
                passing.push_back (std::move (record));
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
