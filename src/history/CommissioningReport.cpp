/*
 * Builds the commissioning report as one HTML string from a Facts value, fills the history part of
 * Facts from the history folder, and keeps the parties typed for each site in a small JSON file.
 * readHistoryFacts has to run before commissioningReportHtml, which only joins sections from what
 * Facts holds. Text passes two stages: plain text goes through escaped once, and from then on it
 * is markup that element nests without looking inside. The table of changes carries a running
 * picture of the terminal's values from row to row, so the order of the records matters.
 */
#include "history/CommissioningReport.h"

#include "core/Utf8.h"
#include "history/CommandRecorder.h"
#include "core/DecimalText.h"
#include "history/HistoryTexts.h"
#include "core/FaultTexts.h"
#include "platform/NewFile.h"
#include "platform/SmallFile.h"
#include "wire/ImageFields.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <iterator>
#include <limits>
#include <set>
#include <sstream>
#include <utility>

// The document is written in the XML form of HTML (every element closed, every
// attribute quoted, only the character references XML knows), so that a strict
// XML parser reads it as well as a browser: the tests check it both ways.

namespace report
{
namespace
{
// Stands for a value that is missing or not known. It goes into the markup as it is, which the
// UTF-8 charset of the page allows.
const char* const dash = "—";

// What an HTML or XML parser takes as text. Control characters, UTF-16
// surrogates and the noncharacters are none, whatever bytes they came from.
bool isDocumentCharacter (juce::juce_wchar c)
{
    // Unsigned, so that a negative value, where juce_wchar is signed, turns into a huge one and
    // fails the upper bound below.
    const auto code = static_cast<uint32_t> (c);
    // Tab and line feed are below 0x20 too, so a line break inside a typed text is refused like
    // the other control characters and ends up as U+FFFD.
    if (code < 0x20 || (code >= 0x7F && code < 0xA0) || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
        return false;
    // The mask finds the last two code points of every plane: 0x1FFFF & 0xFFFE is 0xFFFE and is
    // refused, while U+FFFD gives 0xFFFC and passes, as the replacement character must.
    return (code & 0xFFFE) != 0xFFFE && ! (code >= 0xFDD0 && code <= 0xFDEF);
}

// Encodes one code point into a scratch buffer and appends just the bytes it takes, 1 to 4 of
// them: U+2014 adds three. The caller has to rule out surrogates first, since the encoder does not
// check for them.
void appendUtf8 (std::string& out, juce::juce_wchar c)
{
    char bytes[8] {};
    juce::CharPointer_UTF8 (bytes).write (c);
    out.append (bytes, juce::CharPointer_UTF8::getBytesRequiredFor (c));
}

// A text from outside as element content or a quoted attribute value: the markup
// characters become references and anything that is no character becomes U+FFFD,
// so the file stays valid UTF-8 and markup stays markup.
std::string escaped (const juce::String& text)
{
    std::string out;
    // One pass, character by character, so the "&" of a reference just written is not escaped
    // again: "a<b" becomes "a&lt;b". The result is markup; passing it through a second time would
    // show the reference itself to the reader.
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const juce::juce_wchar c = p.getAndAdvance();
        switch (c)
        {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: appendUtf8 (out, isDocumentCharacter (c) ? c : juce::juce_wchar (0xFFFD)); break;
        }
    }
    return out;
}

// The same for the UTF-8 texts of Facts and the history: they are decoded to characters first,
// because the checks work on code points and not on bytes.
std::string escaped (const std::string& utf8Text)
{
    return escaped (zet::utf8 (utf8Text));
}

// Only `text` is escaped. `whenEmpty` goes in as markup, so it must be a literal written here,
// such as the dash.
std::string shownOr (const std::string& text, const char* whenEmpty)
{
    return text.empty() ? whenEmpty : escaped (text);
}

// `attributes` is markup written here, never a text from outside.
std::string element (const char* name, const std::string& content, const char* attributes = "")
{
    // `content` is inserted as it stands, so callers escape outside texts before they come here.
    // The closing tag is written for empty content too ("<td></td>"), which HTML and XML parsers
    // both accept. The space after the name appears only when there are attributes.
    return std::string ("<") + name + (*attributes != 0 ? " " : "") + attributes + ">" + content + "</" + name + ">";
}

// Takes a finished figure or the dash and does not escape it. The class ties the cell to the
// style's rule that aligns figures right and keeps them on one line.
std::string numberCell (const std::string& figure)
{
    return element ("td", figure, "class=\"number\"");
}

// Dividing by 1000.0 and not by 1000 keeps the grams: 20500 g is handed on as 20.5 with three
// places, where whole division would leave 20. The unit stands in the column's title.
std::string kilograms (int32_t grams)
{
    return decimalCommaText (grams / 1000.0, 3).toStdString();
}

// The image holds tenths of a degree: 235 is handed on as 23.5 with one place.
std::string degrees (int16_t tenths)
{
    return decimalCommaText (tenths / 10.0, 1).toStdString();
}

// Port 0 means that none is chosen.
std::string comPortText (int comPort)
{
    return comPort != 0 ? "COM" + std::to_string (comPort) : "не выбран";
}

std::string roleText (bool admin)
{
    return admin ? "администратор" : "оператор";
}

// Labels and values are both taken as markup, so each value has to be escaped by the caller.
// `attributes` go on the table and carry the class and the id.
std::string factsTable (const std::vector<std::pair<const char*, std::string>>& rows, const char* attributes)
{
    std::string body;
    for (const auto& [label, value] : rows)
        body += element ("tr", element ("th", label) + element ("td", value)) + "\n";
    return element ("table", element ("tbody", body), attributes) + "\n";
}

// The titles go into a thead, which the style shows as a table-header-group, so that a table
// running over several printed pages can repeat them on each.
std::string headRow (const std::vector<const char*>& titles)
{
    std::string cells;
    for (const char* title : titles)
        cells += element ("th", title);
    return element ("thead", element ("tr", cells));
}

// Two tables: the parties as typed, then the program, computer and port the report was made with.
// An empty fact keeps its row and shows a dash, or "неизвестен" for the adapter, so a gap is
// visible on paper.
std::string headingSection (const Facts& facts)
{
    const Parties& p = facts.parties;
    return element ("h1", "Протокол наладки") + "\n"
         + factsTable ({ { "Заказчик", shownOr (p.customer, dash) },
                         { "Объект", shownOr (p.site, dash) },
                         { "Установка", shownOr (p.installation, dash) },
                         { "Заводской номер ТМ", shownOr (p.terminalSerial, dash) },
                         { "Наладку выполнил", shownOr (p.engineer, dash) } },
                       "class=\"facts\" id=\"parties\"")
         + factsTable ({ { "Версия конфигуратора", shownOr (facts.configuratorVersion, dash) },
                         { "Компьютер", shownOr (facts.computer, dash) },
                         { "Учётная запись", shownOr (facts.account, dash) },
                         { "Протокол составлен", shownOr (facts.createdAt, dash) },
                         { "COM-порт", comPortText (facts.comPort) },
                         { "Адаптер", shownOr (facts.device, "неизвестен") } },
                       "class=\"facts\" id=\"made\"");
}

// Values the terminal reports only while it has a link with the platform are
// shown as a dash without one: the image then holds zeros, not measurements.
// The flag as the terminal shows it now, and under it when the history last
// confirmed a calibration of the platform.
std::string calibrationCell (bool flag, const std::string& confirmedAt)
{
    // The flag and the history are shown side by side and not reconciled: a flag can read "да"
    // while the history has no confirmed calibration for the platform, and the cell then says
    // both.
    const std::string when = confirmedAt.empty() ? "в истории нет" : "подтверждена " + escaped (confirmedAt);
    return element ("td", history::yesNoText (flag) + element ("div", when, "class=\"calibrated\""));
}

// Ten cells in the order of the titles in platformsTable. The platform's number is its index plus
// one, so index 0 is shown as 01; the same index picks its texts from `calibrations`.
std::string platformRow (const weightPlatformSettings_t& p, std::size_t index, const Calibrations& calibrations)
{
    const std::string number = element ("td", history::twoDigits (static_cast<int> (index + 1)));
    // A cell without a platform reports nothing: its zeros are no settings.
    if (p.canId == 0)
    {
        // Nine dashes and the number cell make the ten columns of the table. A column added to the
        // table needs this count raised as well, or the rows of empty cells fall short.
        std::string dashes;
        for (int column = 0; column < 9; ++column)
            dashes += element ("td", dash);
        return element ("tr", number + dashes, "class=\"empty\"");
    }
    // Only the current mass and the temperature depend on the link. The settings and flags are
    // shown without one too.
    const bool linked = (p.state & linkPresent) != 0;
    return element ("tr", number + element ("td", canIdHex (p.canId))
                              + numberCell (kilograms (p.controlMass)) + numberCell (kilograms (p.allowedDeviation))
                              + element ("td", history::yesNoText ((p.state & onDuty) != 0))
                              + element ("td", linked ? "есть" : "нет")
                              + calibrationCell ((p.state & zeroCalibration) != 0, calibrations.zero[index])
                              + calibrationCell ((p.state & spanCalibration) != 0, calibrations.span[index])
                              + numberCell (linked ? kilograms (p.currentMass) : dash)
                              + numberCell (linked ? degrees (p.temperature) : dash));
}

// Every cell of the image gets a row, empty ones included, so the numbers run on without gaps. The
// index is used for the arrays in `calibrations` as well, so those must be at least platformCount
// long.
std::string platformsTable (const configuration_t& image, const Calibrations& calibrations)
{
    std::string rows;
    for (std::size_t i = 0; i < platformCount; ++i)
        rows += platformRow (image.platforms[i], i, calibrations) + "\n";
    return element ("table",
                    headRow ({ "ВП", "CAN id", "Контрольная масса, кг", "Допустимое отклонение, кг", "Дежурный режим", "Связь",
                               "Калибровка нуля", "Калибровка диапазона", "Текущая масса, кг", "Температура, °C" })
                        + "\n" + element ("tbody", "\n" + rows),
                    "class=\"grid platforms\" id=\"platforms\"")
         + "\n";
}

std::string terminalSection (const std::optional<configuration_t>& image, const Calibrations& calibrations)
{
    std::string content = element ("h2", "Состояние ТМ") + "\n";
    // Without an image the whole section is this one sentence. The confirmed calibrations are then
    // not shown either, since they stand in the cells of the platforms table.
    if (! image)
        return content + element ("p", "Образы от ТМ не получены: состояние ТМ неизвестно.", "id=\"no-image\"") + "\n";
    // Testing for empty after escaping is sound: escaping makes a text longer or leaves its length
    // of characters, but does not empty it.
    const std::string version = escaped (terminalVersionString (*image));
    content += factsTable ({ { "Версия ПО ТМ", version.empty() ? dash : version },
                             { "Часы ТМ", history::clockText (clockOf (*image)) } },
                           "class=\"facts\" id=\"terminal\"");
    return content + element ("h3", "Весовые площадки") + "\n" + platformsTable (*image, calibrations);
}

// An empty end means the period is open on that side, as readHistoryFacts leaves it when the
// filter has no such day. Both empty gives the title for all time.
std::string periodTitle (const std::string& from, const std::string& to)
{
    if (from.empty() && to.empty())
        return "Изменения за всё время";
    if (to.empty())
        return "Изменения за период с " + escaped (from);
    if (from.empty())
        return "Изменения за период по " + escaped (to);
    return "Изменения за период " + escaped (from) + " — " + escaped (to);
}

using ValueKey = std::pair<int, std::string>; // platform, field
// What the terminal is known to hold, from the report's earlier changes: what it
// reported, else what was last sent to it.
using KnownValues = std::map<ValueKey, std::string>;

// Platform 0 marks a value that belongs to no single platform, so it gets no prefix. The result is
// plain text, escaped later by linesCell.
std::string valuePrefix (int platform)
{
    return platform != 0 ? history::platformLabel (platform) + ": " : "";
}

// "01–08, 12" of ascending platform numbers.
std::string platformRanges (const std::vector<int>& platforms)
{
    // Grows a run while the next number is exactly one higher, then starts again after it. For 1
    // to 8 and 12 the first run ends at index 7 and the next starts at index 8. The numbers must
    // be ascending and without repeats: 3, 3 would come out as "03, 03". No numbers give an empty
    // text.
    std::string text;
    for (std::size_t i = 0; i < platforms.size();)
    {
        std::size_t last = i;
        while (last + 1 < platforms.size() && platforms[last + 1] == platforms[last] + 1)
            ++last;
        text += (text.empty() ? "" : ", ") + history::twoDigits (platforms[i])
              + (last > i ? "–" + history::twoDigits (platforms[last]) : "");
        i = last + 1;
    }
    return text;
}

// The lines of one change: each value it set, old → new where the old one is known.
struct ChangeLines
{
    std::vector<std::string> lines;
    std::vector<int> platforms;  // of the lines, ascending
    // changeRow uses these to cut what the terminal reported down to the fields whose change is
    // listed.
    std::set<ValueKey> keys;     // of the lines
    std::vector<int> emptyCells; // written empty where nothing was known of them
};

// `known` must be the state before this entry. The lines returned are plain text. A command other
// than a table write lists every value it sent, even one equal to the old; a table write lists
// only what differs, since it sends every cell's fields whether they changed or not.
ChangeLines changeLinesOf (const history::Entry& e, const KnownValues& known)
{
    // A copy, so the caller's picture stays as it was. The entry's own "before" goes on top
    // because it was taken for this very command, and so outranks what earlier rows left.
    KnownValues old = known;
    for (const auto& value : e.before)
        old[{ value.platform, value.name }] = value.text;

    const bool tableWrite = e.command == "WritePlatform";
    ChangeLines shown;
    std::set<int> platforms;
    // Walks the sent values in runs of one platform. This relies on the entry keeping a platform's
    // values next to each other; a platform split in two would be judged as two cells.
    for (auto first = e.sent.begin(); first != e.sent.end();)
    {
        // The values of one platform (one cell of a table write) stand together.
        auto end = std::find_if (first, e.sent.end(), [&] (const history::Value& v) { return v.platform != first->platform; });
        const bool anyKnown = std::any_of (first, end, [&] (const history::Value& v) { return old.count ({ v.platform, v.name }) != 0; });
        // A CAN id of 0 is what marks a cell as empty, the same test platformRow makes on the
        // image.
        const bool empty = std::any_of (first, end, [] (const history::Value& v) { return v.name == "canId" && v.raw == 0; });
        // An empty cell of which nothing was known is only noted by number. If an old value is
        // known, say a CAN id that is now cleared, the fields are listed below, so that removing a
        // platform shows as old → new.
        if (tableWrite && empty && ! anyKnown)
        {
            shown.emptyCells.push_back (first->platform);
            first = end;
            continue;
        }
        for (auto v = first; v != end; ++v)
        {
            // The comparison is made on the texts the reader sees, not on raw values. A field with
            // no known old value is listed without an arrow.
            const auto was = old.find ({ v->platform, v->name });
            if (tableWrite && was != old.end() && was->second == v->text)
                continue; // a cell's field the write left as it was
            shown.lines.push_back (valuePrefix (v->platform) + history::fieldTitle (v->name) + " "
                                   + (was != old.end() ? was->second + " → " : "") + v->text);
            shown.keys.insert ({ v->platform, v->name });
            if (v->platform != 0)
                platforms.insert (v->platform);
        }
        first = end;
    }
    // The set gives the numbers ascending and once each, as platformRanges needs them.
    shown.platforms.assign (platforms.begin(), platforms.end());
    return shown;
}

// Takes one record into the running picture. The order is what counts, since later writes win:
// before, then sent, then reported. With 20 before, 25 sent and 20 reported the picture ends at
// 20, so the next change is shown as starting from 20.
void learn (KnownValues& known, const history::FileContents::Record& record)
{
    for (const auto& value : record.entry.before)
        known[{ value.platform, value.name }] = value.text;
    // What reached the terminal is the base of the next change even unconfirmed:
    // with the exchange off no image confirms a write, and the next write of the
    // table is then read against the one before it.
    if (history::outcomeOf (record) != history::Outcome::notSent)
        for (const auto& value : record.entry.sent)
            known[{ value.platform, value.name }] = value.text;
    // The terminal's own report goes last and overrides what was sent. An entry with no completion
    // leaves the sent values standing.
    if (record.completion)
        for (const auto& value : record.completion->reported)
            known[{ value.platform, value.name }] = value.text;
}

// The one place where the lines of a change are escaped: callers pass plain text, one div is made
// per line, and no lines give a dash, so the cell is not blank.
std::string linesCell (const std::vector<std::string>& lines)
{
    if (lines.empty())
        return element ("td", dash);
    std::string divs;
    for (const auto& line : lines)
        divs += element ("div", escaped (line));
    return element ("td", divs);
}

// One text per value, by handing valuesText a list of one. `only` limits the lines to the platform
// and field pairs it holds; null lets all through.
std::vector<std::string> valueLines (const std::vector<history::Value>& values, const std::set<ValueKey>* only = nullptr)
{
    std::vector<std::string> lines;
    for (const auto& value : values)
        if (only == nullptr || only->count ({ value.platform, value.name }) != 0)
            lines.push_back (history::valuesText ({ value }));
    return lines;
}

// `known` is the picture before this record, so the caller must learn the record after its row is
// made. Otherwise the values just sent would appear as the old ones.
std::string changeRow (const history::FileContents::Record& record, const KnownValues& known)
{
    const history::Entry& e = record.entry;
    const history::Outcome outcome = history::outcomeOf (record);
    // The key in the class name has to match the key outcomeStyle writes its rule for, or the cell
    // loses its colours.
    const std::string outcomeClass = std::string ("class=\"outcome outcome-") + history::outcomeKey (outcome) + "\"";
    const bool tableWrite = e.command == "WritePlatform";
    const ChangeLines shown = changeLinesOf (e, known);

    std::vector<std::string> lines = shown.lines;
    // Cells written empty share one line: 9 to 32 become "пустые ячейки: 09–32" and not 24 lines.
    if (! shown.emptyCells.empty())
        lines.push_back ("пустые ячейки: " + platformRanges (shown.emptyCells));
    // With no values sent there is no old → new to show, so the values held before the command are
    // listed instead.
    if (e.sent.empty())
        for (const auto& line : valueLines (e.before))
            lines.push_back ("было: " + line);
    // Checked after the empty cells are added, so it appears only when the write differed in
    // nothing known and had no such cells.
    if (tableWrite && lines.empty())
        lines.push_back ("без изменений");

    std::vector<int> platforms = e.platforms;
    // For a table write the column names the platforms with lines and the cells written empty, not
    // all that the command covered. The second list is appended behind the first, hence the sort
    // before platformRanges.
    if (tableWrite)
    {
        platforms = shown.platforms;
        platforms.insert (platforms.end(), shown.emptyCells.begin(), shown.emptyCells.end());
        std::sort (platforms.begin(), platforms.end());
    }
    const std::string platformsShown = tableWrite ? (platforms.empty() ? dash : platformRanges (platforms)) : history::platformsText (e);
    // For a table write the report is cut to the fields listed as changed, or one edited mass
    // would bring the fields of the whole table with it. No completion yet means no lines, and so
    // a dash.
    const auto reported = record.completion ? valueLines (record.completion->reported, tableWrite ? &shown.keys : nullptr)
                                            : std::vector<std::string> {};
    // Seven cells, in the order of the titles in changesSection and of the column widths the style
    // sets by position. A new column has to be added in all three places.
    return element ("tr", element ("td", escaped (history::entryTimeText (e.time)), "class=\"time\"")
                              + element ("td", escaped (history::commandTitle (e.command))) + element ("td", platformsShown)
                              + linesCell (lines) + element ("td", escaped (history::outcomeTextOf (record)), outcomeClass.c_str())
                              + linesCell (reported)
                              + element ("td", shownOr (e.account, dash) + element ("div", roleText (e.admin), "class=\"role\"")));
}

// Every file and line of the period that could not be read, so that the reader
// knows the changes listed may not be all.
std::string unreadSection (const Facts& facts)
{
    std::string items;
    for (const auto& file : facts.unreadFiles)
        items += element ("li", "не прочитан файл " + escaped (file)) + "\n";
    for (const auto& line : facts.damagedLinesNamed)
        items += element ("li", "повреждена строка " + escaped (line)) + "\n";
    // The list of named lines may be shorter than the count: 25 damaged and 20 named leaves "5"
    // here. The test also keeps the unsigned subtraction from wrapping round.
    if (facts.damagedLines > facts.damagedLinesNamed.size())
        items += element ("li", "и ещё повреждённых строк: " + std::to_string (facts.damagedLines - facts.damagedLinesNamed.size())) + "\n";
    return element ("p", "История за период прочитана не полностью:", "id=\"unread-title\"") + "\n"
         + element ("ul", "\n" + items, "id=\"unread\"") + "\n";
}

std::string changesSection (const Facts& facts)
{
    std::string content = element ("h2", periodTitle (facts.periodFrom, facts.periodTo), "id=\"changes-title\"") + "\n";
    // Decides what an empty list may claim: that the period had no changes is said only when every
    // file and line of it was read. Otherwise the sentence speaks of the part that was read.
    const bool readWhole = facts.unreadFiles.empty() && facts.damagedLines == 0;
    if (! readWhole)
        content += unreadSection (facts);
    if (facts.changes.empty())
        return content
             + (readWhole ? element ("p", "За период изменений нет.", "id=\"no-changes\"")
                          : element ("p", "В прочитанной части истории изменений за период нет.", "id=\"no-changes-read\""))
             + "\n";
    std::string rows;
    KnownValues known;
    // The records must come oldest first. Each row is made against `known` and only then learned,
    // so a mass set to 20 and later to 25 shows 20 as the old value in the second row even where
    // the entry has no "before".
    for (const auto& record : facts.changes)
    {
        rows += changeRow (record, known) + "\n";
        learn (known, record);
    }
    return content
         + element ("table",
                    headRow ({ "Время", "Команда", "ВП", "Изменения: было → стало", "Результат", "ТМ сообщил", "Кто" }) + "\n"
                        + element ("tbody", "\n" + rows),
                    "class=\"grid changes\" id=\"changes\"")
         + "\n";
}

// The engineer's name, when typed, stands on the name line of "Наладку выполнил".
std::string signatureRows (const char* role, const std::string& name = {})
{
    // Both rows have four columns: the role and three lines to write on, then the hints under
    // those lines. An empty name leaves its line blank to be filled in by hand.
    const std::string line = element ("td", "", "class=\"line\"");
    return element ("tr", element ("th", role) + element ("td", escaped (name), "class=\"line\"") + line + line) + "\n"
         + element ("tr", element ("td", "") + element ("td", "фамилия, инициалы") + element ("td", "подпись") + element ("td", "дата"),
                    "class=\"hint\"")
         + "\n";
}

std::string signaturesSection (const Parties& parties)
{
    return element ("table", element ("tbody", "\n" + signatureRows ("Наладку выполнил", parties.engineer) + signatureRows ("Принял")),
                    "class=\"signatures\" id=\"signatures\"")
         + "\n";
}

// A4 with the margins of a printed form; on screen the same sheet, for the eye.
// Colours are kept when printing: the outcome is read from them at a glance.
const char* const style = R"(
@page { size: A4; margin: 15mm; }
* { -webkit-print-color-adjust: exact; print-color-adjust: exact; }
html { background: #ffffff; color: #000000; font-family: "DejaVu Sans", "Liberation Sans", Arial, sans-serif; font-size: 9pt; }
body { margin: 0; }
@media screen { body { box-sizing: border-box; width: 210mm; margin: 0 auto; padding: 15mm; } }
h1 { font-size: 16pt; margin: 0 0 3mm 0; }
h2 { font-size: 11.5pt; margin: 6mm 0 2mm 0; break-after: avoid; }
h3 { font-size: 10pt; margin: 4mm 0 1.5mm 0; break-after: avoid; }
p { margin: 1mm 0; }
table { border-collapse: collapse; }
table.facts th { font-weight: normal; color: #444444; text-align: left; padding: 0.4mm 4mm 0.4mm 0; vertical-align: top; width: 42mm; }
table.facts td { padding: 0.4mm 0; font-weight: bold; }
table.grid { width: 100%; font-size: 7.5pt; }
table.grid thead { display: table-header-group; }
table.grid tr { break-inside: avoid; page-break-inside: avoid; }
table.grid th { background: #e6e6e6; font-weight: bold; text-align: center; vertical-align: middle; }
table.grid th, table.grid td { border: 0.25mm solid #666666; padding: 0.5mm 1mm; vertical-align: top; }
table.grid td.number { text-align: right; white-space: nowrap; }
table.grid td.time { white-space: normal; }
table.platforms td { text-align: center; }
table.platforms tr.empty td { color: #9a9a9a; }
table.platforms tbody tr:nth-child(even) td { background: #f6f6f6; }
table.changes { font-size: 6.8pt; table-layout: fixed; }
table.changes th:nth-child(1) { width: 10%; }
table.changes th:nth-child(2) { width: 12.5%; }
table.changes th:nth-child(3) { width: 6.5%; }
table.changes th:nth-child(4) { width: 31%; }
table.changes th:nth-child(5) { width: 13.5%; }
table.changes th:nth-child(6) { width: 15%; }
table.changes th:nth-child(7) { width: 11.5%; }
.calibrated { font-size: 6.5pt; color: #555555; }
.role { color: #555555; }
td.outcome { font-weight: bold; }
#unread-title { font-weight: bold; color: #b71c1c; }
table.signatures { width: 100%; margin-top: 12mm; break-inside: avoid; page-break-inside: avoid; break-before: avoid; page-break-before: avoid; }
table.signatures th { text-align: left; font-weight: bold; width: 38mm; padding-top: 8mm; vertical-align: bottom; }
table.signatures td.line { border-bottom: 0.25mm solid #000000; padding-top: 8mm; }
table.signatures tr.hint td { font-size: 7pt; color: #555555; text-align: center; padding: 0.5mm 3mm 0 3mm; }
table.signatures td + td { padding-left: 4mm; }
)";

// Drops the alpha byte, which the six-digit CSS form has no room for: 0xffb71c1c becomes
// "#b71c1c". The mask holds the number to six digits, so with "#" and the terminator it fills the
// eight bytes exactly.
std::string cssColour (uint32_t argb)
{
    char text[8];
    std::snprintf (text, sizeof text, "#%06x", static_cast<unsigned> (argb & 0xffffffu));
    return text;
}

// Each outcome in the colours every other view of the history gives it.
std::string outcomeStyle()
{
    // One rule per look, so an outcome added to outcomeLooks gets its colours here without a
    // change to the style text.
    std::string rules;
    for (const auto& look : history::outcomeLooks())
        rules += std::string ("td.outcome-") + look.key + " { color: " + cssColour (look.colour) + "; background: "
               + cssColour (look.background) + "; }\n";
    return rules;
}
} // namespace

// Works from `facts` alone and gives the whole document as UTF-8 text; saving it is the caller's
// part. The creation time goes in the title when there is one.
std::string commissioningReportHtml (const Facts& facts)
{
    const std::string title = "Протокол наладки" + (facts.createdAt.empty() ? "" : " " + escaped (facts.createdAt));
    // The style text is not escaped. A strict XML parser reads the inside of a style element as
    // markup, so neither "<" nor "&" may be used in it.
    return "<!DOCTYPE html>\n<html lang=\"ru\">\n<head>\n<meta charset=\"utf-8\"/>\n" + element ("title", title) + "\n"
         + element ("style", style + outcomeStyle()) + "\n</head>\n<body>\n" + headingSection (facts) + terminalSection (facts.image, facts.calibrations)
         + changesSection (facts) + signaturesSection (facts.parties) + "</body>\n</html>\n";
}

// ---------------------------------------------------------------------------
// The parties, per site

Parties SiteMemory::partiesOf (const std::string& site) const
{
    // An empty site asks for the one remembered last. A site not found comes back with its name
    // alone: the customer and engineer of another site are not carried over.
    const auto found = sites.find (site.empty() ? lastSite : site);
    if (found != sites.end())
        return found->second;
    Parties fresh;
    fresh.site = site;
    return fresh;
}

// Stores or replaces the site's parties and moves the site to the end of `used`, which runs from
// the longest unused to the newest: A, B, C becomes B, C, A after A is remembered. Removing it
// first keeps it from standing there twice. Being last, it is the one keepNewest drops last.
void SiteMemory::remember (const Parties& parties)
{
    sites[parties.site] = parties;
    lastSite = parties.site;
    used.erase (std::remove (used.begin(), used.end(), parties.site), used.end());
    used.push_back (parties.site);
    keepNewest();
}

// Brings `sites` and `used` in line and cuts both to maxSites. Afterwards `used` names every kept
// site exactly once.
void SiteMemory::keepNewest()
{
    // A site `used` does not name (a file of an earlier version) counts as the longest unused.
    std::vector<std::string> order;
    for (const auto& entry : sites)
        if (std::find (used.begin(), used.end(), entry.first) == used.end())
            order.push_back (entry.first);
    // Names without a stored site fall out here, and of a repeated name the first place counts.
    for (const auto& site : used)
        if (sites.count (site) != 0 && std::find (order.begin(), order.end(), site) == order.end())
            order.push_back (site);
    // The comparison comes first because the sizes are unsigned: with fewer sites than maxSites
    // the plain difference would wrap to a huge number. With two too many, the first two of
    // `order` go.
    const auto dropped = order.size() > maxSites ? order.size() - maxSites : 0;
    for (std::size_t i = 0; i < dropped; ++i)
        sites.erase (order[i]);
    order.erase (order.begin(), order.begin() + static_cast<std::ptrdiff_t> (dropped));
    used = std::move (order);
}

namespace
{
// Shared by the writer and the parser, so both use the same keys. The keys are the file's format:
// renaming one makes the parser pass over that field in files already saved. The site is not
// listed, since it is the key each object stands under.
const std::pair<const char*, std::string Parties::*> partyFields[] = {
    { "customer", &Parties::customer },
    { "installation", &Parties::installation },
    { "terminalSerial", &Parties::terminalSerial },
    { "engineer", &Parties::engineer },
};
} // namespace

// The text parseSiteMemory reads back. The number under "v" has to stay the one the parser asks
// for, as it gives an empty memory for any other.
std::string siteMemoryText (const SiteMemory& memory)
{
    nlohmann::json sites = nlohmann::json::object();
    for (const auto& [site, parties] : memory.sites)
    {
        nlohmann::json fields = nlohmann::json::object();
        for (const auto& [key, member] : partyFields)
            fields[key] = parties.*member;
        sites[site] = std::move (fields);
    }
    // Typed texts are UTF-8; anything else would be written as U+FFFD, never refused.
    return nlohmann::json { { "v", 1 }, { "last", memory.lastSite }, { "used", memory.used }, { "sites", std::move (sites) } }.dump (
               2, ' ', false, nlohmann::json::error_handler_t::replace)
         + "\n";
}

SiteMemory parseSiteMemory (const std::string& text)
{
    // With exceptions off, broken JSON gives a discarded value that is no object, so it ends in
    // the empty memory returned below.
    const auto document = nlohmann::json::parse (text, nullptr, false);
    SiteMemory memory;
    // The order of the tests matters: `document` is const, and its operator[] must not be asked
    // for a key that is absent, so contains comes before it.
    if (! document.is_object() || document.value ("v", 0) != 1 || ! document.contains ("sites") || ! document["sites"].is_object())
        return memory;
    for (const auto& [site, fields] : document["sites"].items())
    {
        // A damaged site is passed over and the others are kept. In the same way, a field that is
        // absent or no string stays empty and does not cost the site.
        if (! fields.is_object())
            continue;
        Parties parties;
        parties.site = site;
        for (const auto& [key, member] : partyFields)
            if (const auto field = fields.find (key); field != fields.end() && field->is_string())
                parties.*member = field->get<std::string>();
        memory.sites[site] = std::move (parties);
    }
    if (const auto used = document.find ("used"); used != document.end() && used->is_array())
        for (const auto& site : *used)
            if (site.is_string())
                memory.used.push_back (site.get<std::string>());
    // Runs before "last" is read, so that a last site dropped here for want of room is not taken
    // up again and lastSite names a site that is held.
    memory.keepNewest();
    if (const auto last = document.find ("last"); last != document.end() && last->is_string() && memory.sites.count (last->get<std::string>()) != 0)
        memory.lastSite = last->get<std::string>();
    return memory;
}

// An empty path is a value the two functions below understand: loading from it gives an empty
// memory, and saving to it counts as done.
std::string siteMemoryPath (const std::string& settingsFolder)
{
    // No settings folder, no file: never one at the root of the drive.
    return settingsFolder.empty() ? std::string {} : zet::pathInFolder (settingsFolder, "report-sites.json");
}

SiteMemory loadSiteMemory (const std::string& path)
{
    // A file of the memory is a few KiB; anything far larger is no file of ours.
    constexpr std::size_t largest = std::size_t { 1 } << 20;
    const auto text = path.empty() ? std::nullopt : zet::readSmallFile (path, largest);
    // No path and no text from the file end the same way, in an empty memory, and the caller is
    // not told which it was.
    return text ? parseSiteMemory (*text) : SiteMemory {};
}

// Go by the return value. `failure` is set whenever a write was tried, on success too, and is left
// as it was when there is no path.
bool saveSiteMemory (const std::string& path, const SiteMemory& memory, std::string& failure)
{
    if (path.empty())
        return true; // nowhere to remember: the parties last for this run
    const auto replaced = zet::replaceSmallFile (path, siteMemoryText (memory));
    failure = zet::failureText (replaced);
    return replaced.ok();
}

// ---------------------------------------------------------------------------

Calibrations lastConfirmedCalibrations (const std::vector<history::FileContents::Record>& records)
{
    // Finds the newest by comparing times, so the records may come in any order. The command must
    // be confirmed: where the flag was set already, the outcome is "unchanged", which cannot show
    // that the terminal acted.
    Calibrations found;
    std::array<int64_t, 32> zeroAt {}, spanAt {};
    for (const auto& record : records)
    {
        const auto& e = record.entry;
        const bool zero = e.command == "CalibrateZero";
        if ((! zero && e.command != "CalibrateSpan") || history::outcomeOf (record) != history::Outcome::confirmed)
            continue;
        for (const int platform : e.platforms)
        {
            // The numbers come from stored records and index arrays of 32, so anything outside 1
            // to 32 is passed over. Platform 1 is index 0.
            if (platform < 1 || platform > 32)
                continue;
            const auto i = static_cast<std::size_t> (platform - 1);
            auto& at = zero ? zeroAt[i] : spanAt[i];
            auto& text = zero ? found.zero[i] : found.span[i];
            // An empty text means none found yet, so the first match is taken whatever its time.
            // Of two with the same time the one met first stays.
            if (text.empty() || e.timeMs > at)
            {
                at = e.timeMs;
                text = history::entryTimeText (e.time);
            }
        }
    }
    return found;
}
void readHistoryFacts (Facts& facts, const std::string& folder, const history::Filter& period)
{
    // Only the two days are taken over. Any other condition in `period`, such as a command, is
    // left out, as a report with changes missing would mislead.
    history::Filter days;
    days.from = period.from; // the report holds every change of the days chosen
    days.to = period.to;
    facts.periodFrom = days.from ? history::dayText (*days.from) : "";
    facts.periodTo = days.to ? history::dayText (*days.to) : "";
    // No limit on the number of records, so a long period is not cut short.
    auto read = history::browse (folder, days, std::numeric_limits<std::size_t>::max());
    // Turned round because changesSection has to meet the records oldest first to know the old
    // value of each change.
    std::reverse (read.records.begin(), read.records.end());
    facts.changes = std::move (read.records);
    facts.unreadFiles = std::move (read.unreadable);
    facts.damagedLines = read.damagedLines;
    facts.damagedLinesNamed = std::move (read.damaged);
    // The last confirmed calibrations of all time, not only of the days chosen.
    std::vector<history::FileContents::Record> calibrations;
    // A filter names one command, hence two searches. Only their records are used: the unread
    // files and damaged lines in `facts` stay those of the period, which is what the report's
    // warning speaks of.
    for (const char* command : { "CalibrateZero", "CalibrateSpan" })
    {
        history::Filter ofCommand;
        ofCommand.command = command;
        auto found = history::browse (folder, ofCommand, std::numeric_limits<std::size_t>::max()).records;
        // The second list simply follows the first, so the whole is not in order of time;
        // lastConfirmedCalibrations does not need it to be.
        calibrations.insert (calibrations.end(), std::make_move_iterator (found.begin()), std::make_move_iterator (found.end()));
    }
    facts.calibrations = lastConfirmedCalibrations (calibrations);
}
} // namespace report
