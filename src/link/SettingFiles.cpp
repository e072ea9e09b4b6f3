// The session's configuration operations: they join the records of `config`
// and the document `json` to the conversion and file I/O of config/ConfigFile,
// and ask the user through the prompts the application shell gave the session.
#include "link/Setting.h"

#include "config/ConfigFile.h"
#include "core/Utf8.h"

#include <algorithm>
#include <cstddef>
#include <utility>

using zet::utf8;

// Resets the 32 platform records of the held image: all bytes zero except the
// cell number, index + 1. The rest of the image is left as it is.
void Settings::defaultSettings()
{
    for (std::size_t i = 0; i < platformCount; ++i)
        config.platforms[i] = defaultPlatformRecord (i);
}

void Settings::binToJson()
{
    json = configfile::platformsToJson (config.platforms);
}

bool Settings::saveSettingsTo (const juce::File& file, juce::String& error)
{
    binToJson();
    return configfile::saveConfigurationFile (file, json, error);
}

bool Settings::loadSettingsFrom (const juce::File& file, juce::String& error)
{
    configfile::LoadedConfiguration loaded;
    if (! configfile::loadConfigurationFile (file, loaded, error))
        return false;
    json = std::move (loaded.document);
    std::copy (loaded.records.begin(), loaded.records.end(), config.platforms);
    return true;
}

juce::File withConfigurationExtension (const juce::File& file)
{
    // A name typed without an extension gets ".wp", so the file shows in the "*.wp" dialog.
    return file.getFileExtension().isEmpty() ? file.withFileExtension ("wp") : file;
}

bool Settings::saveSettings()
{
    if (prompts == nullptr)
        return false;
    const auto chosen = prompts->askForFile (utf8 ("Выберите файл для сохранения..."), SettingsPrompts::FileUse::save);
    if (chosen == juce::File())
        return false;

    const auto file = withConfigurationExtension (chosen);
    if (file != chosen && file.exists() && ! prompts->mayReplace (file))
        return false;
    juce::String error;
    if (saveSettingsTo (file, error))
    {
        settingsFile = file;
        prompts->tell (utf8 ("Настройки площадок записаны в файл ") + file.getFullPathName());
        return true;
    }
    prompts->tellFailure (utf8 ("Ошибка записи файла"), error);
    return false;
}

bool Settings::loadSettings()
{
    if (prompts == nullptr)
        return false;
    const auto file = prompts->askForFile (utf8 ("Выберите файл для загрузки..."), SettingsPrompts::FileUse::load);
    if (file == juce::File())
        return false;

    juce::String error;
    if (loadSettingsFrom (file, error))
    {
        settingsFile = file;
        prompts->tell (utf8 ("Настройки площадок загружены из файла ") + file.getFullPathName());
        return true;
    }
    prompts->tellFailure (utf8 ("Ошибка чтения файла"), error);
    return false;
}
