// The shell's workplace on a real message loop: the mode on the status row, the
// login while the program runs (the start-up prompt with its checks), and the
// question before closing with work that would be lost.
#include "app/LogBar.h"
#include "app/Main.h"
#include "app/MainWindow.h"
#include "config/AccessCode.h"
#include "core/Utf8.h"
#include "link/Setting.h"
#include "pages/Control.h"
#include "support/MessageLoop.h"
#include "support/ScratchFolder.h"
#include "support/Session.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>

using zet::utf8;
using zet::test::deliverPending;
using zet::test::pumpUntil;

namespace
{
// Answers every access prompt as a person would: types `typed` into the code
// field and presses `key`.
struct PromptAnswers
{
    juce::String typed;
    int key = juce::KeyPress::returnKey;
    int shown = 0;

    PromptAnswers()
    {
        onAccessDialogShown = [this] (juce::AlertWindow& window) {
            ++shown;
            auto* field = window.getTextEditor ("code");
            ASSERT_NE (field, nullptr);
            EXPECT_TRUE (field->hasKeyboardFocus (true)) << "typed digits must reach the code field";
            juce::Component::SafePointer<juce::AlertWindow> dialog (&window);
            juce::MessageManager::callAsync ([this, dialog, field] {
                if (dialog == nullptr)
                    return;
                field->insertTextAtCaret (typed);
                static_cast<juce::Component&> (*dialog).keyPressed (juce::KeyPress (key)); // as the keyboard does
            });
        };
    }
    ~PromptAnswers() { onAccessDialogShown = nullptr; }
};

// Presses a key in the next alert that is shown, from a timer that also fires inside its modal loop.
class KeyForNextAlert : private juce::Timer
{
public:
    explicit KeyForNextAlert (int keyCode) : key (keyCode) { startTimer (10); }
    ~KeyForNextAlert() override { stopTimer(); }

    bool pressed() const { return title.isNotEmpty(); }
    juce::String title, message;

private:
    void timerCallback() override
    {
        auto* alert = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
        if (alert == nullptr || pressed())
            return;
        title = alert->getName();
        message = alert->getDescription();
        static_cast<juce::Component*> (alert)->keyPressed (juce::KeyPress (key)); // as the keyboard does
    }

    const int key;
};

Control& controlPageOf (ContentComponent& content)
{
    auto* page = dynamic_cast<Control*> (content.currentPage.get());
    EXPECT_NE (page, nullptr);
    return *page;
}
} // namespace

