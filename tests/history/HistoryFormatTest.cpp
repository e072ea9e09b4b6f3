// The history's line format: what the program writes reads back as it was, odd
// texts included, one line each; a damaged file reads as far as it can and
// counts what it could not; the month files' names.
#include "history/History.h"
#include "history/HistoryTexts.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

using namespace history;

namespace
{
// The baseline the tests alter to get their cases. Its two times name the same moment:
// 07:30:00.123 at +03:00 is 04:30:00.123 UTC, or 1,798,864,200,123 ms since 1970. Tests below
// search its line for exact pieces such as "raw":20000, so a value changed here has to be changed
// there too.
Entry sampleEntry (const std::string& id)
{
    Entry entry;
    entry.id = id;
    entry.time = "2027-01-02T07:30:00.123+03:00";
    entry.timeMs = 1'798'864'200'123;
    entry.account = "ivanov";
    entry.computer = "LAB-7";
    entry.admin = true;
    entry.comPort = 5;
    entry.device = "USB Serial Port (COM5)";
    entry.terminalVersion = "ZET-SIM 1.0";
    entry.command = "SetControlMass";
    entry.platforms = { 7 };
    entry.sent = { { 7, "controlMass", "20,000 кг", 20'000 } };
    entry.before = { { 7, "controlMass", "0,000 кг", 0 } };
    return entry;
}

// The id ties a completion to its entry, so pass the id of the entry it is meant for. The stamp is
// 1,377 ms after that of sampleEntry.
Completion sampleCompletion (const std::string& id, Outcome outcome)
{
    return { id, outcome, "2027-01-02T07:30:01.500+03:00", 1'798'864'201'500, { { 7, "controlMass", "20,000 кг", 20'000 } } };
}

// The first line feed has to be the last byte, which rules out another one before it. The empty
// check comes first because back() on an empty string is undefined.
bool isOneLine (const std::string& line)
{
    return ! line.empty() && line.back() == '\n' && line.find ('\n') == line.size() - 1 && line.find ('\r') == std::string::npos;
}

// Cuts the last byte without looking at it, so the line has to end in its line feed.
std::string withoutLineEnd (const std::string& line)
{
    return line.substr (0, line.size() - 1);
}
} // namespace

TEST (HistoryFormat, EntriesReadBackAsWrittenOnOneLine)
{
    // A lambda called on the spot builds an altered entry. The text with a zero byte is made with
    // its length, 3, because a string built from the literal alone would end at the zero.
    const struct
    {
        const char* what;
        Entry entry;
    } cases[] = {
        { "as sent", sampleEntry ("a1") },
        { "quotes and backslashes", [] { auto e = sampleEntry ("\"id\\\""); e.account = "o'brien \"\\\\srv\\u\""; return e; }() },
        { "Cyrillic", [] { auto e = sampleEntry ("ид-7"); e.account = "Иванов"; e.computer = "ВЕСОВАЯ-2"; return e; }() },
        { "line breaks and control bytes", [] { auto e = sampleEntry ("b"); e.terminalVersion = "ZET\n1.0\r\n\t\x01"; e.device = std::string ("a\0b", 3); return e; }() },
        { "whole terminal, nothing before", [] { auto e = sampleEntry ("c"); e.platforms.clear(); e.before.clear(); e.command = "SetClock";
                                                  // With no platforms listed, the value carries
                                                  // platform 0, for the terminal as a whole. Its raw
                                                  // number is the clock's wall time counted as if it
                                                  // were UTC: 1,798,875,000 s is 07:30:00 on 2 January
                                                  // 2027.
                                                  e.sent = { { 0, "clock", "02.01.2027 07:30:00", 1'798'875'000 } }; return e; }() },
        { "many platforms, extremes", [] { auto e = sampleEntry ("d"); e.platforms = { 1, 2, 31, 32 }; e.admin = false; e.comPort = 0;
                                            // The ends of the 64-bit range must survive; a reader
                                            // going through double would lose INT64_MAX, which has
                                            // 63 significant bits where a double holds 53. The
                                            // sent values go 32, then 1, so they need not ascend
                                            // as the platforms list must, and timeMs no longer
                                            // fits time, which the reader accepts.
                                            e.timeMs = INT64_MIN; e.sent = { { 32, "canId", "0x7FF", INT64_MAX }, { 1, "onDuty", "да", -1 } }; return e; }() },
        { "leap day", [] { auto e = sampleEntry ("e"); e.time = "2028-02-29T23:59:59.999-05:00"; return e; }() },
        { "sent by another program", [] { auto e = sampleEntry ("f"); e.program = "zet-cli"; return e; }() },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const std::string line = entryLine (c.entry);
        ASSERT_TRUE (isOneLine (line)) << line;
        const auto parsed = parseLine (withoutLineEnd (line));
        ASSERT_TRUE (parsed.entry) << line;
        EXPECT_FALSE (parsed.completion);
        EXPECT_TRUE (*parsed.entry == c.entry) << line;
    }
}

TEST (HistoryFormat, CompletionsReadBackAsWritten)
{
    // partlySent is not among these because it needs frame counts, which sampleCompletion does not
    // set, nor is pending, because a completion line with it is refused.
    for (const Outcome outcome : { Outcome::confirmed, Outcome::notConfirmed, Outcome::notSent, Outcome::unchanged, Outcome::sent })
    {
        auto completion = sampleCompletion ("ид \"1\"\n", outcome);
        // The text ends in a backslash: written as it is, it would escape the closing quote and
        // spoil the rest of the line.
        completion.reported.push_back ({ 3, "referenceMass", "1 000,000 кг\\", 1'000'000 });
        const std::string line = completionLine (completion);
        ASSERT_TRUE (isOneLine (line)) << line;
        const auto parsed = parseLine (withoutLineEnd (line));
        ASSERT_TRUE (parsed.completion) << line;
        EXPECT_FALSE (parsed.entry);
        EXPECT_TRUE (*parsed.completion == completion) << line;
    }
}

// Every outcome has a key, a text and a colour of its own, and its key reads back
// as it; a partly sent entry names the platforms not sent, and a line written
// before they were named still reads.
TEST (HistoryFormat, EveryOutcomeHasItsOwnKeyTextAndColourAndOldLinesStillRead)
{
    std::set<std::string> keys, texts;
    std::set<uint32_t> colours;
    for (const auto& look : history::outcomeLooks())
    {
        SCOPED_TRACE (look.key);
        EXPECT_EQ (&history::outcomeLook (look.outcome), &look);
        EXPECT_EQ (history::outcomeFromKey (look.key), look.outcome);
        keys.insert (look.key);
        texts.insert (look.text);
        colours.insert (look.colour);
    }
    const auto count = history::outcomeLooks().size();
    // Outcome::sent is the last enumerator the table covers, so its number plus one is the table's
    // size. An outcome added after it needs a row in the table and its name here.
    EXPECT_EQ (count, static_cast<std::size_t> (Outcome::sent) + 1);
    for (std::size_t i = 0; i < count; ++i)
        EXPECT_EQ (static_cast<std::size_t> (history::outcomeLooks()[i].outcome), i) << "outcomeLook indexes the table by the outcome";
    EXPECT_EQ (keys.size(), count);
    EXPECT_EQ (texts.size(), count);
    EXPECT_EQ (colours.size(), count);
    EXPECT_STREQ (history::outcomeText (Outcome::unchanged), "без изменений");
    EXPECT_STREQ (history::outcomeKey (Outcome::unchanged), "unchanged");
    EXPECT_STREQ (history::outcomeText (Outcome::sent), "отправлено");
    EXPECT_STREQ (history::outcomeKey (Outcome::sent), "sent");

    auto partly = sampleCompletion ("p", Outcome::partlySent);
    partly.framesSent = 30;
    partly.framesTotal = 32;
    partly.platformsNotSent = { 31, 32 };
    const std::string line = withoutLineEnd (completionLine (partly));
    const auto parsed = parseLine (line);
    ASSERT_TRUE (parsed.completion) << line;
    EXPECT_TRUE (*parsed.completion == partly) << line;

    // Cuts the line from the comma before the key to its end and closes the object again. That
    // gives sound JSON as long as platformsNotSent is the last key written; a key added after it
    // would be lost here as well.
    const std::string older = line.substr (0, line.find (",\"platformsNotSent\"")) + "}";
    const auto parsedOlder = parseLine (older);
    ASSERT_TRUE (parsedOlder.completion) << older;
    EXPECT_EQ (parsedOlder.completion->framesSent, 30);
    EXPECT_TRUE (parsedOlder.completion->platformsNotSent.empty());
    for (const char* bad : { "[33]", "[32,31]", "[\"31\"]" })
    {
        std::string spoiled = line;
        // Seven is the length of [31,32], written without a space. Were that piece not in the
        // line, replace would throw on npos, so the check can't pass on an unspoiled line.
        spoiled.replace (spoiled.find ("[31,32]"), 7, bad);
        EXPECT_FALSE (parseLine (spoiled).completion) << spoiled;
    }
}

// Bytes that are not UTF-8 (a version text with odd bytes) do not stop the line:
// each becomes U+FFFD, the rest stays.
TEST (HistoryFormat, BytesThatAreNotUtf8BecomeReplacementCharacters)
{
    auto entry = sampleEntry ("x");
    // \xFF is in no UTF-8 character, and \xC3 opens a two-byte one but a space follows, so the two
    // bytes become two replacement characters.
    entry.terminalVersion = "ZET \xFF\xC3 1.0";
    entry.sent[0].text = "\xE2\x82"; // cut off in the middle of a character
    const std::string line = entryLine (entry);
    ASSERT_TRUE (isOneLine (line));
    const auto parsed = parseLine (withoutLineEnd (line));
    ASSERT_TRUE (parsed.entry) << line;
    EXPECT_EQ (parsed.entry->terminalVersion, "ZET \xEF\xBF\xBD\xEF\xBF\xBD 1.0");
    // One replacement character, not two: the two bytes are the start of a single three-byte
    // character, so they are replaced together.
    EXPECT_EQ (parsed.entry->sent[0].text, "\xEF\xBF\xBD");
    EXPECT_EQ (parsed.entry->account, entry.account);
}

// Lines that are not exactly ours give neither an entry nor a completion; a later
// version's line with all our fields (and more) is read.
TEST (HistoryFormat, LinesThatAreNotOursAreRefused)
{
    const std::string entry = withoutLineEnd (entryLine (sampleEntry ("a1")));
    const std::string completion = withoutLineEnd (completionLine (sampleCompletion ("a1", Outcome::confirmed)));
    // Swaps the first place where the piece stands. A missing piece fails the expectation and then
    // makes replace throw, so a case can't pass on an unchanged line. Pieces are spelled as the
    // writer writes them, without spaces round colons and commas.
    auto replaced = [] (std::string line, const std::string& from, const std::string& to) {
        const auto at = line.find (from);
        EXPECT_NE (at, std::string::npos) << from;
        return line.replace (at, from.size(), to);
    };
    // The cases pin these rules. Version 1 takes just the known keys, in the line and in its
    // values; a higher version may add keys but not drop ours; version 0 or a version as text is
    // refused. program may be absent, but if present it has to be a text that isn't empty. Numbers
    // must be whole and fit a signed 64-bit integer, which 18446744073709551615, or 2^64 - 1,
    // doesn't.
    const struct
    {
        const char* what;
        std::string line;
        // What parseLine should find; both false means refusal. For completions, partlySent needs
        // its counts, with fewer sent than the total, so 32 of 32 is refused, while closed may not
        // carry counts at all.
        bool entry, completion;
    } cases[] = {
        { "ours", entry, true, false },
        { "ours, a completion", completion, false, true },
        { "later version, more keys", replaced (entry, "\"v\":1", "\"v\":2,\"site\":\"Север\""), true, false },
        { "later version, more keys in a value", replaced (replaced (completion, "\"v\":1", "\"v\":3"), "\"raw\":20000}", "\"raw\":20000,\"unit\":\"g\"}"), false, true },
        { "version 1, a key of its own in a value", replaced (completion, "\"raw\":20000}", "\"raw\":20000,\"unit\":\"g\"}"), false, false },
        { "later version, a key missing", replaced (replaced (entry, "\"v\":1", "\"v\":2"), "\"admin\":true,", ""), false, false },
        { "version 0", replaced (entry, "\"v\":1", "\"v\":0"), false, false },
        { "version as text", replaced (entry, "\"v\":1", "\"v\":\"1\""), false, false },
        { "version 1 with a key of its own", replaced (entry, "\"v\":1", "\"v\":1,\"site\":1"), false, false },
        { "no version", replaced (entry, "\"v\":1,", ""), false, false },
        { "cut", entry.substr (0, entry.size() / 2), false, false },
        { "not JSON", "2027-01-02 07:30 SetControlMass 7", false, false },
        { "an array", "[1,2,3]", false, false },
        { "admin as text", replaced (entry, "\"admin\":true", "\"admin\":\"true\""), false, false },
        { "time ms as a fraction", replaced (entry, "\"timeMs\":1798864200123", "\"timeMs\":1798864200123.5"), false, false },
        { "platform 33", replaced (entry, "\"platforms\":[7]", "\"platforms\":[33]"), false, false },
        { "platforms out of order", replaced (entry, "\"platforms\":[7]", "\"platforms\":[7,3]"), false, false },
        { "a value without its text", replaced (entry, "\"text\":\"20,000 кг\",", ""), false, false },
        { "no date in the time", replaced (entry, "2027-01-02T", "02.01.2027 "), false, false },
        { "February 30", replaced (entry, "2027-01-02T", "2027-02-30T"), false, false },
        { "empty id", replaced (entry, "\"entry\":\"a1\"", "\"entry\":\"\""), false, false },
        { "a program named", replaced (entry, "\"admin\":", "\"program\":\"zet-cli\",\"admin\":"), true, false },
        { "a program without a name", replaced (entry, "\"admin\":", "\"program\":\"\",\"admin\":"), false, false },
        { "a program as a number", replaced (entry, "\"admin\":", "\"program\":7,\"admin\":"), false, false },
        { "unknown outcome", replaced (completion, "\"confirmed\"", "\"maybe\""), false, false },
        { "pending is no outcome", replaced (completion, "\"confirmed\"", "\"pending\""), false, false },
        { "raw beyond 64 bits", replaced (entry, "\"raw\":20000", "\"raw\":18446744073709551615"), false, false },
        // A line longer than any the history writes is damage, even one that is JSON of ours.
        { "an entry longer than the longest line",
          replaced (entry, "\"account\":\"ivanov\"", "\"account\":\"" + std::string (longestLine, 'i') + "\""), false, false },
        { "partly sent without its counts", replaced (completion, "\"confirmed\"", "\"partlySent\""), false, false },
        { "partly sent, all of them", replaced (replaced (completion, "\"confirmed\"", "\"partlySent\""), "\"reported\":[", "\"framesSent\":32,\"framesTotal\":32,\"reported\":["), false, false },
        { "closed", replaced (completion, "\"confirmed\"", "\"closed\""), false, true },
        { "closed with counts", replaced (replaced (completion, "\"confirmed\"", "\"closed\""), "\"reported\":[", "\"framesSent\":1,\"framesTotal\":32,\"reported\":["), false, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto parsed = parseLine (c.line);
        EXPECT_EQ (parsed.entry.has_value(), c.entry) << c.line;
        EXPECT_EQ (parsed.completion.has_value(), c.completion) << c.line;
    }
}

// A file with damage of each kind: every sound line is read, each damaged one counted once.
TEST (HistoryFormat, ADamagedFileReadsAsFarAsItCan)
{
    const std::string a = entryLine (sampleEntry ("a"));
    const std::string b = entryLine (sampleEntry ("b"));
    const std::string aDone = completionLine (sampleCompletion ("a", Outcome::confirmed));
    const std::string aAgain = completionLine (sampleCompletion ("a", Outcome::notConfirmed));
    const std::string orphan = completionLine (sampleCompletion ("nobody", Outcome::notSent));
    // Starts from b, so it keeps its line end. With command renamed to order a key of ours is
    // missing, which a higher version number doesn't excuse.
    std::string v2 = b;
    v2.replace (v2.find ("\"v\":1"), 5, "\"v\":2");
    v2.replace (v2.find ("\"command\""), 9, "\"order\"");
    const struct
    {
        const char* what;
        std::string text;
        std::vector<std::string> ids;
        // A line also counts as damaged when it reads well but can't be placed: a completion whose
        // entry isn't in the file, a second completion, or an entry whose id is taken already. A
        // completion ahead of its entry isn't damage, so pairing can't depend on the order of the
        // lines.
        std::size_t damaged;
    } cases[] = {
        { "an empty file", "", {}, 0 },
        { "empty lines only", "\n\n\n", {}, 0 },
        { "sound", a + "\n" + b + aDone, { "a", "b" }, 0 },
        { "a cut last line", a + b.substr (0, 40), { "a" }, 1 },
        { "a line cut in the middle", a.substr (0, 60) + "\n" + b, { "b" }, 1 },
        { "a foreign JSON line", a + "{\"level\":\"info\",\"msg\":\"started\"}\n" + b, { "a", "b" }, 1 },
        { "a line that is not JSON", "garbage \xFF\n" + a, { "a" }, 1 },
        { "a completion without an entry", a + orphan, { "a" }, 1 },
        { "a second completion", a + aDone + aAgain, { "a" }, 1 },
        { "a completion before its entry", aDone + a, { "a" }, 0 },
        { "an entry twice", a + a, { "a" }, 1 },
        { "a version 2 line without our keys", a + v2, { "a" }, 1 },
        { "no line end at all", withoutLineEnd (a), { "a" }, 0 },
        { "a damaged line of a megabyte", a + std::string (std::size_t { 1 } << 20, '[') + "\n" + b, { "a", "b" }, 1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The megabyte case is 2^20 = 1,048,576 opening brackets, which as JSON is as many nested
        // arrays; it has to count as one damaged line and leave the line after it readable.
        const auto contents = readFileText (c.text);
        std::vector<std::string> ids;
        for (const auto& record : contents.records)
            ids.push_back (record.entry.id);
        EXPECT_EQ (ids, c.ids);
        EXPECT_EQ (contents.damagedLines, c.damaged);
    }
    // The first completion of an entry holds.
    const auto twice = readFileText (a + aDone + aAgain);
    ASSERT_EQ (twice.records.size(), 1u);
    ASSERT_TRUE (twice.records[0].completion);
    EXPECT_EQ (twice.records[0].completion->outcome, Outcome::confirmed);
    EXPECT_FALSE (readFileText (a + b).records[1].completion);
}

// The details name the time's offset from UTC however the stamp was written: with
// milliseconds, without them, with "Z" for UTC itself, or with none at all.
TEST (HistoryFormat, TheDetailsNameTheOffsetOfTheTimeHoweverItIsWritten)
{
    // The clock time is shown as it stands in the stamp, not moved to another zone: 07:30:15 stays
    // so at -05:30. A fraction of a second is cut off. The line feed ending the expected text
    // makes the last case strict: nothing may follow the seconds when the stamp names no offset.
    const struct
    {
        const char* time;
        const char* shown;
    } cases[] = {
        { "2027-01-02T07:30:15.250+03:00", "Время: 02.01.2027 07:30:15, UTC+03:00\n" },
        { "2027-01-02T07:30:15+03:00", "Время: 02.01.2027 07:30:15, UTC+03:00\n" },
        { "2027-01-02T07:30:15.5-05:30", "Время: 02.01.2027 07:30:15, UTC-05:30\n" },
        { "2027-01-02T07:30:15Z", "Время: 02.01.2027 07:30:15, UTC+00:00\n" },
        { "2027-01-02T07:30:15.250Z", "Время: 02.01.2027 07:30:15, UTC+00:00\n" },
        { "2027-01-02T07:30:15", "Время: 02.01.2027 07:30:15\n" },
    };
    for (const auto& c : cases)
    {
        FileContents::Record record;
        record.entry = sampleEntry ("t");
        record.entry.time = c.time;
        const auto details = detailsText (record);
        EXPECT_NE (details.find (c.shown), std::string::npos) << c.time << "\n"
                                                              << details;
    }
}

TEST (HistoryFormat, TheDetailsNameTheProgramOfAnEntryThatIsNotTheConfigurators)
{
    FileContents::Record record;
    record.entry = sampleEntry ("p");
    // An empty program means the configurator itself, and then the details have no such line at
    // all.
    EXPECT_EQ (detailsText (record).find ("Программа"), std::string::npos);
    record.entry.program = "zet-cli";
    EXPECT_NE (detailsText (record).find ("\nПрограмма: zet-cli\n"), std::string::npos) << detailsText (record);
}

TEST (HistoryFormat, DatesMonthsAndOutcomes)
{
    // Changes the text alone: timeMs stays at 2 January 2027, so a date in 2024 shows that
    // dateOfEntry reads it from the text.
    auto dated = [] (const std::string& time) { auto e = sampleEntry ("t"); e.time = time; return dateOfEntry (e); };
    EXPECT_EQ (dated ("2027-01-02T07:30:00.123+03:00"), (LocalDate { 2027, 1, 2 }));
    EXPECT_EQ (dated ("2024-02-29"), (LocalDate { 2024, 2, 29 }));
    // 2023 isn't a leap year, so 29 February is refused there and taken for 2024. Months run from
    // 1 to 12, the fields have four, two and two digits, and year 0 is refused.
    for (const char* bad : { "2023-02-29T00:00", "2027-13-01T00:00", "2027-00-10", "2027-1-02T0", "27-01-02", "", "2027/01/02", "0000-01-01" })
        EXPECT_FALSE (dated (bad)) << bad;

    EXPECT_EQ (monthFileName (2027, 1), "2027-01.jsonl");
    EXPECT_EQ (monthFileName (999, 12), "0999-12.jsonl");
    EXPECT_EQ (monthFileName (2027, 1, 2), "2027-01.2.jsonl");
    const auto partOf = [] (const char* name) {
        const auto part = monthPartOfFileName (name);
        return part ? std::tuple { part->year, part->month, part->part } : std::tuple { 0, 0, 0 };
    };
    EXPECT_EQ (partOf ("2027-01.jsonl"), (std::tuple { 2027, 1, 1 }));
    EXPECT_EQ (partOf ("2026-12.jsonl"), (std::tuple { 2026, 12, 1 }));
    EXPECT_EQ (partOf ("2026-12.2.jsonl"), (std::tuple { 2026, 12, 2 }));
    EXPECT_EQ (partOf ("2026-12.17.jsonl"), (std::tuple { 2026, 12, 17 }));
    // A part has one spelling: part 1 is the name without a number, so .1 is refused, as are .0
    // and a leading zero like .02. The name must match from end to end, so a trailing ~ or an x in
    // front doesn't pass.
    for (const char* bad : { "2027-13.jsonl", "2027-00.jsonl", "2027-1.jsonl", "2027-01.json", "2027-01.jsonl~", "x2027-01.jsonl", "2027-01",
                             "0000-01.jsonl", "2027_01.jsonl", "", "2027-01.1.jsonl", "2027-01.0.jsonl", "2027-01.02.jsonl",
                             "2027-01..jsonl", "2027-01.x.jsonl", "2027-01.2.json", "2027-01.-2.jsonl" })
        EXPECT_FALSE (monthPartOfFileName (bad)) << bad;

    EXPECT_STREQ (outcomeText (Outcome::confirmed), "подтверждено");
    EXPECT_STREQ (outcomeText (Outcome::notConfirmed), "не подтверждено");
    EXPECT_STREQ (outcomeText (Outcome::notSent), "не отправлено");
    EXPECT_STREQ (outcomeText (Outcome::pending), "ожидает подтверждения");
    EXPECT_STREQ (outcomeText (Outcome::partlySent), "отправлено частично");
    EXPECT_STREQ (outcomeText (Outcome::closed), "не решено: программа закрыта");
    // The key of pending reads back here, though parseLine refuses a completion line that says
    // pending: that rule belongs to the line, not to the keys.
    for (const Outcome outcome : { Outcome::pending, Outcome::confirmed, Outcome::notConfirmed, Outcome::notSent, Outcome::partlySent, Outcome::closed })
        EXPECT_EQ (outcomeFromKey (outcomeKey (outcome)), outcome);
    EXPECT_FALSE (outcomeFromKey ("Confirmed"));
}
