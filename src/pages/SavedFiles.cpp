/*
 * Saves a document under the dated export name and reports the outcome on the status bar. The
 * whole-bytes form passes its data as a single piece to the piecewise form, so both share one
 * path: create the file, let the caller write through a callback, finish it, then show a message.
 * The path comes back only after finishing succeeded.
 */
#include "pages/SavedFiles.h"

#include "app/LogBar.h"
#include "core/FaultTexts.h"
#include "core/Utf8.h"
#include "journal/JournalText.h"
#include "platform/FilesFolder.h"
#include "platform/NewFile.h"

using zet::utf8;

std::string filesFolderFor (const juce::File& chosenFolder)
{
    return chosenFolder == juce::File() ? zet::userFilesFolder() : chosenFolder.getFullPathName().toStdString();
}

std::optional<std::string> saveDatedFileInPieces (const juce::File& chosenFolder, const std::string& extension,
                                                  const std::function<bool (const std::function<bool (const std::string&)>&)>& writePieces,
                                                  const juce::String& savedText, const juce::String& note)
{
    auto file = zet::NewFile::create (filesFolderFor (chosenFolder), exportFileStem (localTimeNow()), extension);
    const auto write = [&file] (const std::string& piece) { return file.write (piece); };
    // The checks stop at the first failure: nothing is written to a file that did not open, and a
    // file with a failed piece is never finished. The writer refers to the local file, so it must
    // not be kept after `writePieces` returns.
    if (! file.isOpen() || ! writePieces (write) || ! file.finish())
    {
        showOnStatusBar (utf8 ("Не удалось записать файл ") + utf8 (file.path()) + ": " + utf8 (zet::failureText (file))
                         + (note.isEmpty() ? juce::String() : ". " + note));
        return std::nullopt;
    }
    // With a note the path is quoted, so that the message log's link ends with it.
    showOnStatusBar (note.isEmpty() ? savedText + utf8 (file.path()) : savedText + "\"" + utf8 (file.path()) + "\". " + note);
    return file.path();
}

std::optional<std::string> saveDatedFile (const juce::File& chosenFolder, const std::string& extension, const std::string& bytes,
                                          const juce::String& savedText, const juce::String& note)
{
    return saveDatedFileInPieces (
        chosenFolder, extension, [&bytes] (const auto& write) { return write (bytes); }, savedText, note);
}
