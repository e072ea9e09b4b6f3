#pragma once

#include "wire/ConfigurationLayout.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// The backups of the terminal's platform table: before every write of the table
// the table its last valid image reported is kept as a .wp file of its own, in the
// folder "backups" of the settings folder, so a slip can be undone.
//   - The file is an ordinary .wp file (ConfigFile's text of the 32 records), named
//     by the time it was made, "YYYY-MM-DD_hh-mm-ss.wp" (numbered on, "_2", when
//     the name is taken), created exclusively without following a link, every
//     write checked and synced (platform/NewFile).
//   - What the restore list shows beyond the table — the COM port, its adapter and
//     the terminal's version — a .wp file has no place for, so each backup adds a
//     line to the folder's index, "index.jsonl" (platform/AppendFile: whole lines,
//     never rewritten). The date comes from the file's name and the platforms in
//     use from the file itself: the file is the truth of its table, and a backup
//     whose index line was lost is still listed and can still be restored.
namespace configfile
{
// What the index keeps of a backup.
struct BackupFacts
{
    int comPort = 0;             // 0: no port chosen
    std::string adapter;         // the adapter behind the port, "" when unknown
    std::string terminalVersion; // as the image reported it
};

// <settings folder>/backups; "" when there is no settings folder.
std::string defaultBackupFolder();

struct BackupWritten
{
    bool written = false;   // the .wp file is whole on the disk
    std::string path;       // its full path (the name it failed on when not written)
    std::string reason;     // why it was not written, in Russian
    std::string indexFault; // why the index line could not be added ("" when it was)
};

// Writes the records as a new "<stem>.wp" in `folder` (made when missing) and adds
// its line to the index. `stem` is the dated name without its extension.
BackupWritten writeBackup (const std::string& folder, const std::string& stem, const weightPlatformSettings_t* records32,
                           const BackupFacts& facts);

// A backup as the restore list shows it.
struct Backup
{
    std::string path;                  // full path
    std::string dateText;              // "04.01.2027 10:44:19", from the file's name
    std::optional<BackupFacts> facts;  // from the index; nothing when its line is missing
    std::optional<int> platformsInUse; // from the file; nothing when it cannot be read
};

// The dated .wp files of the folder (regular files only, not links), newest first, at
// most maxBackupsListed of them.
constexpr std::size_t maxBackupsListed = 200;
std::vector<Backup> listBackups (const std::string& folder);

// The records whose cell holds a platform (CAN id not 0).
int platformsInUse (const weightPlatformSettings_t* records32);
} // namespace configfile
