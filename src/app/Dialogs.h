#pragma once

#include "link/Setting.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The modal confirmation of the pages: a warning with the buttons "Применить!"
// (Return) and "Отмена" (Escape); true when the operator applies.
bool Alert (const juce::String& title, const juce::String& message);

// Before the program closes with work that closing would lose (one line each):
// "Закрыть" (Return) closes, "Отмена" (Escape) keeps the program open; true to close.
bool askToClose (const juce::StringArray& losses);

// The modal confirmation of a command that acts at once: `text` says what will
// happen, `warning` (when not empty) is shown below it in red, and the confirming
// button names the action (Return presses it; "Отмена" and Escape send nothing).
// True when the user confirms. The warning is the dialog's label whose component ID
// is warningId (a custom component's name would be drawn above it as a caption).
bool confirmCommand (const juce::String& title, const juce::String& text, const juce::String& warning,
                     const juce::String& confirmButton);
inline constexpr const char* warningId = "warning";

// Asks for an existing file to open, starting in the user's files folder, with the
// dialog the session's prompts use; the empty file when the user cancelled.
juce::File askForFileToOpen (const juce::String& title, const juce::String& pattern);

// The session's prompts on this desktop: its file dialog (the framework's own, or
// the desktop's, zenity or kdialog, while our windows are held) and a warning box.
SettingsPrompts& desktopPrompts();
