#pragma once

// The history as people read it: the commands' and fields' names in Russian,
// times and days as "02.01.2027 07:30:00", and the details of one entry. Shared
// by the history page and the commissioning report.

#include "history/History.h"

#include <optional>
#include <string>
#include <vector>

namespace history
{
// "Контрольная масса", "Запись таблицы в ТМ", …; the stored name itself for one it does not know.
std::string commandTitle (const std::string& command);
// "контрольная масса", "дежурный режим", …; the key itself for one it does not know.
std::string fieldTitle (const std::string& name);

// The commands the history keeps, in the order the page's filter offers them.
const std::vector<std::string>& commandNames();

// "02.01.2027".
std::string dayText (const LocalDate& day);
// A day typed as "02.01.2027" (also "2.1.2027"; spaces around allowed). An empty
// text is no bound (true, nothing); a text that is no real day gives false.
bool parseDayText (const std::string& text, std::optional<LocalDate>& day);
// What the status bar says of a day the parser refused, with an example of one.
std::string badDayText();

// The entry's local time as "02.01.2027 07:30:00" (its own `time` text, from the computer that sent it).
std::string entryTimeText (const std::string& isoTime);

// "07" of 7: a platform's number, or a day's or an hour's, as people read it.
std::string twoDigits (int value);
// "ВП 07".
std::string platformLabel (int platform);

// "07, 12".
std::string platformsText (const std::vector<int>& platforms);
// The platforms of an entry: platformsText, "все" for a command of the whole
// terminal, and "нет" for a platform command that names none (a write of the
// table that changes nothing).
std::string platformsText (const Entry& entry);
// "ВП 07: контрольная масса 20,000 кг; ВП 12: …" (a terminal field without "ВП").
std::string valuesText (const std::vector<Value>& values);

// Every fact of a record, a line each.
std::string detailsText (const FileContents::Record& record);

// The outcome of a record: its completion's, or pending without one.
Outcome outcomeOf (const FileContents::Record& record);
// Its text: outcomeText, and for a partly sent entry "отправлено частично: 5 из 32,
// не отправлены ВП 06, 07, …" (the platforms when the line names them).
std::string outcomeTextOf (const FileContents::Record& record);
std::string outcomeTextOf (const Completion& completion);
} // namespace history
