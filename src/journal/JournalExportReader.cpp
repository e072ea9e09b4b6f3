#include "journal/JournalExportReader.h"

#include "journal/JournalText.h"
#include "platform/Calendar.h"
#include "wire/ConfigurationLayout.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <system_error>
#include <utility>

// The lines are taken apart by hand, byte by byte: no regular expression, stream
// or allocation per line (a file of 65,535 records is two million lines) and no
// locale (a decimal comma elsewhere must not change what "1.234" means). The
// columns the export file lines up with tabs may also be spaces, as a text editor
// that expands tabs leaves them.

namespace
{
bool isBlank (char c) { return c == ' ' || c == '\t' || c == '\r'; }
bool isDigit (char c) { return c >= '0' && c <= '9'; }

int hexDigit (char c)
{
    return isDigit (c) ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10
                             : c >= 'a' && c <= 'f'     ? c - 'a' + 10
                                                        : -1;
}

std::string_view trimmed (std::string_view text)
{
    while (! text.empty() && isBlank (text.front()))
        text.remove_prefix (1);
    while (! text.empty() && isBlank (text.back()))
        text.remove_suffix (1);
    return text;
}

bool startsWith (std::string_view text, std::string_view prefix)
{
    return text.substr (0, prefix.size()) == prefix;
}

// Reads a line from left to right; every step either takes what it expects or fails.
struct Cursor
{
    std::string_view rest;

    void skipBlanks()
    {
        while (! rest.empty() && isBlank (rest.front()))
            rest.remove_prefix (1);
    }

    bool take (std::string_view expected)
    {
        if (! startsWith (rest, expected))
            return false;
        rest.remove_prefix (expected.size());
        return true;
    }

    bool takeAfterBlanks (std::string_view expected)
    {
        skipBlanks();
        return take (expected);
    }

    // Up to `maxDigits` decimal digits, at least one.
    bool unsignedNumber (uint64_t& value, std::size_t maxDigits)
    {
        std::size_t count = 0;
        value = 0;
        while (count < rest.size() && count < maxDigits && isDigit (rest[count]))
            value = value * 10 + static_cast<uint64_t> (rest[count++] - '0');
        if (count == 0 || (count < rest.size() && isDigit (rest[count])))
            return false;
        rest.remove_prefix (count);
        return true;
    }

    bool hexNumber (uint32_t& value)
    {
        std::size_t count = 0;
        value = 0;
        for (; count < rest.size() && count < 8 && hexDigit (rest[count]) >= 0; ++count)
            value = (value << 4) | static_cast<uint32_t> (hexDigit (rest[count]));
        if (count == 0 || (count < rest.size() && hexDigit (rest[count]) >= 0))
            return false;
        rest.remove_prefix (count);
        return true;
    }

    // Kilograms as "%8.3f" prints them (blanks, an optional minus, digits, a
    // point and three digits), as whole grams: exact, with no floating point.
    bool grams (int64_t& value)
    {
        skipBlanks();
        const bool negative = take ("-");
        uint64_t whole = 0, thousandths = 0;
        if (! unsignedNumber (whole, 10) || ! take ("."))
            return false;
        const std::size_t before = rest.size();
        if (! unsignedNumber (thousandths, 3) || before - rest.size() != 3)
            return false;
        const auto magnitude = static_cast<int64_t> (whole * 1000 + thousandths);
        value = negative ? -magnitude : magnitude;
        return true;
    }
};

bool fitsInt32 (int64_t value)
{
    return value >= std::numeric_limits<int32_t>::min() && value <= std::numeric_limits<int32_t>::max();
}

// "YYYY-MM-DD hh:mm:ss" (journalTimeStampText) back to seconds since 1970.
bool readTimeStamp (std::string_view text, uint32_t& seconds)
{
    if (text.size() != 19 || text[4] != '-' || text[7] != '-' || text[10] != ' ' || text[13] != ':' || text[16] != ':')
        return false;
    const auto field = [&] (std::size_t at, std::size_t length, uint64_t& value) {
        Cursor cursor { text.substr (at, length) };
        return cursor.unsignedNumber (value, length) && cursor.rest.empty();
    };
    uint64_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (! field (0, 4, year) || ! field (5, 2, month) || ! field (8, 2, day) || ! field (11, 2, hour)
        || ! field (14, 2, minute) || ! field (17, 2, second))
        return false;
    // Four and two digits each: every field fits the calendar's types.
    if (! zet::isCivilDate (static_cast<int64_t> (year), static_cast<int64_t> (month), static_cast<int64_t> (day))
        || hour > 23 || minute > 59 || second > 59)
        return false;
    const int64_t total = zet::secondsFromCivil (static_cast<int64_t> (year), static_cast<unsigned> (month), static_cast<unsigned> (day),
                                                 static_cast<unsigned> (hour), static_cast<unsigned> (minute), static_cast<unsigned> (second));
    if (total < 0 || total > std::numeric_limits<uint32_t>::max())
        return false;
    seconds = static_cast<uint32_t> (total);
    return true;
}

// The state columns after "Состояние:", in any order.
bool readStateColumns (std::string_view text, uint8_t& state)
{
    static constexpr std::array<std::pair<std::string_view, uint8_t>, 5> markers {
        { { "Деж.", onDuty }, { "Связь", linkPresent }, { "ОМ", massDeviation }, { "K0", zeroCalibration }, { "KД", spanCalibration } }
    };
    state = 0;
    Cursor cursor { text };
    for (cursor.skipBlanks(); ! cursor.rest.empty(); cursor.skipBlanks())
    {
        const auto marker = std::find_if (markers.begin(), markers.end(), [&] (const auto& m) { return cursor.take (m.first); });
        if (marker == markers.end())
            return false;
        state = static_cast<uint8_t> (state | marker->second);
    }
    return true;
}

// The legend's lines other than its first, as journalLegendText writes them.
bool isLegendBodyLine (std::string_view line)
{
    static const std::vector<std::string> lines = [] {
        std::vector<std::string> found;
        const std::string legend = journalLegendText();
        std::size_t start = legend.find ('\n') + 1;
        for (std::size_t end; (end = legend.find ('\n', start)) != std::string::npos; start = end + 1)
            if (const auto text = trimmed (std::string_view (legend).substr (start, end - start)); ! text.empty())
                found.emplace_back (text);
        return found;
    }();
    return std::find (lines.begin(), lines.end(), line) != lines.end();
}

constexpr std::string_view legendTitle = "Легенда:";

// Splits text that arrives in pieces into lines ("\n" or "\r\n"). A line longer
// than any line of an export file is not kept whole: it is passed on as one
// line that cannot be read, so memory stays bounded whatever the file holds.
class LineSplitter
{
public:
    explicit LineSplitter (JournalExportParser& parserToFeed) : parser (parserToFeed) {}

