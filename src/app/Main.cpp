#include "app/Main.h"

#include "app/Dialogs.h"
#include "app/LogBar.h"
#include "app/MainWindow.h"
#include "app/RepaintWithoutVBlank.h"
#include "core/ProgramVersion.h"
#include "core/Utf8.h"
#include "link/Setting.h"

#include <string>
#include <utility>

std::function<void (juce::AlertWindow&)> onAccessDialogShown;

using zet::utf8;

namespace
{
// Keyboard focus starts on a button, so typed digits would go nowhere until the
// field is clicked: the field takes the focus once the dialog's window has it.
// Under a window manager (openbox) the window gets the desktop's focus some time
// after it shows, and a grab made before that is lost: the framework then gives
// the focus to the dialog's first button. So the field asks again until it has
// held the focus once; from then on the focus is the user's to move.
class CodeFieldFocus : private juce::Timer
{
public:
    explicit CodeFieldFocus (juce::AlertWindow& window) : dialog (&window)
    {
        // At once as the dialog shows (on a bare X server that is all it takes, and
        // digits typed straight away go in), then again until it holds.
        juce::MessageManager::callAsync ([safeDialog = dialog] {
            if (safeDialog != nullptr && safeDialog->isShowing())
                if (auto* field = safeDialog->getTextEditor ("code"))
                    field->grabKeyboardFocus();
        });
        startTimer (retryMs);
    }

    static constexpr int retryMs = 20;
    static constexpr int triesAtMost = 250; // five seconds: a desktop that never gives the focus is not waited for

private:
    void timerCallback() override
    {
        auto* field = dialog != nullptr ? dialog->getTextEditor ("code") : nullptr;
        if (field == nullptr)
            return stopTimer();
        if (field->hasKeyboardFocus (false) || ++tries > triesAtMost)
        {
            stopTimer();
            if (onAccessDialogShown)
                onAccessDialogShown (*dialog);
            return;
        }
        if (dialog->isShowing())
            field->grabKeyboardFocus();
    }

    juce::Component::SafePointer<juce::AlertWindow> dialog;
    int tries = 0;
};
} // namespace

bool reqPrivilegies()
{
    return reqPrivilegies (adminaccess::defaultAccessCodeLocations());
}

bool reqPrivilegies (const adminaccess::AccessCodeLocations& where)
{
    return askForAccessCode (where) == AccessAnswer::rightCode;
}

AccessAnswer askForAccessCode (const adminaccess::AccessCodeLocations& where)
{
    auto window = std::make_unique<juce::AlertWindow> (utf8 ("Вход в конфигуратор ЗЕТ."),
                                                       utf8 ("Если вы Администратор, вы можете ввести свой код доступа."),
                                                       juce::MessageBoxIconType::WarningIcon,
                                                       nullptr);
    window->addTextEditor ("code", {}, utf8 ("Введите код доступа:"), true);
    window->addButton (utf8 ("Подтвердить"), 1, juce::KeyPress (juce::KeyPress::returnKey));
    window->addButton (utf8 ("Отмена"), 0, juce::KeyPress (juce::KeyPress::escapeKey));

    const CodeFieldFocus focus (*window);
    int result = 0;
    {
        const VerticalBlankWatch drawn (*window);
        result = window->runModalLoop();
    }
    if (result == 0)
        return AccessAnswer::cancelled;

    const std::string entered = window->getTextEditorContents ("code").toStdString();
    window.reset();
    if (adminaccess::accessCodeMatches (entered, adminaccess::readAccessCodeHash (where)))
        return AccessAnswer::rightCode;
    return entered.empty() ? AccessAnswer::cancelled : AccessAnswer::wrongCode;
}

juce::String wrongAccessCodeMessage()
{
    return utf8 ("Неверный код: режим оператора");
}

// ---------------------------------------------------------------------------

weightPlatformApp::weightPlatformApp() = default;
weightPlatformApp::~weightPlatformApp() = default;

juce::String weightPlatformApp::applicationName() { return utf8 ("Конфигуратор ЗЕТ"); }
juce::String weightPlatformApp::applicationVersion() { return zet::configuratorVersion; }
juce::String weightPlatformApp::applicationTitle() { return applicationName() + " " + applicationVersion(); }

// JUCE names the X11 window class (WM_CLASS) after the application, and a dock pairs a
// running window with its launcher through the desktop entry's StartupWMClass: on X11
// the application is known by the program's name. Elsewhere (Windows' screen readers
// announce it) it is the Russian name.
const juce::String weightPlatformApp::getApplicationName()
{
#if JUCE_LINUX || JUCE_BSD
    return desktopWindowClass;
#else
    return applicationName();
#endif
}
const juce::String weightPlatformApp::getApplicationVersion() { return applicationVersion(); }
bool weightPlatformApp::moreThanOneInstanceAllowed() { return true; }
void weightPlatformApp::anotherInstanceStarted (const juce::String&) {}

void weightPlatformApp::initialise (const juce::String&)
{
    juce::Desktop::getInstance().setOrientationsEnabled (juce::Desktop::allOrientations);
    useCyrillicCapableFonts (juce::LookAndFeel::getDefaultLookAndFeel());
    limitWindowRefreshRate (windowRefreshRateHz); // before the first window shows

    auto& session = *Settings::getInstance();
    session.prompts = &desktopPrompts();
    const auto access = askForAccessCode (adminaccess::defaultAccessCodeLocations());
    session.isAdmin = access == AccessAnswer::rightCode;
    session.historyStore = std::make_unique<history::Store> (history::Store::defaultFolder());
    session.onHistoryFault = [] (const std::string& why) {
        showOnStatusBar (utf8 ("История изменений не записана: ") + utf8 (why));
    };

    auto window = std::make_unique<MainAppWindow> (session);
    std::swap (mainWindow, window); // a previous window, if any, goes after the new one is in place
    if (access == AccessAnswer::wrongCode)
        mainWindow->content->workplace.tellWrongCode();
}

void weightPlatformApp::shutdown()
{
    mainWindow.reset();
    // While the status bar can still say that a line could not be written.
    Settings::getInstance()->closeHistory();
}

void weightPlatformApp::systemRequestedQuit()
{
    quit();
}
