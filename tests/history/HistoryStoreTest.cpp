// Where the history's lines land: the month file of the entry's local date in a
// folder made when first written, a completion beside its entry even when it is
// written in the next month, and a failure that names the path and the reason.
#include "history/HistoryStore.h"
#include "support/FileTraps.h"
#include "support/MoscowTime.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include <sys/stat.h>

using namespace history;
using namespace zet::test;

namespace
{
// Milliseconds since 1970 of a Moscow wall-clock time.
int64_t moscowMs (int year, int month, int day, int hour, int minute, int second, int ms)
{
    std::tm calendar {};
    calendar.tm_year = year - 1900;
    calendar.tm_mon = month - 1;
    calendar.tm_mday = day;
    calendar.tm_hour = hour;
    calendar.tm_min = minute;
    calendar.tm_sec = second;
    // timegm takes the fields as UTC, whatever the computer's zone, and Moscow is three hours
    // ahead, hence the 10,800 s taken off: midnight of 1 January 1970 in Moscow gives -10,800,000
    // ms.
    return (static_cast<int64_t> (::timegm (&calendar)) - 3 * 3600) * 1000 + ms;
}

// Both times are taken as given, so the caller has to make them name the same moment.
Entry entryAt (const std::string& id, const std::string& time, int64_t timeMs)
{
    Entry entry;
    entry.id = id;
    entry.time = time;
    entry.timeMs = timeMs;
    entry.command = "SetControlMass";
    entry.platforms = { 3 };
    entry.sent = { { 3, "controlMass", "1,000 кг", 1000 } };
    return entry;
}
} // namespace

TEST (HistoryStore, LocalDateFollowsTheComputersTime)
{
    MoscowTime moscow;
    EXPECT_EQ (localDateOf (moscowMs (2027, 1, 31, 23, 59, 59, 999)), (LocalDate { 2027, 1, 31 }));
    EXPECT_EQ (localDateOf (moscowMs (2027, 2, 1, 0, 0, 0, 0)), (LocalDate { 2027, 2, 1 }));
    EXPECT_EQ (localDateOf (moscowMs (2028, 2, 29, 12, 0, 0, 0)), (LocalDate { 2028, 2, 29 }));
    EXPECT_EQ (localDateOf (-1), (LocalDate { 1970, 1, 1 })) << "23:59:59.999 UTC of 31.12.1969 is 02:59 in Moscow";
    // One millisecond before Moscow's midnight is -10,800,001 ms. Dividing by 1000 towards zero
    // would give -10,800 s, which is midnight itself and so the next day; the date comes out right
    // when the division rounds down to -10,801 s.
    EXPECT_EQ (localDateOf (moscowMs (1970, 1, 1, 0, 0, 0, 0) - 1), (LocalDate { 1969, 12, 31 }));
}

TEST (HistoryStore, LinesLandInTheirMonthFilesAndACompletionBesideItsEntry)
{
    MoscowTime moscow;
    ScratchFolder scratch ("zet-history-store");
    // Neither settings nor history is made here, so the first append has to make both levels.
    const fs::path folder = scratch.path / "settings" / "history";
    Store store (folder.string());

    const int64_t lastMomentOfJanuary = moscowMs (2027, 1, 31, 23, 59, 59, 900);
    const Entry january = entryAt ("jan", "2027-01-31T23:59:59.900+03:00", lastMomentOfJanuary);
    const Entry february = entryAt ("feb", "2027-02-01T00:00:00.100+03:00", moscowMs (2027, 2, 1, 0, 0, 0, 100));
    ASSERT_TRUE (store.append (january)) << store.lastError();
    ASSERT_TRUE (store.append (february)) << store.lastError();
    // Decided a second later, in February: it goes to January's file, with its entry.
    const Completion decided { "jan", Outcome::confirmed, "2027-02-01T00:00:00.900+03:00", moscowMs (2027, 2, 1, 0, 0, 0, 900), {} };
    // The entry's time, not the completion's, picks the file: decided.timeMs lies in February and
    // would lead to 2027-02.jsonl, where readFileText would count a completion without its entry
    // as damage.
    ASSERT_TRUE (store.append (decided, january.timeMs)) << store.lastError();
    EXPECT_EQ (store.lastError(), "");

    EXPECT_EQ (store.fileFor (lastMomentOfJanuary), (folder / "2027-01.jsonl").string());
    struct stat status
    {};
    ASSERT_EQ (::stat (folder.c_str(), &status), 0);
    // The mask drops the bits that say it is a folder; 0700 leaves access to the owner alone.
    EXPECT_EQ (status.st_mode & 0777, 0700u);

    const auto januaryFile = readFileText (fileBytes (folder / "2027-01.jsonl"));
    ASSERT_EQ (januaryFile.records.size(), 1u);
    EXPECT_TRUE (januaryFile.records[0].entry == january);
    ASSERT_TRUE (januaryFile.records[0].completion);
    EXPECT_TRUE (*januaryFile.records[0].completion == decided);
    EXPECT_EQ (januaryFile.damagedLines, 0u);

    const std::string februaryText = fileBytes (folder / "2027-02.jsonl");
    // Equal byte for byte, so the completion decided in February left nothing here.
    EXPECT_EQ (februaryText, entryLine (february));
    EXPECT_EQ (std::distance (fs::directory_iterator (folder), fs::directory_iterator()), 2);
}

