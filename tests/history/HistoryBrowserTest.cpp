// What the history page is given: a year of month files written by the store,
// read newest first through the filters, a page at a time, reading only the
// months the filter reaches; damaged lines and unreadable files are told.
#include "history/HistoryStore.h"
#include "history/HistoryBrowser.h"
#include "support/ChildTest.h"
#include "support/FileTraps.h"
#include "support/MoscowTime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>

using namespace history;
using namespace zet::test;

namespace
{
struct Written
{
    Entry entry;
    LocalDate day;
};

const char* const commands[] = { "SetControlMass", "WritePlatform", "SetClock" };

// Feb 2026 to Jan 2027: on the 3rd, 14th and 27th of each month, two changes a
// day (09:15 and 16:40), of platforms and commands that vary from one to the next.
std::vector<Written> aYearOfChanges()
{
    std::vector<Written> written;
    for (int k = 0; k < 12; ++k)
    {
        const int year = k == 11 ? 2027 : 2026;
        const int month = k == 11 ? 1 : k + 2;
        for (const int day : { 3, 14, 27 })
            for (const int hour : { 9, 16 })
            {
                const int n = static_cast<int> (written.size());
                std::tm calendar {};
                calendar.tm_year = year - 1900;
                calendar.tm_mon = month - 1;
                calendar.tm_mday = day;
                calendar.tm_hour = hour;
                calendar.tm_min = hour == 9 ? 15 : 40;
                char time[40];
                std::snprintf (time, sizeof time, "%04d-%02d-%02dT%02d:%02d:00.000+03:00", year, month, day, calendar.tm_hour, calendar.tm_min);
                Entry entry;
                entry.id = "id-" + std::to_string (n);
                entry.time = time;
                entry.timeMs = (static_cast<int64_t> (::timegm (&calendar)) - 3 * 3600) * 1000;
                entry.command = commands[n % 3];
                if (entry.command != std::string ("SetClock"))
                    entry.platforms = { 1 + n % 5, 10 + n % 7 };
                written.push_back ({ entry, { year, month, day } });
            }
    }
    return written;
}

// The entries a filter should give, newest first, worked out from what was written.
std::vector<std::string> expectedIds (const std::vector<Written>& written, const LocalDate* from, const LocalDate* to, int platform,
                                      const std::string& command)
{
    std::vector<std::string> ids;
    for (auto it = written.rbegin(); it != written.rend(); ++it)
    {
        const auto& p = it->entry.platforms;
        if ((from && it->day < *from) || (to && *to < it->day) || (platform != 0 && std::find (p.begin(), p.end(), platform) == p.end())
            || (! command.empty() && it->entry.command != command))
            continue;
        ids.push_back (it->entry.id);
    }
    return ids;
}

std::vector<std::string> idsOf (const Page& page)
{
    std::vector<std::string> ids;
    for (const auto& record : page.records)
        ids.push_back (record.entry.id);
    return ids;
}

class HistoryBrowser : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Store store (folder());
        for (const auto& w : written)
        {
            ASSERT_TRUE (store.append (w.entry)) << store.lastError();
            if (w.entry.id.back() % 2 == 0)
            {
                ASSERT_TRUE (store.append (Completion { w.entry.id, Outcome::confirmed, w.entry.time, w.entry.timeMs + 900, {} }, w.entry.timeMs));
            }
        }
    }
    std::string folder() const { return (scratch.path / "history").string(); }

    MoscowTime moscow;
    ScratchFolder scratch { "zet-history-browse" };
    const std::vector<Written> written = aYearOfChanges();
};
} // namespace

TEST_F (HistoryBrowser, TheNewestComeFirstAPageAtATime)
{
    const auto all = expectedIds (written, nullptr, nullptr, 0, "");
    ASSERT_EQ (all.size(), 72u);
    const auto page = browse (folder(), {}, 10);
    EXPECT_EQ (idsOf (page), std::vector<std::string> (all.begin(), all.begin() + 10));
    EXPECT_TRUE (page.more);
    EXPECT_EQ (page.filesRead, 2u) << "six entries a month: two months give the eleven needed";
    EXPECT_EQ (page.damagedLines, 0u);
    EXPECT_TRUE (page.unreadable.empty());
    // Completions come with their entries.
    for (const auto& record : page.records)
        EXPECT_EQ (record.completion.has_value(), record.entry.id.back() % 2 == 0) << record.entry.id;

    const auto everything = browse (folder(), {}, 72);
    EXPECT_EQ (idsOf (everything), all);
    EXPECT_FALSE (everything.more);
    EXPECT_EQ (everything.filesRead, 12u);
    const auto oneShort = browse (folder(), {}, 71);
    EXPECT_TRUE (oneShort.more);
    EXPECT_EQ (oneShort.records.size(), 71u);
}