    void feed (std::string_view piece)
    {
        while (! piece.empty())
        {
            const auto end = piece.find ('\n');
            const auto part = piece.substr (0, end);
            if (end == std::string_view::npos)
            {
                keep (part);
                return;
            }
            if (pending.empty() && ! overlong)
            {
                // The usual case: the whole line lies in this piece.
                parser.feedLine (part.size() > longestLine ? unreadableLine : part);
            }
            else
            {
                keep (part);
                endPendingLine();
            }
            piece.remove_prefix (end + 1);
        }
    }

    void finish()
    {
        if (! pending.empty() || overlong)
            endPendingLine();
    }

private:
    static constexpr std::size_t longestLine = 4096;
    // What an overlong line is fed as: a line that no rule reads, so it is counted as skipped.
    static constexpr std::string_view unreadableLine = "\x01";

    void keep (std::string_view part)
    {
        if (overlong || pending.size() + part.size() > longestLine)
        {
            overlong = true;
            pending.clear();
            return;
        }
        pending.append (part);
    }

    void endPendingLine()
    {
        parser.feedLine (overlong ? unreadableLine : std::string_view (pending));
        pending.clear();
        overlong = false;
    }

    JournalExportParser& parser;
    std::string pending;
    bool overlong = false;
};
} // namespace

void JournalExportParser::feedLine (std::string_view line)
{
    // A text editor may have put a byte-order mark before the first line.
    if (result.reads == 0 && result.records.empty() && ! inRecord && startsWith (line, "\xEF\xBB\xBF"))
        line.remove_prefix (3);
    const std::string_view text = trimmed (line);
    uint32_t timestamp = 0;
    if (text.empty())
        endRecord(); // the empty line after a record's 32 platform lines
    else if (startsWith (text, "ВП:"))
        result.skippedLines += readPlatformLine (text) ? 0 : 1;
    else if (readTimeStamp (text, timestamp))
        startRecord (timestamp);
    else if (text == legendTitle)
    {
        endRecord();
        ++result.reads;
    }
    else if (! isLegendBodyLine (text))
        ++result.skippedLines;
}

void JournalExportParser::startRecord (uint32_t timestamp)
{
    endRecord();
    record = JournalRecordValues {}; // the file does not print the terminal's record number: it stays 0, not known
    record.timestamp = timestamp;
    inRecord = true;
    platformsSeen = 0;
}

void JournalExportParser::endRecord()
{
    if (! inRecord)
        return;
    // What the file does not hold of the record (cut off, a damaged line) is left out, never made up.
    record.platformsHeld = platformsSeen;
    // Dropped a bound's worth at a time, so that each record is moved once at most.
    if (recordsKept == 0)
        ++result.recordsLeftOut;
    else
    {
        if (result.records.size() >= recordsKept && result.records.size() - recordsKept == recordsKept)
            dropOldest (recordsKept);
        result.records.add (record);
    }
    inRecord = false;
}

