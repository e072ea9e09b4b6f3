#pragma once

#include "models/ControlModel.h"
#include "models/TableChanges.h"

class Settings;

// How the Control page's commands reach the terminal, for the page and for zet-cli
// alike, so that a change sent from the console is the same frames, the same
// backup and the same history entry as one sent with the button.

// Sends one command: its record in a command block with the computer's clock
// now. True when the frame was written.
bool sendCommand (Settings& session, const ControlModel::Command& command);

// Sends the commands of a click in their order, as one history entry when the
// outcome asks for it (the 32 frames of "Записать в ТМ"); returns how many were written.
int sendCommands (Settings& session, const ControlModel::ClickOutcome& outcome);

// What writing the table `toSend32` would change in the terminal's table, as its
// newest valid image shows it (unknown before the first).
TableChanges changesOfTableWrite (const Settings& session, const weightPlatformSettings_t* toSend32);

// Keeps the terminal's newest table as a backup (config/TableBackups' folder, a
// dated name) just before a write of the table; with mayWrite false the write
// must not go.
BackupBeforeWrite backUpBeforeTableWrite (Settings& session);
