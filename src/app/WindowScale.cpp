#include "app/WindowScale.h"

#include "app/Main.h"
#include "app/MainWindow.h"
#include "app/RememberedSettings.h"
#include "core/Utf8.h"

#include <cmath>
#include <iterator>
#include <utility>
#include <vector>

using zet::utf8;

void applyWindowScale (int percent)
{
    if (! remembered::isOfferedScale (percent) || percent == windowScalePercent())
        return;
    // The framework takes a new scale as new displays: each window would keep its
    // size on the screen and shrink its content. The windows are given their own
    // bounds back, which the new scale then draws larger or smaller.
    auto& desktop = juce::Desktop::getInstance();
    std::vector<std::pair<juce::Component::SafePointer<juce::Component>, juce::Rectangle<int>>> windows;
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* window = desktop.getComponent (i))
            windows.emplace_back (window, window->getBounds());
    desktop.setGlobalScaleFactor (static_cast<float> (percent) / 100.0f);
    limitWindowRefreshRate (weightPlatformApp::windowRefreshRateHz); // the displays were found anew
    for (auto& [window, bounds] : windows)
        if (window != nullptr)
            window->setBounds (bounds);
}

int windowScalePercent()
{
    return static_cast<int> (std::lround (juce::Desktop::getInstance().getGlobalScaleFactor() * 100.0f));
}

// ---------------------------------------------------------------------------

ScaleChoice::ScaleChoice()
{
    caption.setText (utf8 ("Масштаб:"), juce::dontSendNotification);
    caption.setFont (juce::Font (13.0f));
    caption.setColour (juce::Label::textColourId, juce::Colours::white.withAlpha (0.9f));
    addAndMakeVisible (caption);
    for (const int percent : remembered::scales)
        box.addItem (juce::String (percent) + " %", percent);
    box.setSelectedId (windowScalePercent(), juce::dontSendNotification);
    box.setTooltip (utf8 ("Масштаб окна программы"));
    box.onChange = [this] { chosen(); };
    addAndMakeVisible (box);
}

void ScaleChoice::resized()
{
    auto area = getLocalBounds().reduced (4, 0);
    caption.setBounds (area.removeFromTop (20));
    box.setBounds (area.removeFromTop (22));
}

void ScaleChoice::chosen()
{
    const int percent = box.getSelectedId();
    // After the list's pop-up has gone: the change of scale rebuilds the windows' places.
    juce::Component::SafePointer<ScaleChoice> self (this);
    juce::MessageManager::callAsync ([self, percent] {
        applyWindowScale (percent);
        RememberedSettings::program().change ([percent] (remembered::Values& values) { values.scalePercent = percent; });
        if (self != nullptr)
            self->box.setSelectedId (windowScalePercent(), juce::dontSendNotification);
    });
}