// "ВП:NN ID:0x%08X\t[М:%8.3f]\t[КМ:%8.3f]\t[ДО:%8.3f]\ttC:%02d\tСостояние: …", or
// with "М: ------ ]" and "tC:--" for a platform without link. Taken only whole.
bool JournalExportParser::readPlatformLine (std::string_view line)
{
    Cursor cursor { line };
    uint64_t number = 0;
    if (! inRecord || ! cursor.take ("ВП:") || ! cursor.unsignedNumber (number, 2) || number < 1 || number > 32
        || (platformsSeen & (1u << (number - 1))) != 0)
        return false;

    JournalPlatformValues platform;
    int64_t mass = 0, controlMass = 0, allowedDeviation = 0;
    if (! cursor.takeAfterBlanks ("ID:0x") || ! cursor.hexNumber (platform.canId) || ! cursor.takeAfterBlanks ("[М:"))
        return false;
    cursor.skipBlanks();
    platform.massKnown = ! cursor.take ("------");
    if ((platform.massKnown && (! cursor.grams (mass) || ! fitsInt32 (mass))) || ! cursor.takeAfterBlanks ("]"))
        return false;
    if (! cursor.takeAfterBlanks ("[КМ:") || ! cursor.grams (controlMass) || ! fitsInt32 (controlMass) || ! cursor.take ("]")
        || ! cursor.takeAfterBlanks ("[ДО:") || ! cursor.grams (allowedDeviation) || allowedDeviation < 0
        || allowedDeviation > std::numeric_limits<uint32_t>::max() || ! cursor.take ("]") || ! cursor.takeAfterBlanks ("tC:"))
        return false;
    uint64_t temperature = 0;
    if (platform.massKnown ? ! cursor.unsignedNumber (temperature, 3) || temperature > 255 : ! cursor.take ("--"))
        return false;
    if (! cursor.takeAfterBlanks ("Состояние:") || ! readStateColumns (cursor.rest, platform.state))
        return false;
    // "Связь" is printed exactly for the lines with a mass.
    if (((platform.state & linkPresent) != 0) != platform.massKnown)
        return false;

    platform.massGrams = static_cast<int32_t> (mass);
    platform.temperature = static_cast<uint8_t> (temperature);
    platform.controlMassGrams = static_cast<int32_t> (controlMass);
    platform.allowedDeviationGrams = static_cast<uint32_t> (allowedDeviation);
    record.platforms[number - 1] = platform;
    platformsSeen |= 1u << (number - 1);
    return true;
}

void JournalExportParser::dropOldest (std::size_t count)
{
    result.records.dropFirst (count);
    result.recordsLeftOut += count;
}

JournalExport JournalExportParser::finish()
{
    endRecord();
    if (result.records.size() > recordsKept)
        dropOldest (result.records.size() - recordsKept);
    JournalExport finished = std::move (result);
    *this = JournalExportParser { recordsKept };
    return finished;
}

JournalExport readJournalExportText (std::string_view text)
{
    JournalExportParser parser;
    LineSplitter lines (parser);
    lines.feed (text);
    lines.finish();
    return parser.finish();
}

juce::String journalReadCancelledText()
{
    return juce::String::fromUTF8 ("чтение отменено");
}

bool readJournalExportFile (const juce::File& file, JournalExport& out, juce::String& error, const JournalFileReading& reading)
{
    const auto path = file.getFullPathName();
    const juce::String russian = juce::String::fromUTF8 ("не удалось открыть файл: ");
    // Only a regular file: a pipe would block the open, and a device such as
    // /dev/zero would never end.
    std::error_code failure;
    const auto status = std::filesystem::status (std::filesystem::u8path (path.toStdString()), failure);
    if (failure || ! std::filesystem::is_regular_file (status))
    {
        error = russian + path + (std::filesystem::exists (status) ? juce::String::fromUTF8 (" (это не обычный файл)") : juce::String::fromUTF8 (" (файла нет)"));
        return false;
    }

    juce::FileInputStream stream (file);
    if (stream.failedToOpen())
    {
        error = russian + path;
        return false;
    }

    JournalExportParser parser (reading.recordsToKeep);
    LineSplitter lines (parser);
    std::vector<char> buffer (1 << 20);
    // The size seen at the start bounds the read: a file that grows meanwhile ends there.
    int64_t done = 0;
    for (int64_t left = stream.getTotalLength(); left > 0;)
    {
        if (reading.cancelled != nullptr && reading.cancelled->load())
        {
            error = journalReadCancelledText();
            return false;
        }
        const int wanted = static_cast<int> (std::min<int64_t> (left, static_cast<int64_t> (buffer.size())));
        const int got = stream.read (buffer.data(), wanted);
        if (stream.getStatus().failed())
        {
            error = juce::String::fromUTF8 ("не удалось прочитать файл: ") + path;
            return false;
        }
        if (got <= 0)
            break; // the file became shorter while it was read: what was there is taken
        lines.feed (std::string_view (buffer.data(), static_cast<std::size_t> (got)));
        if (got == left)
            lines.finish(); // a last line without its line end counts for the decision below
        if (done == 0 && ! parser.seenJournal())
        {
            error = juce::String::fromUTF8 ("это не файл журнала: в начале файла нет ни легенды, ни записей журнала: ") + path;
            return false;
        }
        left -= got;
        done += got;
        if (reading.bytesRead != nullptr)
            reading.bytesRead->store (done);
    }
    lines.finish();
    out = parser.finish();
    return true;
}
