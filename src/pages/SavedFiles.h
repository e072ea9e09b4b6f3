#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <optional>
#include <string>

// How a page saves a document of its own (a picture, a table, frames, a report):
// a new file with the dated name of every export, in the chosen folder or the
// user's files folder, written whole or removed, and the status bar names the
// file with its full path or says why it could not be written.

// The folder a save goes to: `chosenFolder`, or the user's files folder when none was chosen.
std::string filesFolderFor (const juce::File& chosenFolder);

// Writes `bytes` into a new "<date>_<time><extension>" in the folder. On success the
// status bar shows `savedText` followed by the path, and the path is returned; on
// failure it shows "Не удалось записать файл <path>: <why>" and nothing is returned.
// A `note` (something else the save's message must not hide) follows either message,
// after the path in quotes.
std::optional<std::string> saveDatedFile (const juce::File& chosenFolder, const std::string& extension, const std::string& bytes,
                                          const juce::String& savedText, const juce::String& note = {});

// The same for a document written in pieces: `writePieces` is given a writer and
// returns false when one of its writes failed.
std::optional<std::string> saveDatedFileInPieces (const juce::File& chosenFolder, const std::string& extension,
                                                  const std::function<bool (const std::function<bool (const std::string&)>&)>& writePieces,
                                                  const juce::String& savedText, const juce::String& note = {});
