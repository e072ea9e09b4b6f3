/*
 * Compares platform tables cell by cell and turns the result into the texts and rows that the
 * dialogs and the status bar show. compareTables gathers the differences into a TableChanges,
 * which changesView presents before the write and tableWrittenText sums up after it;
 * comparisonView does its own three-way pass over the cells. Both passes judge fields through
 * sameField, so a field counts as different exactly when its displayed text differs. A null
 * terminal table means "unknown" throughout and selects other wording, while the table to send,
 * the page's table and the file's table are indexed without a check. The backup functions work
 * apart from the comparison and supply the text that tableWrittenText appends.
 */
#include "models/TableChanges.h"

#include "core/Utf8.h"
#include "history/CommandRecorder.h"
#include "history/HistoryTexts.h"
#include "wire/ImageFields.h"

#include <cstddef>

using zet::utf8;

namespace
{
// Drives each comparison and listing below, so its order is the order of the rows. A field missing
// here would be neither compared nor shown.
constexpr TableField allFields[] = { TableField::canId, TableField::controlMass, TableField::allowedDeviation, TableField::duty };

const char* const unknownText = "неизвестно";

// Compares the displayed texts, not the raw values: two values that print alike are equal, and of
// the state word nothing but the onDuty bit counts. A row can therefore never show the same text
// as old and new value.
bool sameField (TableField field, const weightPlatformSettings_t& a, const weightPlatformSettings_t& b)
{
    return tableFieldText (field, a) == tableFieldText (field, b);
}

// An empty cell stays empty whatever else its record holds: the terminal uses
// none of it (an erased cell keeps 0,1 kg allowed, the terminal's own empty ones 0).
bool bothEmpty (const weightPlatformSettings_t& a, const weightPlatformSettings_t& b)
{
    return a.canId == 0 && b.canId == 0;
}

bool samePlatform (const weightPlatformSettings_t& a, const weightPlatformSettings_t& b)
{
    // Must come before the field loop: two empty cells with different allowed deviations would
    // otherwise be reported as a change. When just one of them is empty, the loop finds the
    // differing CAN id.
    if (bothEmpty (a, b))
        return true;
    for (const auto field : allFields)
        if (! sameField (field, a, b))
            return false;
    return true;
}

juce::String platformText (int platform)
{
    return utf8 (history::twoDigits (platform));
}

juce::String tableUnknownText()
{
    return utf8 ("Таблица ТМ неизвестна: от ТМ ещё не пришло ни одного образа.");
}
} // namespace

std::string tableFieldTitle (TableField field)
{
    // Without a default case a compiler can warn about an enumerator that is not handled; the
    // empty string after the switch serves values outside the enumeration.
    switch (field)
    {
        case TableField::canId: return history::fieldTitle ("canId");
        case TableField::controlMass: return history::fieldTitle ("controlMass");
        case TableField::allowedDeviation: return history::fieldTitle ("allowedDeviation");
        case TableField::duty: return history::fieldTitle ("onDuty");
    }
    return {};
}

// Besides being shown, this text is the key sameField compares by. Changing its format or
// precision also changes which fields count as different.
std::string tableFieldText (TableField field, const weightPlatformSettings_t& record)
{
    switch (field)
    {
        case TableField::canId: return record.canId == 0 ? canIdHex (0) + " (пусто)" : canIdHex (record.canId);
        case TableField::controlMass: return history::kilogramsText (record.controlMass);
        case TableField::allowedDeviation: return history::kilogramsText (record.allowedDeviation);
        // Masks a single bit, so the other bits of the state neither show nor count as a change.
        case TableField::duty: return history::yesNoText ((record.state & onDuty) != 0);
    }
    return {};
}

