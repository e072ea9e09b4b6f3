/*
 * Carries commands and table backups from the page or console to the session, taking the newest
 * valid image as the terminal's table. Before the first such image that table is passed on as
 * null.
 */
#include "models/TerminalWrites.h"

#include "config/TableBackups.h"
#include "link/Setting.h"
#include "platform/Calendar.h"
#include "wire/CommandBlock.h"
#include "wire/ImageFields.h"

#include <optional>

bool sendCommand (Settings& session, const ControlModel::Command& command)
{
    const auto block = buildCommandBlock (command.record, command.referenceMassGrams, localClockOf (juce::Time::getCurrentTime()));
    return session.sendControl (command.type, block.data(), static_cast<uint16_t> (block.size()));
}

int sendCommands (Settings& session, const ControlModel::ClickOutcome& outcome)
{
    // Lives until the function returns, so the whole loop runs inside the batch.
    std::optional<Settings::CommandBatch> oneHistoryEntry;
    if (outcome.oneHistoryEntry)
        oneHistoryEntry.emplace (session);
    int written = 0;
    // A failed command does not end the loop: one failure among 32 returns 31.
    for (const auto& command : outcome.commands)
        written += sendCommand (session, command) ? 1 : 0;
    return written;
}

TableChanges changesOfTableWrite (const Settings& session, const weightPlatformSettings_t* toSend32)
{
    const auto& shown = session.imageIntake.lastValid();
    return compareTables (shown ? shown->platforms : nullptr, toSend32);
}

BackupBeforeWrite backUpBeforeTableWrite (Settings& session)
{
    // Without a valid image the version stays empty and the table is null, which
    // backUpTerminalTable answers by allowing the write.
    const auto& terminal = session.imageIntake.lastValid();
    const configfile::BackupFacts facts { session.comPortNumber, session.chosenPortAdapter(),
                                          terminal ? terminalVersionText (*terminal) : std::string() };
    return backUpTerminalTable (configfile::defaultBackupFolder(), zet::exportFileStem (zet::localTimeNow()),
                                terminal ? terminal->platforms : nullptr, facts);
}
