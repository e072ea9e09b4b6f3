#include "history/CommissioningReport.h"

#include "core/Utf8.h"
#include "history/CommandRecorder.h"
#include "core/DecimalText.h"
#include "history/HistoryTexts.h"
#include "wire/ImageFields.h"

#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <utility>

// The document is written in the XML form of HTML (every element closed, every
// attribute quoted, only the character references XML knows), so that a strict
// XML parser reads it as well as a browser: the tests check it both ways.

namespace report
{
namespace
{
const char* const dash = "—";

// What an HTML or XML parser takes as text. Control characters, UTF-16
// surrogates and the noncharacters are none, whatever bytes they came from.
bool isDocumentCharacter (juce::juce_wchar c)
{
    const auto code = static_cast<uint32_t> (c);
    if (code < 0x20 || (code >= 0x7F && code < 0xA0) || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
        return false;
    return (code & 0xFFFE) != 0xFFFE && ! (code >= 0xFDD0 && code <= 0xFDEF);
}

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

std::string escaped (const std::string& utf8Text)
{
    return escaped (zet::utf8 (utf8Text));
}

std::string shownOr (const std::string& text, const char* whenEmpty)
{
    return text.empty() ? whenEmpty : escaped (text);
}

// `attributes` is markup written here, never a text from outside.
std::string element (const char* name, const std::string& content, const char* attributes = "")
{
    return std::string ("<") + name + (*attributes != 0 ? " " : "") + attributes + ">" + content + "</" + name + ">";
}

std::string numberCell (const std::string& figure)
{
    return element ("td", figure, "class=\"number\"");
}

std::string kilograms (int32_t grams)
{
    return decimalCommaText (grams / 1000.0, 3).toStdString();
}

std::string degrees (int16_t tenths)
{
    return decimalCommaText (tenths / 10.0, 1).toStdString();
}

std::string twoDigits (std::size_t number)
{
    return juce::String (static_cast<int> (number)).paddedLeft ('0', 2).toStdString();
}

std::string comPortText (int comPort)
{
    return comPort != 0 ? "COM" + std::to_string (comPort) : "не выбран";
}

std::string roleText (bool admin)
{
    return admin ? "администратор" : "оператор";
}

std::string factsTable (const std::vector<std::pair<const char*, std::string>>& rows, const char* attributes)
{
    std::string body;
    for (const auto& [label, value] : rows)
        body += element ("tr", element ("th", label) + element ("td", value)) + "\n";
    return element ("table", element ("tbody", body), attributes) + "\n";
}

std::string headRow (const std::vector<const char*>& titles)
{
    std::string cells;
    for (const char* title : titles)
        cells += element ("th", title);
    return element ("thead", element ("tr", cells));
}

std::string headingSection (const Facts& facts)
{
    return element ("h1", "Протокол наладки") + "\n"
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
std::string platformRow (const weightPlatformSettings_t& p, std::size_t index)
{
    const std::string number = element ("td", twoDigits (index + 1));
    // A cell without a platform reports nothing: its zeros are no settings.
    if (p.canId == 0)
    {
        std::string dashes;
        for (int column = 0; column < 9; ++column)
            dashes += element ("td", dash);
        return element ("tr", number + dashes, "class=\"empty\"");
    }
    const bool linked = (p.state & linkPresent) != 0;
    return element ("tr", number + element ("td", canIdHex (p.canId))
                              + numberCell (kilograms (p.controlMass)) + numberCell (kilograms (p.allowedDeviation))
                              + element ("td", history::yesNoText ((p.state & onDuty) != 0))
                              + element ("td", linked ? "есть" : "нет")
                              + element ("td", history::yesNoText ((p.state & zeroCalibration) != 0))
                              + element ("td", history::yesNoText ((p.state & spanCalibration) != 0))
                              + numberCell (linked ? kilograms (p.currentMass) : dash)
                              + numberCell (linked ? degrees (p.temperature) : dash));
}

std::string platformsTable (const configuration_t& image)
{
    std::string rows;
    for (std::size_t i = 0; i < platformCount; ++i)
        rows += platformRow (image.platforms[i], i) + "\n";
    return element ("table",
                    headRow ({ "ВП", "CAN id", "Контрольная масса, кг", "Допустимое отклонение, кг", "Дежурный режим", "Связь",
                               "Калибровка нуля", "Калибровка диапазона", "Текущая масса, кг", "Температура, °C" })
                        + "\n" + element ("tbody", "\n" + rows),
                    "class=\"grid platforms\" id=\"platforms\"")
         + "\n";
}

std::string terminalSection (const std::optional<configuration_t>& image)
{
    std::string content = element ("h2", "Состояние ТМ") + "\n";
    if (! image)
        return content + element ("p", "Образы от ТМ не получены: состояние ТМ неизвестно.", "id=\"no-image\"") + "\n";
    const std::string version = escaped (terminalVersionString (*image));
    content += factsTable ({ { "Версия ПО ТМ", version.empty() ? dash : version },
                             { "Часы ТМ", history::clockText (clockOf (*image)) } },
                           "class=\"facts\" id=\"terminal\"");
    return content + element ("h3", "Весовые площадки") + "\n" + platformsTable (*image);
}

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

// A value a line: the values of a write of the table are read platform by platform.
std::string valuesCell (const std::vector<history::Value>& values)
{
    if (values.empty())
        return element ("td", dash);
    std::string lines;
    for (const auto& value : values)
        lines += element ("div", escaped (history::valuesText ({ value })));
    return element ("td", lines);
}

std::string changeRow (const history::FileContents::Record& record)
{
    const history::Entry& e = record.entry;
    const history::Outcome outcome = history::outcomeOf (record);
    const std::string outcomeClass = std::string ("class=\"outcome outcome-") + history::outcomeKey (outcome) + "\"";
    return element ("tr", element ("td", escaped (history::entryTimeText (e.time)), "class=\"time\"")
                              + element ("td", escaped (history::commandTitle (e.command)))
                              + element ("td", history::platformsText (e))
                              + valuesCell (e.sent) + valuesCell (e.before)
                              + element ("td", escaped (history::outcomeTextOf (record)), outcomeClass.c_str())
                              + valuesCell (record.completion ? record.completion->reported : std::vector<history::Value> {})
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
    if (facts.damagedLines > facts.damagedLinesNamed.size())
        items += element ("li", "и ещё повреждённых строк: " + std::to_string (facts.damagedLines - facts.damagedLinesNamed.size())) + "\n";
    return element ("p", "История за период прочитана не полностью:", "id=\"unread-title\"") + "\n"
         + element ("ul", "\n" + items, "id=\"unread\"") + "\n";
}

std::string changesSection (const Facts& facts)
{
    std::string content = element ("h2", periodTitle (facts.periodFrom, facts.periodTo), "id=\"changes-title\"") + "\n";
    const bool readWhole = facts.unreadFiles.empty() && facts.damagedLines == 0;
    if (! readWhole)
        content += unreadSection (facts);
    if (facts.changes.empty())
        return content
             + (readWhole ? element ("p", "За период изменений нет.", "id=\"no-changes\"")
                          : element ("p", "В прочитанной части истории изменений за период нет.", "id=\"no-changes-read\""))
             + "\n";
    std::string rows;
    for (const auto& record : facts.changes)
        rows += changeRow (record) + "\n";
    return content
         + element ("table",
                    headRow ({ "Время", "Команда", "ВП", "Отправлено", "До отправки", "Результат", "ТМ сообщил", "Кто" }) + "\n"
                        + element ("tbody", "\n" + rows),
                    "class=\"grid changes\" id=\"changes\"")
         + "\n";
}

std::string signatureRows (const char* role)
{
    const std::string line = element ("td", "", "class=\"line\"");
    return element ("tr", element ("th", role) + line + line + line) + "\n"
         + element ("tr", element ("td", "") + element ("td", "фамилия, инициалы") + element ("td", "подпись") + element ("td", "дата"),
                    "class=\"hint\"")
         + "\n";
}

std::string signaturesSection()
{
    return element ("table", element ("tbody", "\n" + signatureRows ("Наладку выполнил") + signatureRows ("Принял")),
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
table.facts th { font-weight: normal; color: #444444; text-align: left; padding: 0.4mm 4mm 0.4mm 0; vertical-align: top; }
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
table.changes th:nth-child(3) { width: 5.5%; }
table.changes th:nth-child(4), table.changes th:nth-child(5), table.changes th:nth-child(7) { width: 15.5%; }
table.changes th:nth-child(6) { width: 13.5%; }
table.changes th:nth-child(8) { width: 12%; }
.role { color: #555555; }
td.outcome { font-weight: bold; }
#unread-title { font-weight: bold; color: #b71c1c; }
table.signatures { width: 100%; margin-top: 12mm; break-inside: avoid; page-break-inside: avoid; }
table.signatures th { text-align: left; font-weight: bold; width: 38mm; padding-top: 8mm; vertical-align: bottom; }
table.signatures td.line { border-bottom: 0.25mm solid #000000; padding-top: 8mm; }
table.signatures tr.hint td { font-size: 7pt; color: #555555; text-align: center; padding: 0.5mm 3mm 0 3mm; }
table.signatures td + td { padding-left: 4mm; }
)";

std::string cssColour (uint32_t argb)
{
    char text[8];
    std::snprintf (text, sizeof text, "#%06x", static_cast<unsigned> (argb & 0xffffffu));
    return text;
}

// Each outcome in the colours every other view of the history gives it.
std::string outcomeStyle()
{
    std::string rules;
    for (const auto& look : history::outcomeLooks())
        rules += std::string ("td.outcome-") + look.key + " { color: " + cssColour (look.colour) + "; background: "
               + cssColour (look.background) + "; }\n";
    return rules;
}
} // namespace

std::string commissioningReportHtml (const Facts& facts)
{
    const std::string title = "Протокол наладки" + (facts.createdAt.empty() ? "" : " " + escaped (facts.createdAt));
    return "<!DOCTYPE html>\n<html lang=\"ru\">\n<head>\n<meta charset=\"utf-8\"/>\n" + element ("title", title) + "\n"
         + element ("style", style + outcomeStyle()) + "\n</head>\n<body>\n" + headingSection (facts) + terminalSection (facts.image)
         + changesSection (facts) + signaturesSection() + "</body>\n</html>\n";
}
} // namespace report
