/*
 * Turns history entries and their outcomes into single lines of JSON and reads such lines back,
 * and converts between a month's part and its file name. An entry and its outcome are separate
 * lines, linked by the entry's id: entryLine and completionLine write them, parseLine recognises
 * which of the two a line is, and readFileText joins them into records. Reading is strict: a line
 * with a wrong key, type or range yields nothing and is counted as damaged instead of being half
 * accepted. The writers and readers name the same keys separately, so a change to one side needs
 * the same change on the other. Apart from tables built once and then only read, no state is kept
 * between calls.
 */
#include "history/History.h"

#include "platform/Calendar.h"
#include "wire/ConfigurationLayout.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <unordered_map>
#include <utility>

namespace history
{
namespace
{
using Json = nlohmann::json;
// Written in the order of the format's description, so that a line reads as documented.
using OrderedJson = nlohmann::ordered_json;

// Written into each line as "v" and also the lowest version parseLine accepts. A higher number in
// a line loosens the check of its keys.
constexpr int formatVersion = 1;

// ---------------------------------------------------------------------------
// Writing

OrderedJson valueJson (const Value& value)
{
    return OrderedJson { { "platform", value.platform }, { "name", value.name }, { "text", value.text }, { "raw", value.raw } };
}

OrderedJson valuesJson (const std::vector<Value>& values)
{
    // Made an array explicitly, so that no values are written as [] and not as null, which
    // readValues would refuse.
    auto list = OrderedJson::array();
    for (const auto& value : values)
        list.push_back (valueJson (value));
    return list;
}

// One line: JSON escapes every control character, so a line break inside a text
// stays inside its string. Bytes that are not UTF-8 (a version text the terminal
// sent with odd bytes) become U+FFFD instead of failing the write.
std::string lineOf (const OrderedJson& object)
{
    // The indent of -1 keeps the object on one line, and false for ASCII-only output leaves
    // Cyrillic text readable as UTF-8. The line break added at the end is what readFileText splits
    // on.
    return object.dump (-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

// ---------------------------------------------------------------------------
// Reading. A line of version 1 must hold exactly our keys; a line of a later
// version may hold more, but must still hold ours with our types.

struct Shape
{
    // Set by parseLine for the whole line and handed down, so the values nested in an entry or
    // outcome follow the same rule as the line itself.
    bool extraKeysAllowed = false;
};

// Once all the wanted keys are known to be there, an equal count proves there are no others: a
// value with a fifth key has size 5 against 4 and is refused in version 1. This works only while
// `keys` has no repeats.
bool hasExactly (const Json& object, std::initializer_list<const char*> keys, const Shape& shape)
{
    for (const char* key : keys)
        if (! object.contains (key))
            return false;
    return shape.extraKeysAllowed || object.size() == keys.size();
}

// The key must be known to exist: on a const object, operator[] does not insert a missing key, and
// looking one up is undefined. That is why hasExactly or contains comes before the read functions
// in each chain.
bool readString (const Json& object, const char* key, std::string& out)
{
    const auto& item = object[key];
    if (! item.is_string())
        return false;
    out = item.get<std::string>();
    return true;
}

// Accepts whole numbers only: 1.0 or "1" is refused. `out` may already be overwritten when the
// range check fails, so callers drop the result on false.
bool readInteger (const Json& object, const char* key, int64_t lowest, int64_t highest, int64_t& out)
{
    const auto& item = object[key];
    if (item.is_number_unsigned())
    {
        // The parser stores non-negative integers as unsigned, so the upper half of uint64_t has
        // to be refused before the cast. 9223372036854775808, one above the int64_t maximum, would
        // otherwise turn negative.
        const auto number = item.get<uint64_t>();
        if (number > static_cast<uint64_t> (std::numeric_limits<int64_t>::max()))
            return false;
        out = static_cast<int64_t> (number);
    }
    else if (item.is_number_integer())
    {
        out = item.get<int64_t>();
    }
    else
    {
        return false;
    }
    return out >= lowest && out <= highest;
}

bool readInt (const Json& object, const char* key, int lowest, int highest, int& out)
{
    int64_t number = 0;
    if (! readInteger (object, key, lowest, highest, number))
        return false;
    // The narrowing loses nothing, because both bounds are ints and the number lies between them.
    out = static_cast<int> (number);
    return true;
}

constexpr int64_t anyInt64Low = std::numeric_limits<int64_t>::min();
constexpr int64_t anyInt64High = std::numeric_limits<int64_t>::max();
constexpr int platformHigh = static_cast<int> (platformCount);

// The order of the chain matters: the item must be an object before its keys are checked, and have
// its keys before they are read. Platform 0 is accepted here, unlike in readPlatforms, which
// starts at 1.
bool readValue (const Json& item, const Shape& shape, Value& value)
{
    return item.is_object() && hasExactly (item, { "platform", "name", "text", "raw" }, shape)
        && readInt (item, "platform", 0, platformHigh, value.platform) && readString (item, "name", value.name)
        && readString (item, "text", value.text) && readInteger (item, "raw", anyInt64Low, anyInt64High, value.raw);
}

bool readValues (const Json& object, const char* key, const Shape& shape, std::vector<Value>& values)
{
    const auto& list = object[key];
    if (! list.is_array())
        return false;
    // On a bad item the list stays at full size but partly filled; entryOf and completionOf then
    // discard the whole object.
    values.resize (list.size());
    for (std::size_t i = 0; i < list.size(); ++i)
        if (! readValue (list[i], shape, values[i]))
            return false;
    return true;
}

// 1..32, each once, ascending.
bool readPlatforms (const Json& object, const char* key, std::vector<int>& platforms)
{
    const auto& list = object[key];
    if (! list.is_array())
        return false;
    for (const auto& item : list)
    {
        if (! item.is_number_integer())
            return false;
        // An unsigned number too big for int64_t comes out negative here, so the test for less
        // than 1 refuses it as well.
        const auto number = item.get<int64_t>();
        // Comparing with the last number kept is enough to refuse both repeats and disorder: [3,
        // 3] and [5, 2] fail, [2, 5] passes. It relies on `platforms` being empty at the start. An
        // empty list is valid.
        if (number < 1 || number > platformHigh || (! platforms.empty() && number <= platforms.back()))
            return false;
        platforms.push_back (static_cast<int> (number));
    }
    return true;
}

bool readBool (const Json& object, const char* key, bool& out)
{
    const auto& item = object[key];
    if (! item.is_boolean())
        return false;
    out = item.get<bool>();
    return true;
}

std::optional<Entry> entryOf (const Json& object, const Shape& shape)
{
    Entry entry;
    // "program" only in the lines of another program than the configurator.
    const bool named = object.contains ("program");
    // The set of keys is checked first because the reads after it need the keys to exist. An empty
    // "program" is refused, since entryLine leaves the key out when there is no program. One
    // failed step drops the whole entry.
    const bool whole = (named ? hasExactly (object, { "v", "entry", "time", "timeMs", "account", "computer", "program", "admin", "com", "device", "terminalVersion", "command", "platforms", "sent", "before" }, shape)
                                    && readString (object, "program", entry.program) && ! entry.program.empty()
                              : hasExactly (object, { "v", "entry", "time", "timeMs", "account", "computer", "admin", "com", "device", "terminalVersion", "command", "platforms", "sent", "before" }, shape))
                    && readString (object, "entry", entry.id) && ! entry.id.empty()
                    && readString (object, "time", entry.time) && readInteger (object, "timeMs", anyInt64Low, anyInt64High, entry.timeMs)
                    && readString (object, "account", entry.account) && readString (object, "computer", entry.computer)
                    && readBool (object, "admin", entry.admin)
                    && readInt (object, "com", 0, std::numeric_limits<int>::max(), entry.comPort)
                    && readString (object, "device", entry.device) && readString (object, "terminalVersion", entry.terminalVersion)
                    && readString (object, "command", entry.command) && readPlatforms (object, "platforms", entry.platforms)
                    && readValues (object, "sent", shape, entry.sent) && readValues (object, "before", shape, entry.before);
    // An entry is filed and filtered by its day: one whose time names none is not ours.
    if (! whole || ! dateOfEntry (entry))
        return std::nullopt;
    return entry;
}

// The state is read before anything else, because it decides which other keys the line must have.
std::optional<Completion> completionOf (const Json& object, const Shape& shape)
{
    Completion completion;
    std::string state;
    if (! object.contains ("state") || ! readString (object, "state", state))
        return std::nullopt;
    const auto outcome = outcomeFromKey (state);
    // An outcome line is written when the entry is decided: "pending" is no outcome.
    if (! outcome || *outcome == Outcome::pending)
        return std::nullopt;
    const bool partly = *outcome == Outcome::partlySent;
    // A partly sent entry written before the platforms not sent were kept has no list of them.
    const bool namesNotSent = partly && object.contains ("platformsNotSent");
    // framesTotal is read before framesSent because it sets the upper bound: with 5 frames in
    // total, 1 to 4 may have been sent, and with the smallest total, 2, only 1. In version 1 the
    // frame keys on any other outcome make the line invalid.
    const bool whole = (! partly ? hasExactly (object, { "v", "confirms", "state", "time", "timeMs", "reported" }, shape)
                        : namesNotSent
                            ? hasExactly (object, { "v", "confirms", "state", "time", "timeMs", "reported", "framesSent", "framesTotal", "platformsNotSent" }, shape)
                            : hasExactly (object, { "v", "confirms", "state", "time", "timeMs", "reported", "framesSent", "framesTotal" }, shape))
                    && readString (object, "confirms", completion.entryId) && ! completion.entryId.empty()
                    && readString (object, "time", completion.time)
                    && readInteger (object, "timeMs", anyInt64Low, anyInt64High, completion.timeMs)
                    && readValues (object, "reported", shape, completion.reported)
                    && (! partly
                        || (readInt (object, "framesTotal", 2, std::numeric_limits<int>::max(), completion.framesTotal)
                            && readInt (object, "framesSent", 1, completion.framesTotal - 1, completion.framesSent)
                            && (! namesNotSent || readPlatforms (object, "platformsNotSent", completion.platformsNotSent))));
    if (! whole)
        return std::nullopt;
    completion.outcome = *outcome;
    return completion;
}

// ASCII digits only, whatever the locale. Empty text is not a number, so numberOf is not called on
// it.
bool isDigits (std::string_view text)
{
    for (const char c : text)
        if (c < '0' || c > '9')
            return false;
    return ! text.empty();
}

// Neither checks its input nor guards against overflow: callers pass text that isDigits accepted,
// at most six digits long, so the largest result is 999999.
int numberOf (std::string_view digits)
{
    int number = 0;
    for (const char c : digits)
        number = number * 10 + (c - '0');
    return number;
}

// "YYYY-MM" at the start of the text: the year (1..9999) and month, or nothing.
std::optional<std::pair<int, int>> yearAndMonthAt (std::string_view text)
{
    // The length is tested first, so that text[4] and both substr calls stay inside the text.
    // Whatever follows the seventh character is left to the caller.
    if (text.size() < 7 || text[4] != '-' || ! isDigits (text.substr (0, 4)) || ! isDigits (text.substr (5, 2)))
        return std::nullopt;
    const int year = numberOf (text.substr (0, 4));
    const int month = numberOf (text.substr (5, 2));
    if (year < 1 || month < 1 || month > 12)
        return std::nullopt;
    return std::pair { year, month };
}
} // namespace

const std::vector<OutcomeLook>& outcomeLooks()
{
    // Green: the terminal took a change. Red: it did not; crimson: only part of it went.
    // Blue: the state already held. Violet: sent, nothing to compare. Grey: not sent.
    static constexpr OutcomeLook table[] {
        { Outcome::pending, "pending", "ожидает подтверждения", 0xffc77800, 0xfffff0c8 },
        { Outcome::confirmed, "confirmed", "подтверждено", 0xff2e8b3a, 0xffe2f1e2 },
        { Outcome::notConfirmed, "notConfirmed", "не подтверждено", 0xffc62828, 0xfffbe3e3 },
        { Outcome::notSent, "notSent", "не отправлено", 0xff616161, 0xffe4e4e4 },
        { Outcome::partlySent, "partlySent", "отправлено частично", 0xffad1457, 0xfffce4ec },
        { Outcome::closed, "closed", "не решено: программа закрыта", 0xff795548, 0xffefe9e6 },
        { Outcome::unchanged, "unchanged", "без изменений", 0xff1565c0, 0xffe3eefb },
        { Outcome::sent, "sent", "отправлено", 0xff6a1b9a, 0xfff1e4f5 },
    };
    // outcomeLook indexes the table by the outcome's value: one entry for each, in order.
    static_assert (std::size (table) == static_cast<std::size_t> (Outcome::sent) + 1, "one look for every outcome");
    // The count alone would let two swapped rows through, and outcomeLook would then return the
    // wrong key and text. This compares each row's position with its outcome while compiling.
    static_assert (
        [] {
            for (std::size_t i = 0; i < std::size (table); ++i)
                if (static_cast<std::size_t> (table[i].outcome) != i)
                    return false;
            return true;
        }(),
        "the looks are in the order of the outcomes");
    // Built on the first call and kept until the program ends, so the references handed out by
    // outcomeLook stay valid.
    static const std::vector<OutcomeLook> looks (std::begin (table), std::end (table));
    return looks;
}

const OutcomeLook& outcomeLook (Outcome outcome)
{
    const auto& looks = outcomeLooks();
    const auto index = static_cast<std::size_t> (outcome);
    // A value outside the table, such as one cast from a number, gets the first row, the pending
    // one, instead of reading past the end.
    return index < looks.size() ? looks[index] : looks.front();
}

const char* outcomeText (Outcome outcome)
{
    return outcomeLook (outcome).text;
}

const char* outcomeKey (Outcome outcome)
{
    return outcomeLook (outcome).key;
}

// The match is exact, including case. "pending" is found too, so completionOf has to refuse it
// itself.
std::optional<Outcome> outcomeFromKey (std::string_view key)
{
    for (const auto& look : outcomeLooks())
        if (key == look.key)
            return look.outcome;
    return std::nullopt;
}

bool Entry::operator== (const Entry& other) const
{
    return id == other.id && time == other.time && timeMs == other.timeMs && account == other.account
        && computer == other.computer && program == other.program && admin == other.admin && comPort == other.comPort && device == other.device
        && terminalVersion == other.terminalVersion && command == other.command && platforms == other.platforms
        && sent == other.sent && before == other.before;
}

bool Completion::operator== (const Completion& other) const
{
    return entryId == other.entryId && outcome == other.outcome && time == other.time && timeMs == other.timeMs
        && reported == other.reported && framesSent == other.framesSent && framesTotal == other.framesTotal
        && platformsNotSent == other.platformsNotSent;
}

std::string entryLine (const Entry& entry)
{
    OrderedJson line {
        { "v", formatVersion },
        { "entry", entry.id },
        { "time", entry.time },
        { "timeMs", entry.timeMs },
        { "account", entry.account },
        { "computer", entry.computer },
    };
    // Added between "computer" and "admin" because the ordered object writes keys in the order
    // they were inserted; this is why the line is built in two steps. Without a program the key is
    // absent, which entryOf takes as the configurator's own entry.
    if (! entry.program.empty())
        line["program"] = entry.program;
    line["admin"] = entry.admin;
    line["com"] = entry.comPort;
    line["device"] = entry.device;
    line["terminalVersion"] = entry.terminalVersion;
    line["command"] = entry.command;
    line["platforms"] = entry.platforms;
    line["sent"] = valuesJson (entry.sent);
    line["before"] = valuesJson (entry.before);
    return lineOf (line);
}

// To be readable again the completion needs a decided outcome and an entry id. A partly sent one
// also needs at least 2 frames in total, between 1 and total - 1 of them sent, and its platforms
// in ascending order.
std::string completionLine (const Completion& completion)
{
    OrderedJson line {
        { "v", formatVersion },
        { "confirms", completion.entryId },
        { "state", outcomeKey (completion.outcome) },
        { "time", completion.time },
        { "timeMs", completion.timeMs },
        { "reported", valuesJson (completion.reported) },
    };
    // Written for this outcome alone, since completionOf refuses these keys on any other in
    // version 1. The platform list is written even when empty, which keeps it distinct from a line
    // that has no list.
    if (completion.outcome == Outcome::partlySent)
    {
        line["framesSent"] = completion.framesSent;
        line["framesTotal"] = completion.framesTotal;
        line["platformsNotSent"] = completion.platformsNotSent;
    }
    return lineOf (line);
}

// At most one of entry and completion is set in the result. Neither set means the line could not
// be used, and the reason is not reported.
ParsedLine parseLine (std::string_view line)
{
    ParsedLine parsed;
    // Checked before parsing, so that an overlong line costs no parsing work. A line of exactly
    // longestLine bytes is still read.
    if (line.size() > longestLine)
        return parsed;
    // Without exceptions: a line that is not JSON gives a discarded value.
    const Json object = Json::parse (line.begin(), line.end(), nullptr, false);
    int version = 0;
    // The version must be a whole number from 1 up: 0, -1 and "1" in quotes are all refused.
    if (! object.is_object() || ! object.contains ("v") || ! readInt (object, "v", formatVersion, std::numeric_limits<int>::max(), version))
        return parsed;
    const Shape shape { version > formatVersion };
    // "entry" decides first: a line with both keys is read as an entry, and in version 1 the extra
    // "confirms" then makes it invalid.
    if (object.contains ("entry"))
        parsed.entry = entryOf (object, shape);
    else if (object.contains ("confirms"))
        parsed.completion = completionOf (object, shape);
    return parsed;
}

// Works in two passes: the first collects records in file order and sets the outcomes aside, the
// second attaches them. For entry A, two outcomes for A and one for an unknown X, the result is
// one record with the first outcome and damagedLines 2.
FileContents readFileText (std::string_view text)
{
    FileContents contents;
    std::unordered_map<std::string, std::size_t> recordOfEntry;
    std::vector<Completion> completions;
    for (std::size_t start = 0; start < text.size();)
    {
        // A last line without a line break gives npos, which min turns into the end of the text.
        // The start then moves one past the end, and the loop stops.
        const std::size_t end = std::min (text.find ('\n', start), text.size());
        const auto line = text.substr (start, end - start);
        start = end + 1;
        if (line.empty())
            continue;
        auto parsed = parseLine (line);
        // The map keeps the record's index, taken before push_back adds it, because growing the
        // vector would invalidate pointers. If the id is already taken, emplace changes nothing
        // and the first entry stays.
        if (parsed.entry && recordOfEntry.emplace (parsed.entry->id, contents.records.size()).second)
            contents.records.push_back ({ std::move (*parsed.entry), std::nullopt });
        else if (parsed.completion)
            completions.push_back (std::move (*parsed.completion));
        else
            ++contents.damagedLines; // also a second entry under an id already taken
    }
    // Matched once every entry is known: the order of the lines does not decide.
    for (auto& completion : completions)
    {
        const auto record = recordOfEntry.find (completion.entryId);
        // The first outcome in the text wins; later ones for the same entry count as damaged. So
        // does an outcome whose entry is not in this same text.
        if (record == recordOfEntry.end() || contents.records[record->second].completion)
            ++contents.damagedLines;
        else
            contents.records[record->second].completion = std::move (completion);
    }
    return contents;
}

std::optional<LocalDate> dateOfEntry (const Entry& entry)
{
    const std::string_view time (entry.time);
    const auto yearAndMonth = yearAndMonthAt (time);
    // yearAndMonthAt guarantees only seven characters, so the length is tested again before
    // time[7] and the day are read. Text after the tenth character, such as the time of day, is
    // not checked.
    if (! yearAndMonth || time.size() < 10 || time[7] != '-' || ! isDigits (time.substr (8, 2)))
        return std::nullopt;
    const auto [year, month] = *yearAndMonth;
    const int day = numberOf (time.substr (8, 2));
    if (! zet::isCivilDate (year, month, day))
        return std::nullopt;
    return LocalDate { year, month, day };
}

std::string monthFileName (int year, int month, int part)
{
    // Room for any three ints: at 11 characters each, plus the dash, the dot, ".jsonl" and the
    // final zero, a name takes at most 42 bytes.
    char name[48];
    // The first part carries no number: part 1 of January 2027 is "2027-01.jsonl", part 3 is
    // "2027-01.3.jsonl".
    if (part <= 1)
        std::snprintf (name, sizeof name, "%04d-%02d.jsonl", year, month);
    else
        std::snprintf (name, sizeof name, "%04d-%02d.%d.jsonl", year, month, part);
    return name;
}

std::optional<MonthPart> monthPartOfFileName (std::string_view name)
{
    const auto yearAndMonth = yearAndMonthAt (name);
    if (! yearAndMonth)
        return std::nullopt;
    MonthPart part { yearAndMonth->first, yearAndMonth->second, 1 };
    // "YYYY-MM.<n>.jsonl": n from 2, without leading zeros (so each part has one name).
    const auto middle = name.substr (7);
    // A length over 7 means at least one character between the dot and ".jsonl". For
    // "2027-01.12.jsonl" the middle is ".12.jsonl", 9 long, which leaves the two digits "12". A
    // plain ".jsonl" skips this block and stays part 1.
    if (middle.size() > 7 && middle[0] == '.' && middle.substr (middle.size() - 6) == ".jsonl")
    {
        const auto digits = middle.substr (1, middle.size() - 7);
        // The limit of six digits keeps numberOf from overflowing an int.
        if (digits.size() > 6 || ! isDigits (digits))
            return std::nullopt;
        part.part = numberOf (digits);
    }
    // Building the name again and comparing refuses all other spellings at once: "2027-01.1.jsonl"
    // would be rebuilt as "2027-01.jsonl", and "2027-01.02.jsonl" as "2027-01.2.jsonl". It also
    // refuses other extensions, so monthFileName must stay the one place that defines the format.
    if (name != monthFileName (part.year, part.month, part.part))
        return std::nullopt;
    return part;
}
} // namespace history