// The operator sees "Оператор"; a wrong code says so on the status row and the
// status bar and changes nothing; the right code makes the administrator without a
// restart, and the Control page shown and every page built later follow.
TEST (Mode, ShownOnTheStatusRowAndTheLoginTakesTheStartUpChecks)
{
    const zet::test::ScratchFolder folder ("zet-login");
    const adminaccess::AccessCodeLocations where { folder.file ("none"), folder.file ("user-code") };
    std::string error;
    ASSERT_TRUE (adminaccess::writeAccessCodeHash (where.userFile, adminaccess::hashAccessCode ("2468"), false, error)) << error;

    auto& session = zet::test::freshSession (false);
    ContentComponent content (session);
    content.setSize (716, 576);
    content.workplace.accessCodes = where;
    auto& strip = content.modeStrip;
    auto& bar = *LogBar::getInstance();
    EXPECT_EQ (strip.modeLabel->getText(), utf8 ("Оператор"));
    EXPECT_TRUE (strip.logInButton->isVisible());
    EXPECT_EQ (strip.logInButton->getButtonText(), utf8 ("Войти как администратор…"));
    EXPECT_FALSE (controlPageOf (content).writeToTerminalButton->isEnabled());

    PromptAnswers answers;
    const auto logIn = [&] (const char* typed, int key) {
        answers.typed = typed;
        answers.key = key;
        const int before = answers.shown;
        strip.logInButton->triggerClick();
        EXPECT_TRUE (pumpUntil ([&] { return answers.shown > before; })) << "no prompt";
        EXPECT_TRUE (deliverPending());
    };

    struct Case
    {
        const char* typed;
        int key;
        const char* modeShown;
    };
    // The whole text must be the code, as at start-up; a cancelled try shows the plain mode again.
    for (const Case c : { Case { "1111", juce::KeyPress::returnKey, "Неверный код: режим оператора" },
                          Case { "2468", juce::KeyPress::escapeKey, "Оператор" },
                          Case { "2468 ", juce::KeyPress::returnKey, "Неверный код: режим оператора" },
                          Case { "24680", juce::KeyPress::returnKey, "Неверный код: режим оператора" } })
    {
        logIn (c.typed, c.key);
        EXPECT_EQ (strip.modeLabel->getText(), utf8 (c.modeShown)) << c.typed;
        EXPECT_FALSE (session.isAdmin) << c.typed;
        EXPECT_FALSE (controlPageOf (content).writeToTerminalButton->isEnabled()) << c.typed;
    }
    // Said on the status bar too, where "Нет связи с ТМ!" may already have followed it: the log keeps both.
    const auto said = bar.messages.entries();
    EXPECT_TRUE (std::any_of (said.begin(), said.end(), [] (const auto& e) { return e.text == utf8 ("Неверный код: режим оператора"); }));
    // The status row: the status bar, the gateway's button, the mode.
    EXPECT_EQ (bar.getRight(), content.gatewayButton.getX()) << "the status bar ends where the gateway's button begins";
    EXPECT_EQ (content.gatewayButton.getRight(), strip.getX()) << "the gateway's button ends where the mode begins";

    const int operatorBarWidth = bar.getWidth();
    logIn ("2468", juce::KeyPress::returnKey);
    EXPECT_TRUE (session.isAdmin);
    EXPECT_EQ (strip.modeLabel->getText(), utf8 ("Администратор"));
    EXPECT_FALSE (strip.logInButton->isVisible());
    EXPECT_GT (bar.getWidth(), operatorBarWidth) << "the status bar takes the button's room";
    EXPECT_EQ (bar.getRight(), content.gatewayButton.getX());
    EXPECT_EQ (content.gatewayButton.getRight(), strip.getX());
    for (auto* button : { controlPageOf (content).writeToTerminalButton.get(), controlPageOf (content).eraseSettingsButton.get(),
                          controlPageOf (content).readFromFileButton.get() })
        EXPECT_TRUE (button->isEnabled()) << button->getButtonText();

    content.tabList.selectRow (1);
    content.tabList.selectRow (0);
    EXPECT_TRUE (controlPageOf (content).writeToTerminalButton->isEnabled()) << "a page built after the login";
    EXPECT_EQ (answers.shown, 5);
}

// The start-up prompt's wrong code is told on the status row of the window that follows.
TEST (Mode, AWrongCodeAtStartUpIsShownOnTheStatusRow)
{
    auto& session = zet::test::freshSession (false);
    ContentComponent content (session);
    content.setSize (716, 576);
    content.workplace.tellWrongCode();
    EXPECT_EQ (content.modeStrip.modeLabel->getText(), utf8 ("Неверный код: режим оператора"));
    EXPECT_EQ (LogBar::getInstance()->message, utf8 ("Неверный код: режим оператора"));
    EXPECT_EQ (LogBar::getInstance()->getRight(), content.gatewayButton.getX());
    EXPECT_EQ (content.gatewayButton.getRight(), content.modeStrip.getX());
}

// Closing with an edit of the table not yet written asks first: Escape keeps the
// window, Return closes; with nothing to lose nothing is asked.
TEST (Closing, UnsentEditsAskFirstEscapeKeepsTheProgramReturnClosesIt)
{
    auto& session = zet::test::freshSession (true);
    ContentComponent content (session);
    content.setSize (716, 576);
    {
        KeyForNextAlert none (juce::KeyPress::escapeKey);
        EXPECT_TRUE (content.mayClose());
        zet::test::pumpFor (50);
        EXPECT_FALSE (none.pressed()) << "asked with nothing to lose: " << none.title;
    }

    auto& page = controlPageOf (content);
    page.canIdEditor->setText ("0x77");
    page.setCanIdButton->triggerClick();
    ASSERT_TRUE (deliverPending());
    ASSERT_EQ (+page.model.table()[0].canId, 0x77u);

    {
        KeyForNextAlert escape (juce::KeyPress::escapeKey);
        EXPECT_FALSE (content.mayClose());
        EXPECT_EQ (escape.title, utf8 ("Закрыть программу?"));
        EXPECT_TRUE (escape.message.contains (utf8 ("Таблица площадок изменена и не записана ни в ТМ, ни в файл."))) << escape.message;
    }
    {
        KeyForNextAlert ret (juce::KeyPress::returnKey);
        EXPECT_TRUE (content.mayClose());
        EXPECT_TRUE (ret.pressed());
    }
}
