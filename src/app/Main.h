#pragma once

#include "config/AccessCode.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class MainAppWindow;

class weightPlatformApp : public juce::JUCEApplication
{
public:
    weightPlatformApp();
    ~weightPlatformApp() override;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override;
    void anotherInstanceStarted (const juce::String& commandLine) override;
    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void systemRequestedQuit() override;

    static juce::String applicationName();
    static juce::String applicationVersion();
    static juce::String applicationTitle(); // name and version joined by one space
    // The X11 window class of every window, as StartupWMClass in the desktop entry
    // (packaging/ru.zet.configurator.desktop) names it.
    static constexpr const char* desktopWindowClass = "zet-configurator";

    // How often the windows draw what was repainted: nothing in them changes more
    // than ten times a second, and a window left open for a shift should not wake
    // the program a hundred times a second for nothing.
    static constexpr double windowRefreshRateHz = 30.0;

    std::unique_ptr<MainAppWindow> mainWindow;
};

// The administrator prompt, shown modally before the main window: true when the
// whole entered text is the access code. No setting means no code matches.
bool reqPrivilegies();
bool reqPrivilegies (const adminaccess::AccessCodeLocations& where);

// The same prompt, telling a wrong code from a cancelled one: a confirmed text that
// is not the code is wrong; "Отмена", Escape or an empty field confirmed enter no code.
enum class AccessAnswer
{
    cancelled,
    rightCode,
    wrongCode
};
AccessAnswer askForAccessCode (const adminaccess::AccessCodeLocations& where);
// What the status bar says after a wrong code, at start-up and later.
juce::String wrongAccessCodeMessage();

// Tests get hold of the dialog while its modal loop runs (to type and press a button).
extern std::function<void (juce::AlertWindow&)> onAccessDialogShown;
