// The history reader against random entries and damaged month files: every
// line the program writes reads back to its values, whatever its texts hold,
// and no damage fails the reader or makes it read something that does not
// write back as itself.
#include "FuzzSupport.h"
#include "HistoryFuzzSupport.h"
#include "history/History.h"
#include "support/ChildTest.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>

namespace
{
using namespace zet::fuzz;
using namespace history;

// Texts of every kind a field can get: plain, Cyrillic, quotes and backslashes,
// control bytes, characters of four bytes (bytes that are not UTF-8 are the
// format test's: they do not read back as they were).
std::string randomText (std::mt19937& random)
{
    static const char* const pieces[] = { "20,000 кг", "ZET-SIM 1.0", "\"", "\\", "\n", "\r\n", "\t", "Иванов", "\x01", "{\"v\":1}",
                                          "\xE2\x82\xAC", "/", " ", "\xF0\x9F\x98\x80" };
    std::string text;
    for (std::size_t k = random() % 6; k > 0; --k)
        text += pieces[randomIndex (random, std::size (pieces))];
    return text;
}

int64_t randomNumber (std::mt19937& random)
{
    const uint64_t wide = (uint64_t { random() } << 32) | random();
    return random() % 2 ? static_cast<int64_t> (wide) : static_cast<int64_t> (wide % 100'000) - 50'000;
}

std::vector<Value> randomValues (std::mt19937& random)
{
    std::vector<Value> values (random() % 4);
    for (auto& v : values)
        v = { static_cast<int> (random() % 33), randomText (random), randomText (random), randomNumber (random) };
    return values;
}

Entry randomEntry (std::mt19937& random, int n)
{
    Entry entry;
    entry.id = "id-" + std::to_string (n) + randomText (random);
    char time[40];
    std::snprintf (time, sizeof time, "20%02u-%02u-%02uT%02u:%02u:00.000+03:00", static_cast<unsigned> (random() % 100),
                   static_cast<unsigned> (1 + random() % 12), static_cast<unsigned> (1 + random() % 28), static_cast<unsigned> (random() % 24),
                   static_cast<unsigned> (random() % 60));
    entry.time = time;
    entry.timeMs = randomNumber (random);
    entry.account = randomText (random);
    entry.computer = randomText (random);
    entry.admin = random() % 2;
    entry.comPort = static_cast<int> (random() % 300);
    entry.device = randomText (random);
    entry.terminalVersion = randomText (random);
    entry.command = randomText (random);
    for (int p = 1; p <= 32; ++p)
        if (random() % 8 == 0)
            entry.platforms.push_back (p);
    entry.sent = randomValues (random);
    entry.before = randomValues (random);
    return entry;
}

Completion randomCompletion (std::mt19937& random, const std::string& id)
{
    const Outcome outcomes[] = { Outcome::confirmed, Outcome::notConfirmed, Outcome::notSent, Outcome::unchanged, Outcome::sent };
    return { id, outcomes[random() % 5], randomText (random), randomNumber (random), randomValues (random) };
}

// A month file: entries, each decided or not, their completions a few lines later.
struct Month
{
    std::string text;
    std::vector<Entry> entries;
    std::vector<std::optional<Completion>> completions;
};

Month randomMonth (std::mt19937& random)
{
    Month month;
    std::vector<std::string> owed;
    for (int n = 0, count = 1 + static_cast<int> (random() % 8); n < count; ++n)
    {
        month.entries.push_back (randomEntry (random, n));
        month.text += entryLine (month.entries.back());
        month.completions.emplace_back();
        if (random() % 3 != 0)
        {
            month.completions.back() = randomCompletion (random, month.entries.back().id);
            owed.push_back (completionLine (*month.completions.back()));
        }
        if (! owed.empty() && random() % 2 == 0)
        {
            month.text += owed.front();
            owed.erase (owed.begin());
        }
    }
    for (const auto& line : owed)
        month.text += line;
    return month;
}
} // namespace

TEST (HistoryReaderFuzz, EveryEntryReadsBackToItsValues)
{
    std::mt19937 random (0x415C);
    for (int iteration = 0; iteration < 400; ++iteration)
    {
        const Month month = randomMonth (random);
        const auto read = readFileText (month.text);
        ASSERT_EQ (read.damagedLines, 0u) << "iteration " << iteration;
        ASSERT_EQ (read.records.size(), month.entries.size()) << "iteration " << iteration;
        for (std::size_t k = 0; k < month.entries.size(); ++k)
        {
            ASSERT_TRUE (read.records[k].entry == month.entries[k]) << "iteration " << iteration << " entry " << k;
            ASSERT_EQ (read.records[k].completion.has_value(), month.completions[k].has_value());
            if (month.completions[k])
            {
                ASSERT_TRUE (*read.records[k].completion == *month.completions[k]) << "iteration " << iteration << " entry " << k;
            }
        }
        ASSERT_EQ (historyReadingFault (month.text), "") << "iteration " << iteration;
    }
}

TEST (HistoryReaderFuzz, DamagedFilesReadAsFarAsTheyCan)
{
    std::mt19937 random (0xDA3B);
    for (int iteration = 0; iteration < 600; ++iteration)
    {
        const std::string text = damaged (randomMonth (random).text, random, 300, "\n\"{}[],:1");
        ASSERT_EQ (historyReadingFault (text), "") << "iteration " << iteration;
    }
    // Random bytes, and random bytes between sound lines.
    for (int iteration = 0; iteration < 200; ++iteration)
    {
        const auto bytes = randomBytes (random, random() % 512);
        const std::string noise (bytes.begin(), bytes.end());
        ASSERT_EQ (historyReadingFault (noise), "") << "iteration " << iteration;
        ASSERT_EQ (historyReadingFault (entryLine (randomEntry (random, 0)) + noise + "\n" + entryLine (randomEntry (random, 1))), "");
    }
}

// The harness's largest inputs: a text of 66 MiB, most of it one damaged line of
// 64 MiB less a byte (a line the reader once parsed as JSON, at gigabytes), with
// a MiB of entries before and after it. Checked in a child, whose peak memory stays within
// libFuzzer's limit of 512 MiB for this harness.
TEST (HistoryReaderFuzz, DISABLED_ALargeInput)
{
    std::mt19937 random (0x1A26);
    std::string text;
    text.reserve (std::size_t { 67 } << 20);
    while (text.size() < (std::size_t { 1 } << 20))
        text += entryLine (randomEntry (random, static_cast<int> (text.size())));
    text.append ((std::size_t { 64 } << 20) - 1, '[');
    text += "\n";
    while (text.size() < (std::size_t { 66 } << 20))
        text += entryLine (randomEntry (random, static_cast<int> (text.size())));
    ASSERT_EQ (historyReadingFault (text), "");
}

TEST (HistoryReaderFuzz, ALargeInputStaysWithinTheHarnesssMemoryLimit)
{
    const pid_t child = zet::test::startChildTest ("HistoryReaderFuzz.DISABLED_ALargeInput", {});
    ASSERT_GT (child, 0);
    int status = 0;
    struct rusage usage
    {};
    ASSERT_EQ (::wait4 (child, &status, 0, &usage), child);
    ASSERT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0) << "the check failed or the child died";
    EXPECT_LT (usage.ru_maxrss, 512L * 1024) << "peak " << usage.ru_maxrss << " KiB";
}