TEST_F (HistoryBrowser, FiltersByDaysPlatformAndCommand)
{
    const LocalDate may3 { 2026, 5, 3 }, june14 { 2026, 6, 14 }, dec27 { 2026, 12, 27 };
    const struct
    {
        const char* what;
        std::optional<LocalDate> from, to;
        int platform;
        std::string command;
        std::size_t files;
    } cases[] = {
        { "a span of days", may3, june14, 0, "", 2 },
        { "from a day on", dec27, std::nullopt, 0, "", 2 },
        { "up to a day", std::nullopt, may3, 0, "", 4 },
        { "a platform", std::nullopt, std::nullopt, 12, "", 12 },
        { "a command", std::nullopt, std::nullopt, 0, "WritePlatform", 12 },
        { "all three", may3, dec27, 3, "SetControlMass", 8 },
        { "nothing passes", may3, june14, 0, "Unknown", 2 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const Filter filter { c.from, c.to, c.platform, c.command };
        const auto expected = expectedIds (written, c.from ? &*c.from : nullptr, c.to ? &*c.to : nullptr, c.platform, c.command);
        const auto page = browse (folder(), filter, 100);
        EXPECT_EQ (idsOf (page), expected);
        EXPECT_FALSE (page.more);
        EXPECT_EQ (page.filesRead, c.files);
        for (const auto& record : page.records)
            EXPECT_TRUE (passes (record, filter));

        // A page of three: the first three, and whether more pass.
        const auto short3 = browse (folder(), filter, 3);
        EXPECT_EQ (idsOf (short3), std::vector<std::string> (expected.begin(), expected.begin() + std::min<std::size_t> (3, expected.size())));
        EXPECT_EQ (short3.more, expected.size() > 3);
    }
}

TEST_F (HistoryBrowser, ADayReadsOnlyItsMonth)
{
    const LocalDate day { 2027, 1, 14 };
    const auto page = browse (folder(), { day, day, 0, "" }, 50);
    EXPECT_EQ (page.filesRead, 1u);
    EXPECT_EQ (idsOf (page), expectedIds (written, &day, &day, 0, ""));
    EXPECT_EQ (page.records.size(), 2u);
    const LocalDate empty { 2026, 8, 15 };
    const auto none = browse (folder(), { empty, empty, 0, "" }, 50);
    EXPECT_EQ (none.filesRead, 1u);
    EXPECT_TRUE (none.records.empty());
}

TEST_F (HistoryBrowser, DamageIsCountedAndUnreadableFilesNamed)
{
    const fs::path history = folder();
    std::ofstream (history / "2027-01.jsonl", std::ios::app) << "{\"v\":1,\"confirms\":\"nobody\"}\nnot json\n{\"v\":1,\"entry\":\"cut";
    std::ofstream (history / "notes.txt") << "not a month file\n";
    std::ofstream (history / "2025-13.jsonl") << "not a month\n";
    fs::create_directory (history / "2025-12.jsonl");

    const auto page = browse (history.string(), {}, 1000);
    EXPECT_EQ (page.damagedLines, 3u);
    EXPECT_EQ (page.filesRead, 12u);
    EXPECT_EQ (page.records.size(), 72u);
    EXPECT_EQ (page.unreadable, std::vector<std::string> { (history / "2025-12.jsonl").string() + ": это не обычный файл" });

    const auto missing = browse ((scratch.path / "none").string(), {}, 10);
    EXPECT_TRUE (missing.records.empty() && missing.unreadable.empty() && missing.filesRead == 0 && ! missing.more);
}

// A page reads a month file from its end and stops when it has its entries: an
// outcome whose entry lies in the part not read is no damage, one whose entry the
// whole file lacks is; of two outcomes of an entry the first written holds.
TEST_F (HistoryBrowser, APageReadsFromTheEndOfAMonthAndCountsOnlyWhatItRead)
{
    const fs::path history = (scratch.path / "one-month").string();
    Store store (history.string());
    auto first = written[0].entry, second = written[1].entry;
    ASSERT_TRUE (store.append (first));
    ASSERT_TRUE (store.append (second));
    const Completion takenBy { first.id, Outcome::confirmed, first.time, first.timeMs + 100, {} };
    ASSERT_TRUE (store.append (takenBy, first.timeMs));
    ASSERT_TRUE (store.append (Completion { first.id, Outcome::notConfirmed, first.time, first.timeMs + 200, {} }, first.timeMs));
    ASSERT_TRUE (store.append (Completion { second.id, Outcome::notSent, second.time, second.timeMs, {} }, second.timeMs));

    const auto newest = browse (history.string(), {}, 0);
    EXPECT_TRUE (newest.records.empty());
    EXPECT_TRUE (newest.more);
    EXPECT_EQ (newest.damagedLines, 1u) << "the second outcome of the first entry, read; the first entry's outcome without its entry is not damage yet";

    const auto whole = browse (history.string(), {}, 10);
    ASSERT_EQ (whole.records.size(), 2u);
    EXPECT_EQ (whole.records[1].completion, takenBy) << "the first outcome written holds";
    EXPECT_EQ (whole.records[0].completion->outcome, Outcome::notSent);
    EXPECT_EQ (whole.damagedLines, 1u);

    std::ofstream (history / monthFileName (2026, 2), std::ios::app)
        << completionLine (Completion { "nobody", Outcome::confirmed, first.time, first.timeMs, {} });
    EXPECT_EQ (browse (history.string(), {}, 10).damagedLines, 2u) << "an outcome of no entry in the whole file";
}

namespace
{
// A month file of `lines`, written as they are (no store: damage of any size).
void writeMonthFile (const fs::path& path, const std::vector<std::string>& lines)
{
    std::ofstream out (path, std::ios::binary);
    for (const auto& line : lines)
        out << line;
}
} // namespace

// A file of any size is read, a piece at a time from its end: one past 64 MiB
// (a damaged line of 65 MiB between two entries) gives its entries, the damaged
// line is counted and named by its number, and no file is "not read".
TEST_F (HistoryBrowser, AMonthFileOfAnySizeIsReadAndALongDamagedLineSkipped)
{
    const fs::path history = scratch.path / "big";
    fs::create_directories (history);
    const auto first = written[0].entry, second = written[1].entry;
    const fs::path path = history / monthFileName (2026, 2);
    writeMonthFile (path, { entryLine (first), std::string (std::size_t { 65 } << 20, '[') + "\n", entryLine (second),
                            std::string (longestLine + 1, 'x') + "\n", completionLine (Completion { first.id, Outcome::confirmed, first.time, first.timeMs, {} }) });
    ASSERT_GT (fs::file_size (path), std::uintmax_t { 64 } << 20);

    const auto page = browse (history.string(), {}, 100);
    EXPECT_TRUE (page.unreadable.empty()) << page.unreadable.front();
    ASSERT_EQ (idsOf (page), (std::vector<std::string> { second.id, first.id }));
    EXPECT_TRUE (page.records[1].completion.has_value());
    EXPECT_EQ (page.damagedLines, 2u);
    EXPECT_EQ (page.damaged, (std::vector<std::string> { path.string() + ": строка 2", path.string() + ": строка 4" }));
}

// A file of nothing but damage: every line counted, the first thousand met named.
TEST_F (HistoryBrowser, EveryDamagedLineIsCountedAThousandNamed)
{
    const fs::path history = scratch.path / "damage";
    fs::create_directories (history);
    writeMonthFile (history / monthFileName (2026, 2), std::vector<std::string> (5000, "x\n"));
    const auto page = browse (history.string(), {}, 10);
    EXPECT_EQ (page.damagedLines, 5000u);
    ASSERT_EQ (page.damaged.size(), 1000u);
    EXPECT_EQ (page.damaged.back(), (history / monthFileName (2026, 2)).string() + ": строка 5000");
}

// A month that grew past the store's bound goes on in its next parts; the page
// reads them as one month, an outcome in a later part than its entry included.
TEST_F (HistoryBrowser, AMonthGoesOnInPartsThatReadAsOne)
{
    const fs::path history = scratch.path / "parts";
    constexpr std::uintmax_t bound = 2048;
    Store store (history.string(), bound);
    std::vector<std::string> ids;
    for (int n = 0; n < 40; ++n)
    {
        auto entry = written[0].entry;
        entry.id = "part-" + std::to_string (n);
        entry.timeMs += n * 1000;
        ASSERT_TRUE (store.append (entry)) << store.lastError();
        if (n > 0) // each outcome one entry late: some land in the part after their entry's
        {
            ASSERT_TRUE (store.append (Completion { "part-" + std::to_string (n - 1), Outcome::confirmed, entry.time, entry.timeMs, {} },
                                       entry.timeMs));
        }
        ids.insert (ids.begin(), entry.id);
    }
    std::size_t parts = 0;
    for (const auto& file : fs::directory_iterator (history))
    {
        const auto part = monthPartOfFileName (file.path().filename().string());
        ASSERT_TRUE (part.has_value()) << file.path();
        EXPECT_EQ (file.path().filename().string(), monthFileName (2026, 2, part->part));
        EXPECT_LT (fs::file_size (file.path()), bound + 1024) << "a part ends with the line that took it past the bound";
        ++parts;
    }
    EXPECT_GT (parts, 3u);
    EXPECT_TRUE (fs::exists (history / "2026-02.jsonl")) << "the first part keeps the month file's name";

    const auto page = browse (history.string(), {}, 100);
    EXPECT_EQ (idsOf (page), ids);
    EXPECT_EQ (page.damagedLines, 0u);
    EXPECT_EQ (page.filesRead, parts);
    for (std::size_t k = 1; k < page.records.size(); ++k)
        EXPECT_TRUE (page.records[k].completion.has_value()) << page.records[k].entry.id;
    EXPECT_FALSE (page.records[0].completion.has_value()) << "the newest has no outcome yet";

    const auto newest = browse (history.string(), {}, 2);
    EXPECT_EQ (idsOf (newest), (std::vector<std::string> { ids[0], ids[1] }));
    EXPECT_LT (newest.filesRead, parts) << "a page of the newest reads the newest parts only";
}

// A page of a history without a folder (the system named no settings folder)
// says so instead of reading a folder elsewhere.
TEST (HistoryBrowserWithoutAFolder, SaysItHasNone)
{
    const auto page = browse ("", {}, 10);
    EXPECT_TRUE (page.records.empty());
    EXPECT_EQ (page.unreadable, std::vector<std::string> { noFolderText });
}

TEST (HistoryBrowserMemory, DISABLED_BrowseTheFolder)
{
    const char* folder = std::getenv ("ZET_HISTORY_BROWSE_FOLDER");
    ASSERT_NE (folder, nullptr);
    const auto page = browse (folder, {}, 100);
    EXPECT_EQ (page.records.size(), 2u);
    EXPECT_EQ (page.damagedLines, 1u);
}

namespace
{
// The most memory a child browsing `folder` held at once, in KiB (0 when it failed).
long peakKilobytesOfBrowsing (const fs::path& folder)
{
    const pid_t child = startChildTest ("HistoryBrowserMemory.DISABLED_BrowseTheFolder", { "ZET_HISTORY_BROWSE_FOLDER=" + folder.string() });
    if (child <= 0)
        return 0;
    int status = 0;
    struct rusage usage
    {};
    if (::wait4 (child, &status, 0, &usage) != child || ! WIFEXITED (status) || WEXITSTATUS (status) != 0)
        return 0;
    return usage.ru_maxrss;
}
} // namespace

// A damaged line just under 64 MiB once cost the page gigabytes (the whole file
// read, the line parsed as JSON): browsing it now costs no more memory than a
// file of two short lines, give or take 32 MiB.
TEST (HistoryBrowserMemory, ADamagedLineCostsNoMoreThanAShortOne)
{
    ScratchFolder scratch ("zet-history-memory");
    Entry entry;
    entry.id = "a";
    entry.time = "2026-02-03T09:15:00.000+03:00";
    entry.command = "SetControlMass";
    // Written a piece at a time: the child's peak is measured, this process's must stay small.
    const auto folderWith = [&] (const char* name, std::size_t damagedMiB) {
        const fs::path folder = scratch.path / name;
        fs::create_directories (folder);
        auto second = entry;
        second.id = "b";
        std::ofstream out (folder / monthFileName (2026, 2), std::ios::binary);
        out << entryLine (entry) << "[";
        std::string piece;
        while (piece.size() < (std::size_t { 1 } << 20))
            piece += "1,";
        for (std::size_t k = 0; k < damagedMiB; ++k)
            out << piece;
        out << "\n"
            << entryLine (second);
        return folder;
    };
    const auto smallFolder = folderWith ("small", 0), largeFolder = folderWith ("large", 48);
    const long small = peakKilobytesOfBrowsing (smallFolder);
    const long large = peakKilobytesOfBrowsing (largeFolder);
    ASSERT_GT (small, 0);
    ASSERT_GT (large, 0);
    EXPECT_LT (large - small, 32 * 1024) << "peak " << large << " KiB against " << small << " KiB";
}
