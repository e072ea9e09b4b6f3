#include "history/HistoryStore.h"

#include "core/FaultTexts.h"
#include "platform/AppendFile.h"
#include "platform/Calendar.h"
#include "platform/NewFile.h"
#include "platform/SettingsFolder.h"

#include <ctime>
#include <utility>

namespace history
{
Store::Store (std::string folder) : where (std::move (folder))
{
}

std::string Store::defaultFolder()
{
    return zet::pathInFolder (zet::userSettingsFolder(), "history");
}

bool Store::append (const Entry& entry)
{
    return appendLine (entry.timeMs, entryLine (entry));
}

bool Store::append (const Completion& completion, int64_t entryTimeMs)
{
    return appendLine (entryTimeMs, completionLine (completion));
}

std::string Store::fileFor (int64_t timeMs) const
{
    const LocalDate date = localDateOf (timeMs);
    return zet::pathInFolder (where, monthFileName (date.year, date.month));
}

bool Store::appendLine (int64_t timeMs, const std::string& line)
{
    zet::FileFault fault = zet::FileFault::none;
    int code = 0;
    if (! zet::makeFolders (where, fault, code))
    {
        error = "не удалось создать папку истории " + where + ": " + zet::fileFaultText (fault, code);
        return false;
    }
    const std::string path = fileFor (timeMs);
    if (! zet::appendToFile (path, line, fault, code))
    {
        error = "не удалось записать историю в " + path + ": " + zet::fileFaultText (fault, code);
        return false;
    }
    error.clear();
    return true;
}

LocalDate localDateOf (int64_t timeMs)
{
    // Whole seconds towards the past, so that the last millisecond before midnight stays on its day.
    const int64_t seconds = timeMs >= 0 ? timeMs / 1000 : -((-timeMs + 999) / 1000);
    const std::time_t instant = static_cast<std::time_t> (seconds);
    std::tm calendar {};
    if (! zet::localCalendar (instant, calendar))
        return {};
    return { calendar.tm_year + 1900, calendar.tm_mon + 1, calendar.tm_mday };
}
} // namespace history
