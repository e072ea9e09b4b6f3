#include "history/HistoryBrowser.h"
#include "history/HistoryStore.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string_view>
#include <system_error>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace history
{
namespace
{
namespace fs = std::filesystem;

using YearMonth = std::pair<int, int>;

// A month file is read from its end a piece at a time: what a page costs is its
// own lines and a piece, whatever the file's size.
constexpr std::size_t pieceSize = std::size_t { 64 } << 10;
// All damaged lines are counted; this many are named.
constexpr std::size_t damagedLinesNamed = 1000;

bool monthIsReachable (const YearMonth& month, const Filter& filter)
{
    return (! filter.from || month >= YearMonth { filter.from->year, filter.from->month })
        && (! filter.to || month <= YearMonth { filter.to->year, filter.to->month });
}

struct MonthFiles
{
    YearMonth month;
    std::vector<fs::path> parts; // in the order they were written
};

// The months the filter reaches, newest first, each with its parts.
std::vector<MonthFiles> monthFilesIn (const fs::path& folder, const Filter& filter, Page& page)
{
    std::vector<std::pair<MonthPart, fs::path>> files;
    std::error_code failure;
    fs::directory_iterator listing (folder, failure);
    if (failure && failure != std::errc::no_such_file_or_directory) // no folder: nothing written yet
        page.unreadable.push_back (folder.u8string() + ": не удалось прочитать папку");
    for (; ! failure && listing != fs::directory_iterator(); listing.increment (failure))
    {
        const auto part = monthPartOfFileName (listing->path().filename().u8string());
        if (part && monthIsReachable ({ part->year, part->month }, filter))
            files.emplace_back (*part, listing->path());
    }
    const auto order = [] (const MonthPart& a) { return std::tuple { -a.year, -a.month, a.part }; };
    std::sort (files.begin(), files.end(), [&] (const auto& a, const auto& b) { return order (a.first) < order (b.first); });
    std::vector<MonthFiles> months;
    for (auto& [part, path] : files)
    {
        if (months.empty() || months.back().month != YearMonth { part.year, part.month })
            months.push_back ({ { part.year, part.month }, {} });
        months.back().parts.push_back (std::move (path));
    }
    return months;
}

// A file's lines from its end, a piece at a time. A line longer than longestLine
// is given as overlong, without its bytes: none is held beyond that length.
class LinesFromEnd
{
public:
    // A regular file (a link to one is followed); else false and why. A FIFO would
    // block the open, a device would never end.
    bool open (const fs::path& path, std::string& why)
    {
        std::error_code failure;
        const auto status = fs::status (path, failure);
        if (failure || ! fs::is_regular_file (status))
        {
            why = "это не обычный файл";
            return false;
        }
        // What the file held when its size was taken: lines appended meanwhile are the next read's.
        const auto size = fs::file_size (path, failure);
        in.open (path, std::ios::binary);
        if (failure || ! in)
        {
            why = "не удалось прочитать файл";
            return false;
        }
        pieceStart = size;
        return true;
    }

    // The line before the one given last: false at the file's start or when
    // reading failed (failed() then).
    bool previous (std::string& line, bool& overlong)
    {
        line.clear();
        overlong = false;
        if (first)
        {
            // The last line break ends the last line; it starts no empty one.
            first = false;
            if (bytesBefore() && piece[cursor - 1] == '\n')
                --cursor;
            more = bytesBefore();
        }
        if (! more || readFailed)
            return false;
        more = false;
        while (bytesBefore())
        {
            const std::string_view here (piece.data(), cursor);
            const auto at = here.rfind ('\n');
            const std::size_t from = at == std::string_view::npos ? 0 : at + 1;
            take (here.substr (from), line, overlong);
            if (at != std::string_view::npos)
            {
                cursor = at; // the line break before the line: a line, maybe empty, lies before it
                more = true;
                break;
            }
            cursor = 0;
        }
        return ! readFailed;
    }

    bool failed() const { return readFailed; }

private:
    static void take (std::string_view bytes, std::string& line, bool& overlong)
    {
        if (overlong)
            return;
        if (line.size() + bytes.size() > longestLine)
        {
            overlong = true;
            std::string().swap (line);
            return;
        }
        line.insert (0, bytes);
    }

    // Whether a byte lies before the cursor, the piece before read when needed.
    bool bytesBefore()
    {
        if (cursor > 0)
            return true;
        if (pieceStart == 0 || readFailed)
            return false;
        const auto size = static_cast<std::size_t> (std::min<std::uintmax_t> (pieceSize, pieceStart));
        pieceStart -= size;
        piece.resize (size);
        in.seekg (static_cast<std::streamoff> (pieceStart));
        in.read (piece.data(), static_cast<std::streamsize> (size));
        if (! in || static_cast<std::size_t> (in.gcount()) != size)
        {
            readFailed = true; // shrunk since its size was taken, or an error of the disk
            return false;
        }
        cursor = size;
        return true;
    }

    std::ifstream in;
    std::uintmax_t pieceStart = 0; // where in the file the piece begins
    std::string piece;
    std::size_t cursor = 0; // in the piece: the end of what is still to give
    bool first = true, more = false, readFailed = false;
};

// Newest first by the instant; among equal instants the later line first (the
// records come in newest first by their lines).
void putNewestFirst (std::vector<FileContents::Record>& records)
{
    std::stable_sort (records.begin(), records.end(),
                      [] (const auto& a, const auto& b) { return a.entry.timeMs > b.entry.timeMs; });
}

// Where a line is: its part of the month, and its place counted from the part's end (1: the last).
struct LineAt
{
    std::size_t part = 0;
    std::size_t fromEnd = 0;
};

// The month's lines from the end of its last part: an entry's outcome is always
// appended after it, so going backwards each outcome is met before its entry.
// Reading stops once `wanted` entries pass the filter: the page's newest entries
// cost their own lines, not the month's. Damage is counted in the lines read; an
// outcome whose entry lies in the part not read is no damage. Within one month
// the first of two outcomes of an entry holds (as in readFileText), and of two
// entries under one id the newer.
std::vector<FileContents::Record> newestOfMonth (const MonthFiles& month, const Filter& filter, std::size_t wanted, Page& page)
{
    std::vector<FileContents::Record> passing;
    std::unordered_map<std::string, std::pair<Completion, LineAt>> outcomes;
    std::unordered_set<std::string> entriesSeen;
    // Every damaged line is counted; the places of the first ones met are kept to be
    // named (a file of nothing but damage costs no memory for each line).
    std::vector<LineAt> damaged;
    const auto noteDamage = [&damaged, &page] (const LineAt& at) {
        ++page.damagedLines;
        if (damaged.size() < damagedLinesNamed)
            damaged.push_back (at);
    };
    std::vector<std::optional<std::size_t>> linesOfPart (month.parts.size()); // of the parts read to their start
    for (std::size_t part = month.parts.size(); part-- > 0 && passing.size() < wanted;)
    {
        const auto& path = month.parts[part];
        LinesFromEnd lines;
        std::string why;
        if (! lines.open (path, why))
        {
            page.unreadable.push_back (path.u8string() + ": " + why);
            continue;
        }
        ++page.filesRead;
        std::string line;
        bool overlong = false;
        std::size_t fromEnd = 0;
        bool atStart = false;
        while (passing.size() < wanted)
        {
            if (! lines.previous (line, overlong))
            {
                atStart = ! lines.failed();
                break;
            }
            const LineAt at { part, ++fromEnd };
            if (overlong)
            {
                noteDamage (at);
                continue;
            }
            if (line.empty())
                continue;
            auto parsed = parseLine (line);
            if (parsed.completion)
            {
                // Met newest first: an older outcome of the same entry takes its place.
                const std::string id = parsed.completion->entryId;
                auto [found, added] = outcomes.try_emplace (id, std::move (*parsed.completion), at);
                if (! added)
                {
                    noteDamage (found->second.second);
                    found->second = { std::move (*parsed.completion), at };
                }
            }
            else if (parsed.entry && entriesSeen.insert (parsed.entry->id).second)
            {
                FileContents::Record record { std::move (*parsed.entry), std::nullopt };
                if (const auto outcome = outcomes.find (record.entry.id); outcome != outcomes.end())
                {
                    record.completion = std::move (outcome->second.first);
                    outcomes.erase (outcome);
                }
                if (passes (record, filter))
                    passing.push_back (std::move (record));
            }
            else
                noteDamage (at);
        }
        if (lines.failed())
            page.unreadable.push_back (path.u8string() + ": не удалось прочитать файл");
        if (atStart)
            linesOfPart[part] = fromEnd;
    }
    // The whole month read: an outcome left over names no entry of it.
    if (std::all_of (linesOfPart.begin(), linesOfPart.end(), [] (const auto& lines) { return lines.has_value(); }))
        for (const auto& [id, outcome] : outcomes)
            noteDamage (outcome.second);
    // Named by their line numbers, which are known for the parts read to their start.
    std::sort (damaged.begin(), damaged.end(), [] (const LineAt& a, const LineAt& b) {
        return a.part != b.part ? a.part < b.part : a.fromEnd > b.fromEnd;
    });
    for (const auto& at : damaged)
        if (linesOfPart[at.part] && page.damaged.size() < damagedLinesNamed)
            page.damaged.push_back (month.parts[at.part].u8string() + ": строка "
                                    + std::to_string (*linesOfPart[at.part] - at.fromEnd + 1));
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
    if (folder.empty())
    {
        page.unreadable.push_back (noFolderText);
        return page;
    }
    std::vector<FileContents::Record> found;
    // One more than asked for tells whether there are more (a limit of "all" stays all).
    const std::size_t enough = limit == std::numeric_limits<std::size_t>::max() ? limit : limit + 1;
    for (const auto& month : monthFilesIn (fs::u8path (folder), filter, page))
    {
        if (found.size() >= enough)
            break;
        auto passing = newestOfMonth (month, filter, enough - found.size(), page);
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
