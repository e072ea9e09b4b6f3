/*
 * Looks packet types up in one constant table, by type byte or by name, and answers yes-or-no
 * questions from the row found. The lookups return a pointer into the table, or null when no row
 * matches, and the predicates turn that null into false. Compile-time checks on the rows' order
 * and on the last row stop the build when a type is repeated, misplaced or left out. The table has
 * static storage and never changes, so a returned pointer stays good for the whole run.
 */
#include "wire/Commands.h"

#include "wire/ConfigurationLayout.h"
#include "wire/JournalLayout.h"

#include <algorithm>

namespace
{
// For WritePlatform, whose duty flag is the state to take. SetDuty's row has carriesDutyToLeave
// instead, because there the flag is the state being left.
constexpr uint16_t platformSettings = carriesCanId | carriesControlMass | carriesAllowedDeviation | carriesDuty;
constexpr uint16_t journalSettings = carriesJournalInterval | carriesJournalThreshold;

// type, name, frame title, history title,
// command, platform command, journal command, changes the terminal, carries, evidence, payload length
constexpr std::array<PacketInfo, packetTypeCount> table { {
    { SetJournalSettings, "SetJournalSettings", "Настройки журнала", "Настройки журнала",
      true, false, true, true, journalSettings, Evidence::carriedValues, commandBlockSize },
    { PollCan, "PollCan", "Опрос CAN", "Опрос CAN",
      true, false, false, true, 0, Evidence::platformsLinked, commandBlockSize },
    { SetControlMass, "SetControlMass", "Контрольная масса", "Контрольная масса",
      true, true, false, true, carriesControlMass, Evidence::carriedValues, commandBlockSize },
    { SetAllowedDeviation, "SetAllowedDeviation", "Допустимое отклонение", "Допустимое отклонение",
      true, true, false, true, carriesAllowedDeviation, Evidence::carriedValues, commandBlockSize },
    { SetDuty, "SetDuty", "Дежурство", "Дежурный режим",
      true, true, false, true, carriesDutyToLeave, Evidence::carriedValues, commandBlockSize },
    { CalibrateZero, "CalibrateZero", "Калибровка нуля", "Калибровка нуля",
      true, true, false, true, 0, Evidence::zeroCalibrated, commandBlockSize },
    { CalibrateSpan, "CalibrateSpan", "Калибровка диапазона", "Калибровка диапазона",
      true, true, false, true, carriesReferenceMass, Evidence::spanCalibrated, commandBlockSize },
    { SyncTime, "SyncTime", "Синхронизация часов", "Синхронизация времени",
      true, false, false, true, carriesClock, Evidence::carriedValues, commandBlockSize },
    { WritePlatform, "WritePlatform", "Запись ВП", "Запись таблицы в ТМ",
      true, true, false, true, platformSettings, Evidence::carriedValues, commandBlockSize },
    { ConfigurationImage, "ConfigurationImage", "Образ конфигурации", nullptr,
      false, false, false, false, carriesImage, Evidence::none, configurationImageSize },
    { SearchPlatforms, "SearchPlatforms", "Поиск ВП", "Поиск площадок",
      true, false, false, true, 0, Evidence::platformsFound, commandBlockSize },
    { ClearJournal, "ClearJournal", "Очистка журнала", "Очистка журнала",
      true, false, true, true, 0, Evidence::journalCleared, commandBlockSize },
    { ReadJournalRecord, "ReadJournalRecord", "Чтение записи журнала", nullptr,
      true, false, true, false, carriesRecordNumber, Evidence::none, commandBlockSize },
    { JournalRecord, "JournalRecord", "Запись журнала", nullptr,
      false, false, false, false, carriesJournalRecord, Evidence::none, journalRecordSize },
} };

constexpr bool inTypeOrder()
{
    // Starts at 1 so that a row before it exists. Equal numbers fail as well as falling ones,
    // while a gap passes: 1 is followed by 3.
    for (std::size_t i = 1; i < table.size(); ++i)
        if (table[i - 1].type >= table[i].type)
            return false;
    return true;
}
// A row missing from the initializer would leave a zeroed one at the end; its type 0 after a
// higher number fails here.
static_assert (inTypeOrder(), "the table goes by the types' numbers");
static_assert (table.back().type == JournalRecord, "the table holds every type");
} // namespace

const std::array<PacketInfo, packetTypeCount>& packetTypes()
{
    return table;
}

const PacketInfo* packetInfo (uint8_t type)
{
    // Searches by value because the type is not the index: no type has number 2, so
    // SetControlMass, number 3, sits at index 2.
    const auto found = std::find_if (table.begin(), table.end(), [type] (const PacketInfo& p) { return p.type == type; });
    return found != table.end() ? &*found : nullptr;
}

const PacketInfo* packetInfoNamed (const std::string& name)
{
    // The std::string on the left makes this compare characters, not pointers; the match is exact,
    // including case.
    const auto found = std::find_if (table.begin(), table.end(), [&name] (const PacketInfo& p) { return name == p.name; });
    return found != table.end() ? &*found : nullptr;
}

bool isCommandType (uint8_t type)
{
    const auto* info = packetInfo (type);
    return info != nullptr && info->command;
}

bool isPlatformCommand (uint8_t type)
{
    const auto* info = packetInfo (type);
    return info != nullptr && info->platformCommand;
}

bool changesTheTerminal (uint8_t type)
{
    // Narrower than isCommandType: ReadJournalRecord is a command but gives false here.
    const auto* info = packetInfo (type);
    return info != nullptr && info->changesTerminal;
}

bool carries (uint8_t type, carriedField field)
{
    // Tests the bits exactly as the row has them, so SetDuty gives false for carriesDuty and true
    // for carriesDutyToLeave.
    const auto* info = packetInfo (type);
    return info != nullptr && (info->carries & field) != 0;
}
