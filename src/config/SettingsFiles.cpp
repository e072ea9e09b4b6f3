// The session's configuration-file operations: thin wrappers that join the
// records of `config`, the document `json` and the file dialogs to the
// conversion and file I/O of config/ConfigFile.
#include "config/ConfigFile.h"
#include "link/Setting.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>

namespace
{
const char* const filePattern = "*.wp";

juce::String utf8 (const char* text) { return juce::String (juce::CharPointer_UTF8 (text)); }

void showFailure (const char* title, const juce::String& message)
{
    juce::AlertWindow::showMessageBox (juce::MessageBoxIconType::WarningIcon, utf8 (title), message);
}
} // namespace

void Settings::binToJson()
{
    json = configfile::platformsToJson (config.platforms);
}

bool Settings::saveSettingsTo (const juce::File& file, juce::String& error)
{
    binToJson();
    juce::String reason;
    if (configfile::writeFileReplacing (file, configfile::documentText (json), reason))
        return true;
    error = configfile::saveFailureMessage (file, reason);
    return false;
}

bool Settings::loadSettingsFrom (const juce::File& file, juce::String& error)
{
    std::string text;
    configfile::LoadedConfiguration loaded;
    juce::String reason;
    if (! configfile::readFileText (file, text, reason) || ! configfile::parseConfigurationText (text, loaded, reason))
    {
        error = configfile::loadFailureMessage (file, reason);
        return false;
    }

    json = std::move (loaded.document);
    std::copy (loaded.records.begin(), loaded.records.end(), config.platforms);
    return true;
}

void Settings::saveSettings()
{
    juce::FileChooser chooser (utf8 ("Выберите файл для сохранения..."), juce::File::getCurrentWorkingDirectory(), filePattern);
    if (! chooser.browseForFileToSave (true))
        return;

    juce::String error;
    if (! saveSettingsTo (chooser.getResult(), error))
        showFailure ("Ошибка записи файла", error);
}

bool Settings::loadSettings()
{
    juce::FileChooser chooser (utf8 ("Выберите файл для загрузки..."), juce::File::getCurrentWorkingDirectory(), filePattern);
    if (! chooser.browseForFileToOpen())
        return false;

    juce::String error;
    if (loadSettingsFrom (chooser.getResult(), error))
        return true;
    showFailure ("Ошибка чтения файла", error);
    return false;
}
