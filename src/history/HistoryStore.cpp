#include "history/HistoryStore.h"

#include "core/FaultTexts.h"
#include "platform/AppendFile.h"
#include "platform/Calendar.h"
#include "platform/NewFile.h"
#include "platform/SettingsFolder.h"

#include <ctime>
#include <filesystem>
#include <system_error>
#include <utility>

namespace history
{
const char* const noFolderText = "папка истории не определена: система не назвала папку настроек пользователя";

Store::Store (std::string folder, std::uintmax_t partBound) : where (std::move (folder)), bound (partBound)
{
}

std::string Store::defaultFolder()
{
    const std::string settings = zet::userSettingsFolder();
    // Never a folder "history" at the root of the drive or in the working folder.
    return settings.empty() ? settings : zet::pathInFolder (settings, "history");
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
    const auto partPath = [&] (int part) { return zet::pathInFolder (where, monthFileName (date.year, date.month, part)); };
    // The newest part: the last of the numbers that follow each other from 1.
    int part = 1;
    std::error_code failure;
    while (std::filesystem::exists (std::filesystem::u8path (partPath (part + 1)), failure))
        ++part;
    const auto size = std::filesystem::file_size (std::filesystem::u8path (partPath (part)), failure);
    // A part that is not there (or not a file) stays the one to write: the append says what is wrong with it.
    return partPath (! failure && size >= bound ? part + 1 : part);
}

bool Store::appendLine (int64_t timeMs, const std::string& line)
{
    if (where.empty())
    {
        error = noFolderText;
        return false;
    }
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
