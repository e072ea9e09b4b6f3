#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class Workplace;

// The right end of the status row: the mode ("Оператор" or "Администратор", or
// "Неверный код: режим оператора" after a wrong code) and, while the operator's,
// the button "Войти как администратор…", which asks for the code as at start-up.
// Painted like the status bar beside it, in colours of its own, so that it never
// reads as one of the bar's messages.
class ModeStrip : public juce::Component
{
public:
    explicit ModeStrip (Workplace& workplace);

    // Takes the mode's text and button from the workplace again.
    void update();
    // The width the strip needs for what it shows now.
    int preferredWidth() const;

    void paint (juce::Graphics& g) override;
    void resized() override;

    std::unique_ptr<juce::Label> modeLabel;
    std::unique_ptr<juce::TextButton> logInButton;

    static constexpr int buttonWidth = 184;

private:
    Workplace& workplace;
};
