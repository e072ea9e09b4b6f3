#include "app/WindowScale.h"

#include "app/Main.h"
#include "app/MainWindow.h"
#include "app/RememberedSettings.h"
#include "core/Utf8.h"

#include <cmath>
#include <cstdlib>
#include <iterator>
#include <utility>
#include <vector>

#if JUCE_LINUX || JUCE_BSD
#include <dlfcn.h>
#endif

using zet::utf8;

std::optional<double> xftDpiIn (const std::string& resources)
{
    std::size_t at = 0;
    while ((at = resources.find ("Xft.dpi", at)) != std::string::npos)
    {
        const bool lineStart = at == 0 || resources[at - 1] == '\n';
        auto rest = resources.find_first_not_of (" \t", at + 7);
        at += 7;
        if (! lineStart || rest == std::string::npos || resources[rest] != ':')
            continue;
        const char* value = resources.c_str() + rest + 1;
        char* end = nullptr;
        const double dpi = std::strtod (value, &end);
        if (end != value && dpi >= 24.0 && dpi <= 1000.0)
            return dpi;
    }
    return std::nullopt;
}

int nearestOfferedScale (double factor)
{
    int nearest = remembered::scales[0];
    for (const int percent : remembered::scales)
        if (std::abs (percent - factor * 100.0) < std::abs (nearest - factor * 100.0))
            nearest = percent;
    return nearest;
}

namespace
{
// The root window's resources, read through the X library the framework loads too
// (opened here the same way, so the program needs nothing more to be installed).
std::string x11Resources()
{
#if JUCE_LINUX || JUCE_BSD
    void* library = ::dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
    if (library == nullptr)
        return {};
    using OpenDisplay = void* (*)(const char*);
    using ResourceString = char* (*)(void*);
    using CloseDisplay = int (*) (void*);
    const auto openDisplay = reinterpret_cast<OpenDisplay> (::dlsym (library, "XOpenDisplay"));
    const auto resourceString = reinterpret_cast<ResourceString> (::dlsym (library, "XResourceManagerString"));
    const auto closeDisplay = reinterpret_cast<CloseDisplay> (::dlsym (library, "XCloseDisplay"));
    std::string resources;
    if (openDisplay != nullptr && resourceString != nullptr && closeDisplay != nullptr)
        if (void* display = openDisplay (nullptr))
        {
            if (const char* text = resourceString (display))
                resources = text;
            closeDisplay (display);
        }
    ::dlclose (library);
    return resources;
#else
    return {};
#endif
}
} // namespace

std::optional<int> desktopScalePercent()
{
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    const double master = juce::Desktop::getInstance().getGlobalScaleFactor();
    if (display == nullptr || display->scale / master > 1.01)
        return std::nullopt; // the framework scales this display itself
    const auto dpi = xftDpiIn (x11Resources());
    if (! dpi || *dpi <= 96.0)
        return std::nullopt;
    return nearestOfferedScale (*dpi / 96.0);
}

namespace
{
// A window grown past its screen's edge is moved back onto the screen, and one
// larger than the screen keeps its title bar in reach at the screen's top left.
juce::Rectangle<int> keptOnScreen (juce::Rectangle<int> bounds)
{
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (bounds);
    if (display == nullptr)
        return bounds;
    const auto area = display->userArea;
    const int x = juce::jmax (area.getX(), juce::jmin (bounds.getX(), area.getRight() - bounds.getWidth()));
    const int y = juce::jmax (area.getY(), juce::jmin (bounds.getY(), area.getBottom() - bounds.getHeight()));
    return bounds.withPosition (x, y);
}
} // namespace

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
            window->setBounds (keptOnScreen (bounds));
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
