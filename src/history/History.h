#pragma once

// The history of the changes sent to the terminal: what was sent, when, by whom,
// from which computer and port, what the terminal reported before, and whether
// its images then showed that it took the change.
//
// The history is kept as text, one file a month in the settings folder
// ("history/2027-01.jsonl"; a month past a size bound goes on in
// "2027-01.2.jsonl", …), one JSON object a line (UTF-8, LF, at most
// longestLine bytes). A line is never rewritten: an entry is one line when the
// command is sent, and its outcome is a line of its own that names the entry
// ("confirms"), written into the same month as the entry (its newest part). Lines are appended whole by one write each, under a lock of
// the file, so two programs appending at once never interleave a line.
//
//   {"v":1,"entry":"<id>","time":"2027-01-02T07:30:00.123+03:00","timeMs":...,
//    "account":"ivanov","computer":"LAB-7",["program":"zet-cli",]"admin":true,"com":5,"device":"USB Serial Port (COM5)",
//    "terminalVersion":"ZET-SIM 1.0","command":"SetControlMass","platforms":[7],
//    "sent":[{"platform":7,"name":"controlMass","text":"20,000 кг","raw":20000}],
//    "before":[{"platform":7,"name":"controlMass","text":"0,000 кг","raw":0}]}
//   {"v":1,"confirms":"<id>","state":"confirmed","time":"...","timeMs":...,
//    "reported":[{"platform":7,"name":"controlMass","text":"20,000 кг","raw":20000}]}
//   {"v":1,"confirms":"<id>","state":"partlySent","time":"...","timeMs":...,"reported":[],
//    "framesSent":5,"framesTotal":32,"platformsNotSent":[6,7,...,32]}
// The states: "confirmed", "notConfirmed", "unchanged", "sent", "notSent",
// "partlySent", "closed" (see Outcome).
//
// No framework: the format and its reader are pure and fuzzed.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace history
{
// How an entry ended. pending: no outcome line (yet). confirmed: an image that
// came after the command shows what it sent, and the terminal held something else
// before. unchanged: the image shows what was sent, but the terminal held it
// before too (or had sent no image yet), so the images cannot show whether it
// acted. sent: a command without a setting to compare (a search, a CAN poll)
// went out; the entry keeps what the images after it showed. partlySent: of the
// frames of one entry (a write of the table) only some went out; closed: the
// program closed before the terminal's images decided it.
enum class Outcome
{
    pending,
    confirmed,
    notConfirmed,
    notSent,
    partlySent,
    closed,
    unchanged,
    sent
};

// How an outcome is written, said and shown, the one table the history page, the
// report, the Control page and the status bar all take it from.
struct OutcomeLook
{
    Outcome outcome;
    const char* key;     // the word of the file format: "confirmed", "unchanged", …
    const char* text;    // as the user reads it: "подтверждено", "без изменений", …
    uint32_t colour;     // its text colour, 0xAARRGGBB
    uint32_t background; // a light ground under it (the printed report), 0xAARRGGBB
};
// Every outcome once, in the order of the enumeration.
const std::vector<OutcomeLook>& outcomeLooks();
const OutcomeLook& outcomeLook (Outcome outcome);

// "подтверждено", "не подтверждено", "не отправлено", "ожидает подтверждения",
// "отправлено частично", "не решено: программа закрыта", "без изменений", "отправлено".
const char* outcomeText (Outcome outcome);
// The word of the file format: "confirmed", "notConfirmed", "notSent", "pending",
// "partlySent", "closed", "unchanged", "sent".
const char* outcomeKey (Outcome outcome);
std::optional<Outcome> outcomeFromKey (std::string_view key);

// One value: of a platform (1..32), or of the terminal (platform 0). `name` is the
// field's key ("controlMass", "allowedDeviation", "onDuty", "canId",
// "zeroCalibrated", "spanCalibrated", "referenceMass", "clock", "journalInterval",
// "journalThreshold", "journalRecordCount", "linkedPlatforms"), `text` the value as the user
// reads it ("20,000 кг", "900 с", "да"), `raw` the number on the wire (grams,
// seconds, 0/1, the CAN id; for the clock the seconds since 1970 of its fields read
// as UTC).
struct Value
{
    int platform = 0;
    std::string name;
    std::string text;
    int64_t raw = 0;

    bool operator== (const Value& other) const
    {
        return platform == other.platform && name == other.name && text == other.text && raw == other.raw;
    }
};

struct Entry
{
    std::string id;     // unique across programs and computers
    std::string time;   // local time with its offset, ISO 8601, milliseconds
    int64_t timeMs = 0; // the same instant, milliseconds since 1970 (UTC)
    std::string account;
    std::string computer;
    // The program that sent it when not the configurator ("zet-cli"); "" for the
    // configurator's own entries, whose lines have no "program" (as before it was kept).
    std::string program;
    bool admin = false;
    int comPort = 0;             // 0: none chosen
    std::string device;          // the adapter behind the COM number, "" when unknown
    std::string terminalVersion; // as last reported, "" before any image
    std::string command;         // the packet type's name: "SetControlMass", "WritePlatform", …
    std::vector<int> platforms;  // 1..32, ascending; empty for a command of the whole terminal
    std::vector<Value> sent;
    std::vector<Value> before; // what the terminal reported just before, for the same fields

    bool operator== (const Entry& other) const;
};

struct Completion
{
    std::string entryId; // the entry completed
    Outcome outcome = Outcome::pending;
    std::string time;
    int64_t timeMs = 0;
    std::vector<Value> reported; // what the terminal reported when it was decided
    // Of a partly sent entry only (the line's "framesSent" and "framesTotal"): the
    // frames that went out, of how many, and the platforms whose frames did not go
    // ("platformsNotSent", 1..32 ascending; lines written before it was kept have none).
    int framesSent = 0;
    int framesTotal = 0;
    std::vector<int> platformsNotSent;

    bool operator== (const Completion& other) const;
};

// The lines, each ending in "\n", never holding another line break.
std::string entryLine (const Entry& entry);
std::string completionLine (const Completion& completion);

// The longest line the history writes is a few KiB (32 platforms' values); a
// longer one is damage, never parsed (a damaged line of megabytes would cost its
// reader gigabytes as JSON), and a reader that streams skips it without holding it.
constexpr std::size_t longestLine = std::size_t { 64 } << 10;

// One line (without its "\n"). The result holds an entry, a completion or neither
// (the line is damaged: cut off, not JSON, not ours, of a later version with
// fields missing, or longer than longestLine).
struct ParsedLine
{
    std::optional<Entry> entry;
    std::optional<Completion> completion;
};
ParsedLine parseLine (std::string_view line);

// A whole file's text. A line that is neither an entry nor a completion is counted
// and skipped; so is a completion of no entry in the text, and a second
// completion of an entry (the first holds). Empty lines are not counted. Entries
// keep the file's order.
struct FileContents
{
    struct Record
    {
        Entry entry;
        std::optional<Completion> completion;
    };
    std::vector<Record> records;
    std::size_t damagedLines = 0;
};
FileContents readFileText (std::string_view text);

// A calendar date. An entry's date is the local date its `time` text gives (the
// date at the computer that sent it).
struct LocalDate
{
    int year = 1970, month = 1, day = 1;
    int ordinal() const { return (year * 100 + month) * 100 + day; }
    bool operator== (const LocalDate& other) const { return ordinal() == other.ordinal(); }
    bool operator<(const LocalDate& other) const { return ordinal() < other.ordinal(); }
    bool operator<= (const LocalDate& other) const { return ordinal() <= other.ordinal(); }
};
std::optional<LocalDate> dateOfEntry (const Entry& entry);

// A month's lines are kept in parts: when a part has grown past a bound the month
// goes on in the next. The first part is the month file ("2027-01.jsonl"), the
// next ones are numbered from 2 ("2027-01.2.jsonl"). Read one after the other
// they are the month's lines in the order they were written.
struct MonthPart
{
    int year = 1970, month = 1, part = 1;
};
std::string monthFileName (int year, int month, int part = 1);
// The month and part of a name monthFileName gives, nothing for any other name.
std::optional<MonthPart> monthPartOfFileName (std::string_view name);
} // namespace history