TEST (HistoryStore, AFailureNamesThePathAndTheReason)
{
    MoscowTime moscow;
    ScratchFolder scratch ("zet-history-fail");
    const Entry entry = entryAt ("e", "2027-03-05T10:00:00.000+03:00", moscowMs (2027, 3, 5, 10, 0, 0, 0));

    // The temporary stream closes at the end of the statement, so plain is a file on disk before a
    // folder is wanted beneath it.
    std::ofstream (scratch.path / "plain") << "x";
    Store underAFile ((scratch.path / "plain" / "history").string());
    EXPECT_FALSE (underAFile.append (entry));
    EXPECT_EQ (underAFile.lastError(), "не удалось создать папку истории " + (scratch.path / "plain" / "history").string() + ": нет такой папки");

    Store blocked (scratch.path.string());
    // A folder under the month file's name stands in the way of March alone; April's line below
    // goes to another name and can be written.
    fs::create_directory (scratch.path / "2027-03.jsonl");
    EXPECT_FALSE (blocked.append (entry));
    EXPECT_EQ (blocked.lastError(), "не удалось записать историю в " + (scratch.path / "2027-03.jsonl").string() + ": это не обычный файл");
    EXPECT_TRUE (fs::is_empty (scratch.path / "2027-03.jsonl"));
    // A later line that can be written clears the error.
    const Entry april = entryAt ("a", "2027-04-01T10:00:00.000+03:00", moscowMs (2027, 4, 1, 10, 0, 0, 0));
    EXPECT_TRUE (blocked.append (april));
    EXPECT_EQ (blocked.lastError(), "");
}

// A store without a folder (the system named no settings folder) writes nothing
// anywhere (not "history" at the root of the drive or in the working folder) and says why.
TEST (HistoryStore, WithoutAFolderNothingIsWrittenAnywhere)
{
    MoscowTime moscow;
    ScratchFolder scratch ("zet-history-nofolder");
    const fs::path working = fs::current_path();
    // With an empty folder name a relative path would land in the working folder, so that is moved
    // to the scratch folder, where a stray file would show.
    fs::current_path (scratch.path);
    Store nowhere ("");
    const Entry entry = entryAt ("e", "2027-03-05T10:00:00.000+03:00", moscowMs (2027, 3, 5, 10, 0, 0, 0));
    const bool appended = nowhere.append (entry);
    fs::current_path (working);
    EXPECT_FALSE (appended);
    EXPECT_EQ (nowhere.lastError(), noFolderText);
    EXPECT_TRUE (fs::is_empty (scratch.path));
    // An empty folder joined to the file name with a slash would give this path at the root.
    EXPECT_FALSE (fs::exists ("/2027-03.jsonl"));
}

// Past its bound a month goes on in its next part, and stays there.
TEST (HistoryStore, AMonthPastItsBoundGoesOnInItsNextPart)
{
    MoscowTime moscow;
    ScratchFolder scratch ("zet-history-parts");
    Store store (scratch.path.string(), 1000);
    const int64_t at = moscowMs (2027, 3, 5, 10, 0, 0, 0);
    EXPECT_EQ (store.fileFor (at), (scratch.path / "2027-03.jsonl").string());
    ASSERT_TRUE (store.append (entryAt ("e1", "2027-03-05T10:00:00.000+03:00", at)));
    EXPECT_EQ (store.fileFor (at), (scratch.path / "2027-03.jsonl").string()) << "under the bound";
    // Grown from outside the store by 1001 bytes, which passes the bound of 1000 whatever the
    // length of e1's line. fileFor has to look at the file itself to notice.
    std::ofstream (scratch.path / "2027-03.jsonl", std::ios::app) << std::string (1000, ' ') << "\n";
    EXPECT_EQ (store.fileFor (at), (scratch.path / "2027-03.2.jsonl").string());
    ASSERT_TRUE (store.append (entryAt ("e2", "2027-03-05T10:00:00.000+03:00", at)));
    EXPECT_EQ (fileBytes (scratch.path / "2027-03.2.jsonl"), entryLine (entryAt ("e2", "2027-03-05T10:00:00.000+03:00", at)));
    // Part 2 holds one short line and is under the bound, so it is still the one to write to; part
    // 1 isn't taken up again.
    EXPECT_EQ (store.fileFor (at), (scratch.path / "2027-03.2.jsonl").string());
}

TEST (HistoryStore, TheProgramsFolderIsInTheSettingsFolder)
{
    const char* xdg = std::getenv ("XDG_CONFIG_HOME");
    // Copied because setenv may invalidate the pointer getenv gave. An unset variable is kept
    // apart from an empty one, so the end of the test can unset it again.
    const std::optional<std::string> previous = xdg ? std::optional<std::string> (xdg) : std::nullopt;
    ::setenv ("XDG_CONFIG_HOME", "/xdg", 1);
    EXPECT_EQ (Store::defaultFolder(), "/xdg/zet-configurator/history");
    if (previous)
        ::setenv ("XDG_CONFIG_HOME", previous->c_str(), 1);
    else
        ::unsetenv ("XDG_CONFIG_HOME");
}
