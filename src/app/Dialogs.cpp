#include "app/Dialogs.h"

#include "app/Theme.h"
#include "app/LogBar.h"
#include "app/RememberedSettings.h"
#include "core/Utf8.h"
#include "platform/Calendar.h"
#include "platform/FilesFolder.h"

#include <cmath>

using zet::utf8;

bool Alert (const juce::String& title, const juce::String& message)
{
    juce::AlertWindow window (title, message, juce::MessageBoxIconType::WarningIcon);
    window.addButton (utf8 ("Применить!"), 1, juce::KeyPress (juce::KeyPress::returnKey));
    window.addButton (utf8 ("Отмена"), 0, juce::KeyPress (juce::KeyPress::escapeKey));
    return window.runModalLoop() == 1;
}

bool askToClose (const juce::StringArray& losses)
{
    juce::AlertWindow window (utf8 ("Закрыть программу?"),
                              losses.joinIntoString ("\n") + "\n\n" + utf8 ("Закрыть программу всё равно?"),
                              juce::MessageBoxIconType::QuestionIcon);
    window.addButton (utf8 ("Закрыть"), 1, juce::KeyPress (juce::KeyPress::returnKey));
    window.addButton (utf8 ("Отмена"), 0, juce::KeyPress (juce::KeyPress::escapeKey));
    return window.runModalLoop() == 1;
}

bool confirmCommand (const juce::String& title, const juce::String& text, const juce::String& warning,
                     const juce::String& confirmButton)
{
    // The text as the alert's text block, which a reader of the window (a screen
    // reader, a test) finds as its own component.
    juce::AlertWindow window (title, {}, juce::MessageBoxIconType::WarningIcon);
    window.addTextBlock (text);
    juce::Label warningLabel ({}, warning);
    warningLabel.setComponentID (warningId);
    if (warning.isNotEmpty())
    {
        // As wide as the alert's text and as high as the warning's lines at that width.
        constexpr int width = 420;
        const juce::Font face = theme::font (15.0f).boldened();
        juce::AttributedString measured;
        measured.append (warning, face);
        juce::TextLayout layout;
        layout.createLayout (measured, static_cast<float> (width));
        warningLabel.setFont (face);
        warningLabel.setColour (juce::Label::textColourId, juce::Colours::red);
        warningLabel.setBorderSize ({});
        warningLabel.setSize (width, static_cast<int> (std::ceil (layout.getHeight())) + 4);
        window.addCustomComponent (&warningLabel);
    }
    window.addButton (confirmButton, 1, juce::KeyPress (juce::KeyPress::returnKey));
    window.addButton (utf8 ("Отмена"), 0, juce::KeyPress (juce::KeyPress::escapeKey));
    return window.runModalLoop() == 1;
}

namespace
{
const char* const filePattern = "*.wp";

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

int chooserFlags (SettingsPrompts::FileUse use)
{
    using Browser = juce::FileBrowserComponent;
    return use == SettingsPrompts::FileUse::save ? Browser::saveMode | Browser::canSelectFiles | Browser::warnAboutOverwriting
                                                 : Browser::openMode | Browser::canSelectFiles;
}

// The framework's own dialog is modal by itself. The desktop's dialog runs while
// our windows are held; when the program is asked to quit meanwhile, the wait ends
// at once, the dialog program is closed with the chooser, and the dialog counts as cancelled.
// It starts where a dialog for the same files was last left (remembered between
// runs), else in the user's files folder; a save proposes `proposedName` there.
juce::File chooseFile (const juce::String& title, int flags, const juce::String& pattern, const juce::String& proposedName = {})
{
    auto& kept = RememberedSettings::program();
    const auto kind = pattern.toStdString();
    const auto folder = kept.folderFor (kind, juce::File (utf8 (zet::userFilesFolder())));
    juce::FileChooser chooser (title, proposedName.isEmpty() ? folder : folder.getChildFile (proposedName), pattern);
    juce::File chosen;
    if (! juce::FileChooser::isPlatformDialogAvailable())
        chosen = chooser.showDialog (flags, nullptr) ? chooser.getResult() : juce::File();
    else
    {
        const WindowsHeld held;
        bool answered = false;
        chooser.launchAsync (flags, [&answered] (const juce::FileChooser&) { answered = true; });
        while (! answered)
            if (! juce::MessageManager::getInstance()->runDispatchLoopUntil (20))
                break; // quitting
        chosen = answered ? chooser.getResult() : juce::File();
    }
    if (chosen != juce::File())
        kept.rememberFolder (kind, chosen);
    return chosen;
}

class DesktopPrompts : public SettingsPrompts
{
public:
    juce::File askForFile (const juce::String& title, FileUse use) override
    {
        // A save proposes a dated name of its own, as the journal's files have.
        const auto proposed = use == FileUse::save ? juce::String (zet::exportFileStem (zet::localTimeNow())) + ".wp" : juce::String();
        return chooseFile (title, chooserFlags (use), filePattern, proposed);
    }

    void tell (const juce::String& message) override { showOnStatusBar (message); }

    bool mayReplace (const juce::File& file) override
    {
        return Alert (utf8 ("Файл уже существует"), utf8 ("Заменить файл ") + file.getFullPathName() + "?");
    }

    void tellFailure (const juce::String& title, const juce::String& message) override
    {
        juce::AlertWindow::showMessageBox (juce::MessageBoxIconType::WarningIcon, title, message);
    }
};
} // namespace

juce::File askForFileToOpen (const juce::String& title, const juce::String& pattern)
{
    return chooseFile (title, juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles, pattern);
}

SettingsPrompts& desktopPrompts()
{
    static DesktopPrompts prompts;
    return prompts;
}
