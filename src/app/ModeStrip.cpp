/*
 * Shows the mode's text with the log-in button to its right. The strip doesn't listen for changes:
 * update pulls text, colour and button visibility from the workplace, so it has to be called after
 * the mode changes and before preferredWidth is asked.
 */
#include "app/ModeStrip.h"

#include "app/Workplace.h"
#include "core/Utf8.h"

using zet::utf8;

namespace
{
const juce::Colour stripBackground (0xff3d3d3d); // the status bar's
const juce::Colour modeColour (0xffe8e8e8);
const juce::Colour wrongCodeColour (0xffff8080);
constexpr float textHeight = 14.0f;
constexpr int gap = 6;
} // namespace

ModeStrip::ModeStrip (Workplace& workplaceToShow) : workplace (workplaceToShow)
{
    modeLabel = std::make_unique<juce::Label> ("mode", juce::String());
    modeLabel->setFont (juce::Font (textHeight, juce::Font::bold));
    modeLabel->setJustificationType (juce::Justification::centredRight);
    modeLabel->setBorderSize ({});
    addAndMakeVisible (modeLabel.get());

    logInButton = std::make_unique<juce::TextButton> (utf8 ("Войти как администратор…"));
    logInButton->setName ("logInButton");
    logInButton->onClick = [this] { workplace.logInAsAdministrator(); };
    // Added hidden; update decides whether it shows, and needs both children to exist.
    addChildComponent (logInButton.get());
    update();
}

void ModeStrip::update()
{
    modeLabel->setText (workplace.modeText(), juce::dontSendNotification);
    modeLabel->setColour (juce::Label::textColourId, workplace.wrongCodeShown() ? wrongCodeColour : modeColour);
    logInButton->setVisible (! workplace.administrator());
    // Showing or hiding the button doesn't change the strip's own bounds, so the layout is redone
    // by hand.
    resized();
    repaint();
}

int ModeStrip::preferredWidth() const
{
    // One gap is trimmed off in resized, the other is spare. A text 80 wide gives 92, and 92 + 184
    // + 6 = 282 with the button.
    const int label = juce::roundToInt (modeLabel->getFont().getStringWidthFloat (modeLabel->getText())) + 2 * gap;
    return label + (logInButton->isVisible() ? buttonWidth + gap : 0);
}

void ModeStrip::paint (juce::Graphics& g)
{
    g.fillAll (stripBackground);
}

void ModeStrip::resized()
{
    auto area = getLocalBounds();
    if (logInButton->isVisible())
        logInButton->setBounds (area.removeFromRight (buttonWidth).reduced (0, 1));
    modeLabel->setBounds (area.withTrimmedRight (gap));
}