TableChanges compareTables (const weightPlatformSettings_t* terminal, const weightPlatformSettings_t* toSend)
{
    TableChanges result;
    result.terminalKnown = terminal != nullptr;
    result.platformsInUse = configfile::platformsInUse (toSend);
    // The null test has to stay first, as it keeps the count from being asked of an unknown table.
    // An unknown table counts as having had platforms, so sending an empty table then still raises
    // the warning.
    const bool terminalHadSome = terminal == nullptr || configfile::platformsInUse (terminal) > 0;
    result.emptiesEverything = result.platformsInUse == 0 && terminalHadSome;

    for (std::size_t i = 0; i < platformCount; ++i)
    {
        const int platform = static_cast<int> (i + 1);
        if (terminal == nullptr)
        {
            // With nothing to compare against, the platforms in use are listed with their four
            // fields and "неизвестно" as the old value. Two platforms in use give eight rows;
            // empty cells give none, and unchangedPlatforms stays 0.
            if (toSend[i].canId != 0)
                for (const auto field : allFields)
                    result.changes.push_back ({ platform, field, unknownText, tableFieldText (field, toSend[i]) });
            continue;
        }
        if (samePlatform (terminal[i], toSend[i]))
        {
            ++result.unchangedPlatforms;
            continue;
        }
        // Reached only when samePlatform found a difference, so at least one row is added here.
        // With a known terminal table an empty list therefore means that all the cells are
        // unchanged.
        for (const auto field : allFields)
            if (! sameField (field, terminal[i], toSend[i]))
                result.changes.push_back ({ platform, field, tableFieldText (field, terminal[i]), tableFieldText (field, toSend[i]) });
    }
    return result;
}

TableView changesView (const TableChanges& changes)
{
    TableView view;
    view.title = utf8 (history::commandTitle ("WritePlatform"));
    if (changes.emptiesEverything)
        view.lines.add (utf8 ("Все площадки будут стёрты: после записи в ТМ не останется ни одной площадки."));
    if (! changes.terminalKnown)
        view.lines.add (tableUnknownText() + utf8 (" Сравнить не с чем, резервная копия не будет сделана."));
    // Has to be taken after the warnings and before the ordinary lines, because it marks the first
    // lines of the list as warnings. It is 0, 1 or 2 here.
    view.warningLines = view.lines.size();

    if (changes.terminalKnown)
    {
        view.lines.add (utf8 ("Без изменений площадок: ") + juce::String (changes.unchangedPlatforms) + utf8 (" из 32."));
        view.lines.add (utf8 ("Перед записью таблица ТМ будет сохранена в резервную копию."));
    }
    else
    {
        view.lines.add (utf8 ("Будут записаны площадок: ") + juce::String (changes.platformsInUse)
                        + utf8 (", остальные ячейки будут пустыми."));
    }

    view.columns = { utf8 ("ВП"), utf8 ("Поле"), utf8 ("Сейчас в ТМ"), utf8 ("Будет записано") };
    for (const auto& change : changes.changes)
        view.rows.push_back ({ platformText (change.platform), utf8 (tableFieldTitle (change.field)), utf8 (change.before),
                               utf8 (change.after) });
    // An empty list has two meanings: with a known terminal table nothing differs, with an unknown
    // one the table to send has no platform in use.
    view.emptyListText = changes.terminalKnown ? utf8 ("Изменений нет: таблица ТМ уже такая.")
                                               : utf8 ("Все ячейки будут пустыми.");
    view.confirmText = utf8 ("Записать 32 площадки");
    return view;
}

juce::String tableWrittenText (const TableChanges& changes, int framesWritten, const juce::String& backupText)
{
    const auto whole = static_cast<int> (platformCount);
    const juce::String sent = framesWritten == whole
                                ? utf8 ("В ТМ записаны 32 площадки")
                                : utf8 ("Запись в ТМ прервана: отправлено площадок ") + juce::String (framesWritten) + utf8 (" из 32");
    // The count of changed platforms is the remainder of the comparison: 29 unchanged of 32 gives
    // 3. Without a known terminal table that remainder would mean nothing, so the platforms in use
    // are named instead.
    const juce::String changed = changes.terminalKnown
                                   ? utf8 (", изменено площадок: ") + juce::String (whole - changes.unchangedPlatforms)
                                   : utf8 (", площадок в работе: ") + juce::String (changes.platformsInUse);
    return sent + changed + "; " + backupText;
}

