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

// Holds our windows as an alert does, though it shows nothing. A desktop's own
// file dialog (zenity, kdialog) is another program: while it is open the message
// loop goes on and, without this, the main window would take clicks — another
// tab would destroy the page waiting for the dialog's answer, another button
// would open a second dialog. Only the windows' close buttons stay usable.
class WindowsHeld : public juce::Component
{
public:
    WindowsHeld() { enterModalState (false); }
    ~WindowsHeld() override { exitModalState (0); }

private:
    bool canModalEventBeSentToComponent (const juce::Component* target) override
    {
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* window = dynamic_cast<juce::DocumentWindow*> (desktop.getComponent (i)))
                if (auto* close = window->getCloseButton(); close != nullptr && (target == close || close->isParentOf (target)))
                    return true;
        return false;
    }
};

// Asks for a file; the empty file when the dialog was cancelled. The framework's
// own dialog is modal by itself. The desktop's dialog runs while our windows are
// held; when the program is asked to quit meanwhile, the wait ends at once, the
// dialog program is closed with the chooser, and the dialog counts as cancelled.
juce::File askForFile (const char* title, int flags)
{
    juce::FileChooser chooser (utf8 (title), juce::File::getCurrentWorkingDirectory(), filePattern);
    if (! juce::FileChooser::isPlatformDialogAvailable())
        return chooser.showDialog (flags, nullptr) ? chooser.getResult() : juce::File();

    const WindowsHeld held;
    bool answered = false;
    chooser.launchAsync (flags, [&answered] (const juce::FileChooser&) { answered = true; });
    while (! answered)
        if (! juce::MessageManager::getInstance()->runDispatchLoopUntil (20))
            break; // quitting
    return answered ? chooser.getResult() : juce::File();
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
    const auto file = askForFile ("Выберите файл для сохранения...", juce::FileBrowserComponent::saveMode
                                                                    | juce::FileBrowserComponent::canSelectFiles
                                                                    | juce::FileBrowserComponent::warnAboutOverwriting);
    if (file == juce::File())
        return;

    juce::String error;
    if (! saveSettingsTo (file, error))
        showFailure ("Ошибка записи файла", error);
}

bool Settings::loadSettings()
{
    const auto file = askForFile ("Выберите файл для загрузки...", juce::FileBrowserComponent::openMode
                                                                  | juce::FileBrowserComponent::canSelectFiles);
    if (file == juce::File())
        return false;

    juce::String error;
    if (loadSettingsFrom (file, error))
        return true;
    showFailure ("Ошибка чтения файла", error);
    return false;
}
