/*
 * Turns stored history records into Russian text for display, and a typed day back into a date.
 * detailsText is the widest path: it passes one record through the title lookups and the time,
 * platform, value and outcome texts, and joins the results into labelled lines. Lookups fall back
 * to the stored name, so an unfamiliar command or field still shows. The static tables are built
 * on first use and only read afterwards.
 */
#include "history/HistoryTexts.h"

#include "platform/Calendar.h"
#include "wire/Commands.h"

#include <algorithm>
#include <cstdio>
#include <map>

namespace history
{
std::string twoDigits (int value)
{
    return (value < 10 ? "0" : "") + std::to_string (value);
}

std::string platformLabel (int platform)
{
    return "ВП " + twoDigits (platform);
}

namespace
{
std::string trimmed (const std::string& text)
{
    const auto first = text.find_first_not_of (" \t");
    // Blank text has to leave here, since substr throws when asked to start at npos.
    if (first == std::string::npos)
        return {};
    return text.substr (first, text.find_last_not_of (" \t") - first + 1);
}

// Digits only, 1..maxDigits of them.
bool readNumber (const std::string& text, std::size_t maxDigits, int& value)
{
    // The length limit also keeps value from overflowing: callers ask for at most 4 digits, so
    // 9999 is the ceiling.
    if (text.empty() || text.size() > maxDigits)
        return false;
    // value is overwritten even when the read fails later: "1x" leaves 1 in it, so it means
    // something only after true.
    value = 0;
    for (const char c : text)
    {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    return true;
}
} // namespace

std::string commandTitle (const std::string& command)
{
    const auto* info = packetInfoNamed (command);
    // Two cases fall back to the stored name: a command the packet table lacks, and one it holds
    // without a history title.
    return info != nullptr && info->historyTitle != nullptr ? info->historyTitle : command;
}

const std::vector<std::string>& commandNames()
{
    // The platforms' commands as the Control page's buttons go, then the terminal's own.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> kept;
        for (const packetType type : { SetControlMass, SetAllowedDeviation, SetDuty, CalibrateZero, CalibrateSpan, SyncTime,
                                       WritePlatform, SetJournalSettings, ClearJournal, SearchPlatforms, PollCan })
            kept.push_back (packetInfo (type)->name);
        return kept;
    }();
    return names;
}

std::string fieldTitle (const std::string& name)
{
    static const std::map<std::string, std::string> titles {
        { "controlMass", "контрольная масса" },
        { "allowedDeviation", "допустимое отклонение" },
        { "onDuty", "дежурный режим" },
        { "canId", "CAN ID" },
        { "zeroCalibrated", "калибровка нуля" },
        { "spanCalibrated", "калибровка диапазона" },
        { "referenceMass", "масса груза" },
        { "currentMass", "текущая масса" },
        { "clock", "часы ТМ" },
        { "journalInterval", "интервал журнала" },
        { "journalThreshold", "порог массы журнала" },
        { "journalRecordCount", "записей в журнале" },
        { "linkedPlatforms", "площадок на связи" },
        { "foundPlatforms", "площадок найдено" }, // of entries kept before searches were told by their links
        { "linked", "связь" },
    };
    const auto found = titles.find (name);
    return found != titles.end() ? found->second : name;
}

std::string dayText (const LocalDate& day)
{
    return twoDigits (day.day) + "." + twoDigits (day.month) + "." + std::to_string (day.year);
}

bool parseDayText (const std::string& text, std::optional<LocalDate>& day)
{
    const std::string t = trimmed (text);
    if (t.empty())
    {
        // Success with no day: the caller needs the return value to tell this from a refused text,
        // which leaves day as it was.
        day.reset();
        return true;
    }
    const auto firstDot = t.find ('.');
    const auto secondDot = firstDot == std::string::npos ? std::string::npos : t.find ('.', firstDot + 1);
    // A third dot passes this test but lands in the year part, where readNumber refuses it.
    if (secondDot == std::string::npos)
        return false;
    LocalDate parsed;
    // For "2.1.2027" the dots are at 1 and 3, so the month is one character from 2 and the year
    // has 8 - 3 - 1 = 4 characters. The last test is needed because readNumber takes shorter
    // numbers too: "2.1.27" would otherwise give the year 27.
    if (! readNumber (t.substr (0, firstDot), 2, parsed.day) || ! readNumber (t.substr (firstDot + 1, secondDot - firstDot - 1), 2, parsed.month)
        || ! readNumber (t.substr (secondDot + 1), 4, parsed.year) || t.size() - secondDot - 1 != 4)
        return false;
    // Digits alone do not make a day: 31.02.2027 gets this far and is turned down by the calendar
    // check.
    if (parsed.year < 1970 || ! zet::isCivilDate (parsed.year, parsed.month, parsed.day))
        return false;
    day = parsed;
    return true;
}

std::string badDayText()
{
    return "Дата: введите день в виде 31.12.2026 или оставьте поле пустым";
}

// Only the length and three separators are checked; a text that fails them comes back unchanged,
// so it is still shown.
std::string entryTimeText (const std::string& isoTime)
{
    // "2027-01-02T07:30:00.123+03:00"
    if (isoTime.size() < 19 || isoTime[4] != '-' || isoTime[7] != '-' || isoTime[10] != 'T')
        return isoTime;
    return isoTime.substr (8, 2) + "." + isoTime.substr (5, 2) + "." + isoTime.substr (0, 4) + " " + isoTime.substr (11, 8);
}

namespace
{
// ", UTC+03:00" for "…T07:30:15.250+03:00" or "…T07:30:15+03:00", ", UTC+00:00" for one
// ending in "Z"; nothing when the time names no offset.
std::string utcOffsetText (const std::string& isoTime)
{
    if (isoTime.size() < 19 || isoTime[10] != 'T')
        return {};
    // With ".250" the loop moves at from 19 to 23, the sign of the offset; without a fraction it
    // stays at 19.
    std::size_t at = 19; // after the seconds
    if (at < isoTime.size() && isoTime[at] == '.')
        for (++at; at < isoTime.size() && isoTime[at] >= '0' && isoTime[at] <= '9'; ++at)
        {
        }
    const auto offset = isoTime.substr (at);
    if (offset == "Z")
        return ", UTC+00:00";
    // The length is tested first, so offset[3] is read only when there are six characters.
    const bool digits = offset.size() == 6 && offset[3] == ':'
                     && std::all_of (offset.begin() + 1, offset.end(), [] (char c) { return c == ':' || (c >= '0' && c <= '9'); });
    return digits && (offset[0] == '+' || offset[0] == '-') ? ", UTC" + offset : std::string {};
}
} // namespace

std::string platformsText (const std::vector<int>& platforms)
{
    std::string text;
    for (const int platform : platforms)
        text += (text.empty() ? "" : ", ") + twoDigits (platform);
    return text;
}

std::string platformsText (const Entry& entry)
{
    if (! entry.platforms.empty())
        return platformsText (entry.platforms);
    const auto* info = packetInfoNamed (entry.command);
    // A command unknown to the packet table is shown as one for the whole terminal.
    return info != nullptr && info->platformCommand ? "нет" : "все";
}

std::string valuesText (const std::vector<Value>& values)
{
    std::string text;
    for (const auto& value : values)
    {
        if (! text.empty())
            text += "; ";
        // Platform 0 marks a field of the terminal itself, which gets no prefix.
        if (value.platform != 0)
            text += "ВП " + twoDigits (value.platform) + ": ";
        text += fieldTitle (value.name) + " " + value.text;
    }
    return text;
}

Outcome outcomeOf (const FileContents::Record& record)
{
    return record.completion ? record.completion->outcome : Outcome::pending;
}

std::string outcomeTextOf (const Completion& completion)
{
    std::string text = outcomeText (completion.outcome);
    // Frame counts are told only for a partial send; any other outcome is its plain text.
    if (completion.outcome != Outcome::partlySent)
        return text;
    text += ": " + std::to_string (completion.framesSent) + " из " + std::to_string (completion.framesTotal);
    if (! completion.platformsNotSent.empty())
        text += ", не отправлены ВП " + platformsText (completion.platformsNotSent);
    return text;
}

std::string outcomeTextOf (const FileContents::Record& record)
{
    return record.completion ? outcomeTextOf (*record.completion) : outcomeText (Outcome::pending);
}

std::string detailsText (const FileContents::Record& record)
{
    const Entry& e = record.entry;
    std::string text;
    // An empty value drops its whole line, so the calls below pass their texts without checking
    // them first.
    const auto line = [&text] (const std::string& label, const std::string& value) {
        if (! value.empty())
            text += label + ": " + value + "\n";
    };
    line ("Команда", commandTitle (e.command));
    line ("Время", entryTimeText (e.time) + utcOffsetText (e.time));
    line ("Площадки", platformsText (e));
    line ("Отправлено", valuesText (e.sent));
    line ("До отправки ТМ сообщал", valuesText (e.before));
    line ("Результат", outcomeTextOf (record));
    if (record.completion)
    {
        line ("Решено", entryTimeText (record.completion->time));
        line ("ТМ сообщил", valuesText (record.completion->reported));
    }
    line ("Пользователь", e.account + (e.admin ? " (администратор)" : " (оператор)"));
    line ("Компьютер", e.computer);
    line ("Программа", e.program); // the configurator's own entries name none
    // Port 0 stands for no port chosen, and then the device is not shown even if the entry names
    // one.
    line ("Порт", e.comPort != 0 ? "COM" + std::to_string (e.comPort) + (e.device.empty() ? "" : " — " + e.device) : "не выбран");
    line ("Версия ПО ТМ", e.terminalVersion);
    line ("Запись", e.id);
    return text;
}
} // namespace history