TableView comparisonView (const weightPlatformSettings_t* page, const weightPlatformSettings_t* terminal,
                          const weightPlatformSettings_t* file, const juce::String& filePath)
{
    TableView view;
    view.title = utf8 ("Сравнение таблиц");
    if (terminal == nullptr)
        view.lines.add (tableUnknownText());
    view.warningLines = view.lines.size();
    view.lines.add (utf8 ("Файл: ") + filePath);

    int differing = 0;
    for (std::size_t i = 0; i < platformCount; ++i)
    {
        bool platformDiffers = false;
        // The cell is skipped as empty only if each known table has it empty. If the terminal
        // alone holds a platform there, the fields are compared one by one.
        const bool allEmpty = bothEmpty (page[i], file[i]) && (terminal == nullptr || terminal[i].canId == 0);
        for (const auto field : allFields)
        {
            // Comparing the page with the other two is enough: if both match the page, they also
            // match each other. An unknown terminal table takes no part in the decision and merely
            // shows as "неизвестно" in the row.
            const bool differs = ! allEmpty
                              && (! sameField (field, page[i], file[i]) || (terminal != nullptr && ! sameField (field, page[i], terminal[i])));
            if (! differs)
                continue;
            platformDiffers = true;
            view.rows.push_back ({ platformText (static_cast<int> (i + 1)), utf8 (tableFieldTitle (field)),
                                   utf8 (tableFieldText (field, page[i])),
                                   utf8 (terminal != nullptr ? tableFieldText (field, terminal[i]) : unknownText),
                                   utf8 (tableFieldText (field, file[i])) });
        }
        // Counts platforms, not rows: one platform with three differing fields adds three rows but
        // 1 here. The line with the total can therefore be added only after the loop.
        differing += platformDiffers ? 1 : 0;
    }
    view.lines.add (utf8 ("Различаются площадок: ") + juce::String (differing) + utf8 (" из 32."));
    view.columns = { utf8 ("ВП"), utf8 ("Поле"), utf8 ("На странице"), utf8 ("В ТМ"), utf8 ("В файле") };
    view.emptyListText = utf8 ("Таблицы совпадают.");
    return view;
}

TableView backupsView (const std::vector<configfile::Backup>& backups, const juce::String& folder)
{
    TableView view;
    view.title = utf8 ("Восстановление из резервной копии");
    view.lines.add (utf8 ("Папка резервных копий: ") + folder);
    view.lines.add (utf8 ("Выбранная копия загружается в таблицу страницы; в ТМ её записывает кнопка «Записать в ТМ»."));
    view.columns = { utf8 ("Дата"), utf8 ("COM-порт"), utf8 ("Адаптер"), utf8 ("Версия ТМ"), utf8 ("Площадок") };
    const auto orDash = [] (const std::string& text) { return text.empty() ? utf8 ("—") : utf8 (text); };
    // Rows keep the order of the vector, so a row's index is also the index of its backup.
    for (const auto& backup : backups)
    {
        const auto& facts = backup.facts;
        // The facts are optional, and a port number of 0 also shows as a dash. A missing platform
        // count is a separate case and reads as an unreadable file.
        view.rows.push_back ({ utf8 (backup.dateText),
                               facts && facts->comPort != 0 ? "COM" + juce::String (facts->comPort) : utf8 ("—"),
                               orDash (facts ? facts->adapter : ""), orDash (facts ? facts->terminalVersion : ""),
                               backup.platformsInUse ? juce::String (*backup.platformsInUse) : utf8 ("файл не читается") });
    }
    view.emptyListText = utf8 ("Резервных копий нет: копия делается перед каждой записью таблицы в ТМ.");
    view.confirmText = utf8 ("Загрузить в таблицу");
    view.confirmNeedsRow = true;
    return view;
}

BackupBeforeWrite backUpTerminalTable (const std::string& folder, const std::string& stem, const weightPlatformSettings_t* terminal,
                                       const configfile::BackupFacts& facts)
{
    // Having nothing to save does not block the write: mayWrite is true and the text says why
    // there is no backup.
    if (terminal == nullptr)
        return { true, utf8 ("резервная копия не сделана: таблица ТМ неизвестна") };
    const auto backup = configfile::writeBackup (folder, stem, terminal, facts);
    if (! backup.written)
        return { false, utf8 ("Запись в ТМ не выполнена: не удалось сохранить резервную копию таблицы ТМ в ") + utf8 (backup.path)
                            + ": " + utf8 (backup.reason) };
    juce::String text = utf8 ("резервная копия таблицы ТМ: ") + utf8 (backup.path);
    // A fault in the index alone still allows the write, since the backup itself was written. The
    // text starts in lower case because tableWrittenText puts it after a semicolon.
    if (! backup.indexFault.empty())
        text += utf8 (" (её строка не добавлена в указатель ") + utf8 (backup.indexFault) + ")";
    return { true, text };
}

juce::String restoredText (const configfile::Backup& backup, bool exchangeSwitchedOff)
{
    juce::String text = utf8 ("В таблицу загружена резервная копия от ") + utf8 (backup.dateText) + " (" + utf8 (backup.path)
                      + utf8 ("); в ТМ её запишет кнопка «Записать в ТМ»");
    if (exchangeSwitchedOff)
        text += utf8 ("; обмен с ТМ выключен, чтобы данные ТМ не заменили её");
    return text;
}
