#pragma once

#include "link/Setting.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The modal confirmation of the pages: a warning with the buttons "Применить!"
// (Return) and "Отмена" (Escape); true when the operator applies.
bool Alert (const juce::String& title, const juce::String& message);

// Before the program closes with work that closing would lose (one line each):
// "Закрыть" (Return) closes, "Отмена" (Escape) keeps the program open; true to close.
bool askToClose (const juce::StringArray& losses);

// Asks for an existing file to open, starting in the user's files folder, with the
// dialog the session's prompts use; the empty file when the user cancelled.
juce::File askForFileToOpen (const juce::String& title, const juce::String& pattern);

// The session's prompts on this desktop: its file dialog (the framework's own, or
// the desktop's, zenity or kdialog, while our windows are held) and a warning box.
SettingsPrompts& desktopPrompts();
