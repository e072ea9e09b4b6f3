/*
 * Holds the remembered values in memory and writes them through to their file. Both remember
 * methods go through change, which saves only real differences; folderFor and portToChooseAgain
 * check a stored value against the machine as it is now before giving it out.
 */
#include "app/RememberedSettings.h"

#include "app/LogBar.h"
#include "core/Utf8.h"
#include "platform/SettingsFolder.h"

#include <utility>

using zet::utf8;

RememberedSettings::RememberedSettings (std::string path) : filePath (std::move (path)), held (remembered::load (filePath)) {}

RememberedSettings& RememberedSettings::program()
{
    static RememberedSettings settings (remembered::fileIn (zet::userSettingsFolder()));
    return settings;
}

bool RememberedSettings::change (const std::function<void (remembered::Values&)>& edit)
{
    // The edit works on a copy, so that an edit that alters nothing is noticed and leaves the file
    // alone.
    auto changed = held;
    edit (changed);
    if (changed == held)
        return true;
    // Taken over before the save: after a failed write the new values still hold for this run.
    held = std::move (changed);
    std::string why;
    if (remembered::save (filePath, held, why))
        return true;
    showOnStatusBar (utf8 ("Не удалось запомнить порт, папки и окно до следующего запуска: ") + utf8 (why));
    return false;
}

juce::File RememberedSettings::folderFor (const std::string& kind, const juce::File& fallback) const
{
    const auto found = held.folders.find (kind);
    if (found == held.folders.end())
        return fallback;
    const juce::File folder (utf8 (found->second));
    return juce::File::isAbsolutePath (folder.getFullPathName()) && folder.isDirectory() ? folder : fallback;
}

void RememberedSettings::rememberFolder (const std::string& kind, const juce::File& chosenFile)
{
    // For /data/logs/a.csv this keeps /data/logs; a folder passed in would have its parent
    // remembered.
    const auto folder = chosenFile.getParentDirectory().getFullPathName().toStdString();
    change ([&] (remembered::Values& values) { values.folders[kind] = folder; });
}

uint16_t RememberedSettings::portToChooseAgain (const std::function<std::string (int)>& deviceOfPort) const
{
    // Without the check for an empty adapter, a port with no device would match it.
    if (! held.port || held.port->adapter.empty())
        return 0;
    return deviceOfPort (held.port->number) == held.port->adapter ? static_cast<uint16_t> (held.port->number) : 0;
}

void RememberedSettings::rememberPort (uint16_t number, const std::function<std::string (int)>& deviceOfPort)
{
    // Both early returns leave the port remembered earlier in place.
    if (number == 0)
        return;
    const auto adapter = deviceOfPort (number);
    if (adapter.empty())
        return; // nothing to know the adapter by next time
    change ([&] (remembered::Values& values) { values.port = remembered::Values::Port { number, adapter }; });
}
