#pragma once

#include "config/TableBackups.h"
#include "wire/ConfigurationLayout.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <string>
#include <vector>

// What a write of the platform table would change, and the tables the Control
// page's dialogs show: the change list before "Записать в ТМ", the comparison of
// "Сравнить…" and the list of backups of "Восстановить…". Pure: tables in, texts
// out. A table is 32 records, cell i at index i; nullptr where it is unknown (no
// image has come from the terminal yet).

// The fields of a record that a write of the table sets, in the order they are listed.
enum class TableField
{
    canId,
    controlMass,
    allowedDeviation,
    duty
};

// "CAN ID", "контрольная масса", … (the history's names of the fields).
std::string tableFieldTitle (TableField field);
// The field's value as the user reads it: "0x00000101", "20,000 кг", "да"; an empty
// cell's CAN id as "0x00000000 (пусто)".
std::string tableFieldText (TableField field, const weightPlatformSettings_t& record);

// One field of one platform, old value and new.
struct FieldChange
{
    int platform; // 1..32
    TableField field;
    std::string before; // as the terminal reported it; "неизвестно" when its table is unknown
    std::string after;  // as it will be sent
};

struct TableChanges
{
    bool terminalKnown = false;
    // With the terminal's table known: every field that differs. Unknown: every
    // field of the platforms in use of the table to send.
    std::vector<FieldChange> changes;
    int unchangedPlatforms = 0;     // of 32; 0 when the terminal's table is unknown
    int platformsInUse = 0;         // in the table to send
    bool emptiesEverything = false; // no platform stays, and the terminal had some (or its table is unknown)
};

TableChanges compareTables (const weightPlatformSettings_t* terminal32, const weightPlatformSettings_t* toSend32);

// A table as a dialog shows it: a title, lines above the list (the warnings
// first), the list's columns and rows, and the buttons.
struct TableView
{
    juce::String title;
    juce::StringArray lines;
    int warningLines = 0; // the first lines are warnings (shown in red)
    juce::StringArray columns;
    std::vector<juce::StringArray> rows;
    juce::String emptyListText;   // shown instead of an empty list
    juce::String confirmText;     // the confirming button; empty: the dialog only shows ("Закрыть")
    bool confirmNeedsRow = false; // the confirmation takes the chosen row
};

// The dialog before "Записать в ТМ": "Записать 32 площадки" or "Отмена".
TableView changesView (const TableChanges& changes);
// What the status bar says after the 32 frames: how many went, what changed, the backup.
juce::String tableWrittenText (const TableChanges& changes, int framesWritten, const juce::String& backupText);

// "Сравнить…": the page's table, the terminal's (nullptr: unknown) and a file's;
// only the platforms and fields where they differ.
TableView comparisonView (const weightPlatformSettings_t* page32, const weightPlatformSettings_t* terminal32,
                          const weightPlatformSettings_t* file32, const juce::String& filePath);

// "Восстановить…": the backups, newest first; the chosen row is the backup to load.
TableView backupsView (const std::vector<configfile::Backup>& backups, const juce::String& folder);

// The backup before a write of the table: the terminal's table (nullptr: unknown,
// nothing to keep) saved by configfile::writeBackup as "<stem>.wp" in `folder`.
struct BackupBeforeWrite
{
    bool mayWrite = false; // false: the backup failed and the table must not be written
    juce::String text;     // mayWrite: the backup's part of the status bar's line; else the whole line
};
BackupBeforeWrite backUpTerminalTable (const std::string& folder, const std::string& stem, const weightPlatformSettings_t* terminal32,
                                       const configfile::BackupFacts& facts);

// What the status bar says once a backup is in the table: its file and date, that
// the terminal still holds its own table, and that the exchange went off when it was on.
juce::String restoredText (const configfile::Backup& backup, bool exchangeSwitchedOff);
